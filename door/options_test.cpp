#include "door/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

ParsedOptions parse(std::vector<const char*> argv) {
  return parse_options(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, CharsetFormsBeforeTheDropFile) {
  struct Case {
    std::vector<const char*> argv;
    Charset charset;
    int first_argument;
  } cases[] = {
      {{"korvane", "CHAIN.TXT"}, Charset::cp437, 1},
      {{"korvane"}, Charset::cp437, 1},
      {{"korvane", "--charset", "utf8", "DOOR.SYS", "Board"}, Charset::utf8, 3},
      {{"korvane", "--charset", "auto", "CHAIN.TXT"}, Charset::automatic, 3},
      {{"korvane", "--charset", "cp437", "CHAIN.TXT"}, Charset::cp437, 3},
      {{"korvane", "--charset", "utf8", "--charset", "auto", "x"}, Charset::automatic, 5},
      {{"korvane", "--charset", "utf8"}, Charset::utf8, 3},  // no drop file: the usage screen
      {{"korvane", "--charset", "utf8", "--help"}, Charset::utf8, 3},
      // After the drop file nothing is an option: the board's name may be anything.
      {{"korvane", "DOOR.SYS", "--charset", "utf8"}, Charset::cp437, 1},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parse(c.argv);
    std::string line;
    for (const char* a : c.argv) line += std::string(a) + " ";
    EXPECT_FALSE(parsed.malformed) << line;
    EXPECT_EQ(parsed.options.charset, c.charset) << line;
    EXPECT_EQ(parsed.first_argument, c.first_argument) << line;
  }
}

TEST(Options, MalformedCharsetSaysWhatItNeeds) {
  struct Case {
    std::vector<const char*> argv;
    const char* problem;
  } cases[] = {
      {{"korvane", "--charset"}, "--charset needs cp437, utf8 or auto"},
      {{"korvane", "--charset", "UTF-8", "CHAIN.TXT"},
       "--charset needs cp437, utf8 or auto, not \"UTF-8\""},
      {{"korvane", "--charset", "", "CHAIN.TXT"}, "--charset needs cp437, utf8 or auto, not \"\""},
      {{"korvane", "--charset", "CHAIN.TXT"},
       "--charset needs cp437, utf8 or auto, not \"CHAIN.TXT\""},
      {{"korvane", "--charset", "utf8", "--charset", "437"},
       "--charset needs cp437, utf8 or auto, not \"437\""},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parse(c.argv);
    EXPECT_TRUE(parsed.malformed) << c.problem;
    EXPECT_EQ(parsed.problem.view(), c.problem);
  }
}

}  // namespace
}  // namespace korvane
