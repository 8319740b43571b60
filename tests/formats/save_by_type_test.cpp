// The writer of a save by type is the codec of the format's pictures: a codec
// that writes no picture by itself (a container's, or none) writes nothing.
#include "formats/save_by_type.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/formats/container_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(SaveByType, OnlyAPictureCodecWrites) {
  const std::string folder = test::FreshFolder("save_by_type_codecs");
  DibPtr image = test::MakeGradientDib(48, 32, 1);
  for (FormatCodec codec : {FormatCodec::None, FormatCodec::Mpo, FormatCodec::Das, FormatCodec::Stj,
                            FormatCodec::Jpeg2000, FormatCodec::Bmp, FormatCodec::Png}) {
    SCOPED_TRACE(int(codec));
    const std::string out = folder + "out" + std::to_string(int(codec));
    SaveByTypeOptions o;
    o.kind = codec;
    const Status saved = SaveDibByType(out, image.get(), o, JpegEncodeParams{}, ExifCopyParams{}, NoProgress());
    const bool writes = codec == FormatCodec::Bmp || codec == FormatCodec::Png;
    EXPECT_EQ(saved.code(), int(writes ? SaveByTypeResult::Written : SaveByTypeResult::WriteFailed));
    EXPECT_EQ(std::filesystem::exists(out), writes);
  }
}

}  // namespace
}  // namespace lentiva
