#include "door/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

ParsedOptions parse(std::vector<const char*> args) {
  args.insert(args.begin(), "korvane");
  return parse_options(static_cast<int>(args.size()), args.data());
}

TEST(Options, IdleIsTakenBeforeTheDropFile) {
  struct Case {
    std::vector<const char*> args;
    std::uint32_t idle;
    int first;
  };
  const std::vector<Case> cases = {
      {{"DOOR.SYS", "Board"}, 300, 1},          // the default
      {{"--idle", "120", "DOOR.SYS"}, 120, 3},  //
      {{"--idle", "0", "CHAIN.TXT"}, 0, 3},     // no limit
      {{"--idle", "86400", "CHAIN.TXT"}, 86400, 3},
      {{"--idle", "5", "--idle", "7", "X"}, 7, 5},  // the last one counts
      {{"--idle", "5"}, 5, 3},                      // no drop file: the usage screen
      {{"--help"}, 300, 1},                         // not an option of the table
      {{"CHAIN.TXT", "--idle", "x"}, 300, 1},       // nothing after the drop file is an option
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parse(c.args);
    EXPECT_FALSE(parsed.malformed) << c.args.size();
    EXPECT_EQ(parsed.options.idle_seconds, c.idle) << c.args.size();
    EXPECT_EQ(parsed.first_argument, c.first) << c.args.size();
  }
}

TEST(Options, AMalformedIdleSaysWhatItNeeds) {
  const std::string needs = "--idle needs a number of seconds from 0 to 86400";
  struct Case {
    std::vector<const char*> args;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"--idle"}, needs},
      {{"--idle", "x", "CHAIN.TXT"}, needs + ", not \"x\""},
      {{"--idle", "-5", "CHAIN.TXT"}, needs + ", not \"-5\""},
      {{"--idle", "86401", "CHAIN.TXT"}, needs + ", not \"86401\""},
      {{"--idle", "99999999999999999999"}, needs + ", not \"99999999999999999999\""},
      {{"--idle", "", "CHAIN.TXT"}, needs + ", not \"\""},
      {{"--idle", "1.5", "CHAIN.TXT"}, needs + ", not \"1.5\""},
      {{"--idle", " 5", "CHAIN.TXT"}, needs + ", not \" 5\""},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parse(c.args);
    EXPECT_TRUE(parsed.malformed) << c.problem;
    EXPECT_EQ(parsed.problem.view(), c.problem);
  }
}

TEST(Options, AVeryLongValueIsCutToTheProblemsRoom) {
  const std::string value(500, '9');
  ParsedOptions parsed = parse({"--idle", value.c_str()});
  EXPECT_TRUE(parsed.malformed);
  EXPECT_EQ(parsed.problem.view().size(), OptionProblem::capacity);
}

}  // namespace
}  // namespace korvane
