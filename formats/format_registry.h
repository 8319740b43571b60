// Every picture and stereo format the program knows, one row each: its kind,
// its endings, the bytes that show it, the codecs that read and write it and
// its pictures, whether they keep the Exif, whether it holds a stereo pair,
// and the numbers stored files give it. Every
// table of endings, filters and type numbers asks these rows, so a format is
// described here once.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_lists.h"

namespace lentiva {

// Which codec reads or writes a format's files.
enum class FormatCodec { None, Jpeg, Stj, Mpo, Das, Bmp, Tiff, Gif, Png, Jpeg2000 };

// A stereo container holds the pair in one picture (side by side, interlaced)
// or as two pictures.
enum class StereoContainer { No, OnePicture, TwoPictures };

struct FormatRow {
  std::string_view name;  // as the batch log names it
  ExtensionKind kind;
  // Upper case, without the dot; the first is the one a writer gives.
  std::string_view extensions[2];
  // True when the first bytes of a file are this format's; null when its
  // bytes do not tell it from another's.
  bool (*startsAs)(std::string_view head);
  FormatCodec reader, writer;
  // The codec of each picture the writer puts in the file (an MPO's eyes, a
  // DAS's and an STJ's pictures are JPEGs); None for a format not written.
  FormatCodec pictures;
  // Its written pictures take the source's Exif when the Exif is kept.
  bool keepsExif;
  StereoContainer stereo;
  // The output type's number in the batch settings file (OutputFileExt); -1
  // for a format the batch does not write.
  int batchNumber;
  // The type's name in the one-image save list, whose position is the kind;
  // empty when it is not in that list.
  std::string_view saveName;
  // The open dialog's preview: which loader shows it (0 for none) and the
  // type it names.
  int previewKind;
  std::string_view previewName;
  bool folderList;  // stepped through in the picture's folder, shown by the browser
  bool batchInput;  // offered by the batch wizard
};

// The rows in the order the open dialog's stereo filter lists them.
std::span<const FormatRow> Formats();

inline bool IsStereoContainer(const FormatRow& row) { return row.stereo != StereoContainer::No; }
inline bool IsWritable(const FormatRow& row) { return row.writer != FormatCodec::None; }

// The row one of whose extensions is `extension` (no dot, any ASCII case).
const FormatRow* FormatOfExtension(std::string_view extension);
// The row one of whose extensions ends the name (any case, no dot needed:
// "ajpg" is a JPEG name). No extension ends another, so at most one does.
const FormatRow* FormatOfEnding(std::string_view name);
// The row one of whose extensions ends in the name's last three letters (any
// case): "x.mpeg" is a JPEG, "x.xiff" a TIFF, as the previews have it.
const FormatRow* FormatOfLastThreeLetters(std::string_view name);
// The row of an OutputFileExt number, null outside the numbers.
const FormatRow* FormatOfBatchNumber(int number);
// The row at a position of the one-image save list.
const FormatRow* FormatOfSaveType(int saveType);
// The row whose first bytes `head` holds, null when none.
const FormatRow* FormatOfFirstBytes(std::string_view head);

// The extension a writer gives: lower case with its dot (".jpg").
std::string WrittenExtension(const FormatRow& row);

// The extensions, upper case, of the rows that pass, in row order.
template <typename Pass>
std::vector<std::string_view> ExtensionsOf(Pass pass) {
  std::vector<std::string_view> out;
  for (const FormatRow& row : Formats())
    if (pass(row))
      for (std::string_view e : row.extensions)
        if (!e.empty()) out.push_back(e);
  return out;
}

}  // namespace lentiva
