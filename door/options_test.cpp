#include "door/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

ParsedOptions parse_argv(std::vector<const char*> argv) {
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
    ParsedOptions parsed = parse_argv(c.argv);
    std::string line;
    for (const char* a : c.argv) line += std::string(a) + " ";
    EXPECT_FALSE(parsed.malformed) << line;
    EXPECT_EQ(parsed.options.charset, c.charset) << line;
    EXPECT_EQ(parsed.first_argument, c.first_argument) << line;
  }
}

TEST(Options, StdioIsTakenAloneAmongTheOthers) {
  struct Case {
    std::vector<const char*> argv;
    bool stdio;
    int first_argument;
  } cases[] = {
      {{"korvane", "DOOR.SYS"}, false, 1},
      {{"korvane", "--stdio", "DOOR.SYS"}, true, 2},
      {{"korvane", "--idle", "5", "--stdio", "--charset", "utf8", "x"}, true, 6},
      {{"korvane", "--stdio"}, true, 2},  // no drop file: the usage screen
      {{"korvane", "DOOR.SYS", "--stdio"}, false, 1},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parse_argv(c.argv);
    EXPECT_FALSE(parsed.malformed) << c.argv.size();
    EXPECT_EQ(parsed.options.stdio, c.stdio) << c.argv.size();
    EXPECT_EQ(parsed.first_argument, c.first_argument) << c.argv.size();
  }
  EXPECT_EQ(parse_argv({"korvane", "--stdio", "--idle", "5", "x"}).options.idle_seconds, 5u);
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
    ParsedOptions parsed = parse_argv(c.argv);
    EXPECT_TRUE(parsed.malformed) << c.problem;
    EXPECT_EQ(parsed.problem.view(), c.problem);
  }
}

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

TEST(Options, LogAndNodeAreTakenBeforeTheDropFile) {
  ParsedOptions parsed = parse({"--log", "/var/log/korvane.log", "--node", "12", "DOOR.SYS"});
  EXPECT_FALSE(parsed.malformed);
  EXPECT_EQ(parsed.options.log_file, "/var/log/korvane.log");
  EXPECT_TRUE(parsed.options.node_given);
  EXPECT_EQ(parsed.options.node, 12u);
  EXPECT_EQ(parsed.first_argument, 5);

  ParsedOptions plain = parse({"DOOR.SYS"});
  EXPECT_TRUE(plain.options.log_file.empty());
  EXPECT_FALSE(plain.options.node_given);
}

TEST(Options, AMalformedLogOrNodeSaysWhatItNeeds) {
  const std::string node = "--node needs a node number from 0 to 65535";
  struct Case {
    std::vector<const char*> args;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"--log"}, "--log needs a file name"},
      {{"--log", "", "DOOR.SYS"}, "--log needs a file name, not \"\""},
      {{"--node"}, node},
      {{"--node", "65536", "DOOR.SYS"}, node + ", not \"65536\""},
      {{"--node", "%N", "CHAIN.TXT"}, node + ", not \"%N\""},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parse(c.args);
    EXPECT_TRUE(parsed.malformed) << c.problem;
    EXPECT_EQ(parsed.problem.view(), c.problem);
  }
}

TEST(Options, RowsFromOneTo25) {
  const std::string needs = "--rows needs a number of screen rows from 1 to 25";
  struct Case {
    std::vector<const char*> args;
    std::uint8_t rows;  // 0: not given
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"DOOR32.SYS"}, 0, ""},
      {{"--rows", "24", "DOOR32.SYS"}, 24, ""},
      {{"--rows", "1", "--idle", "5", "CHAIN.TXT"}, 1, ""},
      {{"--rows", "25", "DOOR.SYS"}, 25, ""},
      {{"--rows", "0", "DOOR.SYS"}, 0, needs + ", not \"0\""},
      {{"--rows", "26", "DOOR.SYS"}, 0, needs + ", not \"26\""},
      {{"--rows", "24x", "DOOR.SYS"}, 0, needs + ", not \"24x\""},
      {{"--rows"}, 0, needs},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parse(c.args);
    EXPECT_EQ(parsed.malformed, !c.problem.empty()) << c.args.size();
    if (parsed.malformed) {
      EXPECT_EQ(parsed.problem.view(), c.problem);
    } else {
      EXPECT_EQ(parsed.options.rows, c.rows) << c.args.size();
    }
  }
}

TEST(Options, AVeryLongValueIsCutToTheProblemsRoom) {
  const std::string value(500, '9');
  ParsedOptions parsed = parse({"--idle", value.c_str()});
  EXPECT_TRUE(parsed.malformed);
  EXPECT_EQ(parsed.problem.view().size(), OptionProblem::capacity);
}

// --telnet takes yes or no; --stdio stands alone, anywhere among the options.
TEST(Options, TelnetAndStdio) {
  struct Case {
    std::vector<const char*> argv;
    TelnetChoice telnet;
    bool stdio;
    int first_argument;
  };
  const Case cases[] = {
      {{"korvane", "DOOR32.SYS"}, TelnetChoice::by_board, false, 1},
      {{"korvane", "--telnet", "yes", "DOOR32.SYS"}, TelnetChoice::yes, false, 3},
      {{"korvane", "--telnet", "no", "DOOR32.SYS"}, TelnetChoice::no, false, 3},
      {{"korvane", "--stdio", "DOOR32.SYS"}, TelnetChoice::by_board, true, 2},
      {{"korvane", "--stdio", "--telnet", "no", "--charset", "auto", "x"},
       TelnetChoice::no,
       true,
       6},
      {{"korvane", "--telnet", "no", "--stdio"}, TelnetChoice::no, true, 4},
      {{"korvane", "DOOR32.SYS", "--stdio"}, TelnetChoice::by_board, false, 1},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = parse_argv(c.argv);
    std::string line;
    for (const char* a : c.argv) line += std::string(a) + " ";
    EXPECT_FALSE(parsed.malformed) << line;
    EXPECT_EQ(parsed.options.telnet, c.telnet) << line;
    EXPECT_EQ(parsed.options.stdio, c.stdio) << line;
    EXPECT_EQ(parsed.first_argument, c.first_argument) << line;
  }
  for (const char* value : {"YES", "on", "1"}) {
    ParsedOptions parsed = parse_argv({"korvane", "--telnet", value, "x"});
    EXPECT_TRUE(parsed.malformed);
    EXPECT_EQ(parsed.problem.view(),
              std::string("--telnet needs yes or no, not \"") + value + "\"");
  }
  EXPECT_EQ(parse_argv({"korvane", "--telnet"}).problem.view(), "--telnet needs yes or no");
}

}  // namespace
}  // namespace korvane
