// What the batch asks of each of its output types (any number a settings file
// may hold): the display mode composed, its border, the mode the start page
// names, and whether it is an anaglyph. Fixed answers, so that a reshaping of
// how the modes are described changes none of them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "batch/batch_output.h"
#include "batch/batch_start.h"

namespace lentiva {
namespace {

std::string Answers(int t) {
  std::ostringstream s;
  const int mode = ComposedModeOfOutputType(t);
  s << mode << " border" << BorderKindOfMode(mode, false) << "/" << BorderKindOfMode(mode, true) << " start"
    << OutputTypeDisplayMode(t) << (IsAnaglyphOutputType(t) ? " anaglyph" : "");
  return s.str();
}

TEST(OutputTypeAnswers, ModeBorderAndAnaglyphOfEveryType) {
  const char* const answers[] = {
      /* -1 */ "0 border0/2 start-1",
      /* 0 */ "0 border0/2 start0",
      /* 1 */ "0 border0/2 start30",
      /* 2 */ "2 border0/2 start2",
      /* 3 */ "1 border0/2 start1",
      /* 4 */ "3 border0/2 start3",
      /* 5 */ "5 border1/2 start5",
      /* 6 */ "7 border1/2 start7",
      /* 7 */ "6 border1/2 start6",
      /* 8 */ "8 border1/2 start8",
      /* 9 */ "21 border2/2 start21 anaglyph",
      /* 10 */ "21 border2/2 start21 anaglyph",
      /* 11 */ "21 border2/2 start21 anaglyph",
      /* 12 */ "21 border2/2 start21 anaglyph",
      /* 13 */ "22 border2/2 start22 anaglyph",
      /* 14 */ "22 border2/2 start22 anaglyph",
      /* 15 */ "22 border2/2 start22 anaglyph",
      /* 16 */ "22 border2/2 start22 anaglyph",
      /* 17 */ "22 border2/2 start22 anaglyph",
      /* 18 */ "22 border2/2 start22 anaglyph",
      /* 19 */ "22 border2/2 start22 anaglyph",
      /* 20 */ "20 border2/2 start20",
      /* 21 */ "29 border2/2 start29",
      /* 22 */ "23 border2/2 start23",
      /* 23 */ "24 border2/2 start24",
      /* 24 */ "26 border2/2 start26",
      /* 25 */ "27 border2/2 start27",
      /* 26 */ "99 border3/2 start99",
      /* 27 */ "0 border0/2 start-1",
      /* 28 */ "0 border0/2 start-1",
  };
  static_assert(std::size(answers) == 30);
  for (int t = -1; t <= 28; ++t) EXPECT_EQ(Answers(t), answers[t + 1]) << t;
  EXPECT_EQ(Answers(-100000), Answers(-1));
  EXPECT_EQ(Answers(100000), Answers(28));
}

}  // namespace
}  // namespace lentiva
