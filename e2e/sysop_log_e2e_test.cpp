// The sysop's log: where the board takes the door's stderr apart from the
// caller's line (Synchronet pipes it into its log), every failed file is
// also named there with the system's reason; where stderr is the caller's
// line (WWIV 5), the caller gets the door's message and nothing more, and
// the line goes to the system log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Failure {
  const char* name;
  const char* answer;       // none: the door ends before the question
  const char* removed;      // the sample BBS's file that is missing, or none
  std::string drop_file;    // the argument, below the BBS's directory
  std::string caller_sees;  // after the question, when there is one; "DIR" is the BBS
  std::string sysop_log;    // the same
};

const Failure failures[] = {
    {"DoorSysMissing", nullptr, nullptr, "NODE1/DOOR.SYS",
     "\r\nError:  Can not read from DIR/NODE1/DOOR.SYS. \r\n",
     "korvane: cannot open DIR/NODE1/DOOR.SYS: No such file or directory\n"},
    {"UserListMissing", "y", "USER.LST", "CHAIN.TXT",
     "\r\nError:  Can not read from DIR/USER.LST. \r\n",
     "korvane: cannot open DIR/USER.LST: No such file or directory\n"},
    // Another board's drop file is not read at all: the sysop is pointed to
    // the DOOR.SYS beside it, and the caller gets nothing.
    {"OtherBoardsDropFile", nullptr, nullptr, "NODE1/dorinfo1.def", "",
     "korvane: dorinfo1.def is a drop file the door does not read: give it DOOR.SYS, which the "
     "board writes beside it\n"},
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

std::string in_bbs(std::string text, const SampleBbs& bbs) {
  for (std::size_t at; (at = text.find("DIR")) != std::string::npos;)
    text.replace(at, 3, bbs.dir().string());
  return text;
}

class FailedFile : public ::testing::TestWithParam<Failure> {
 protected:
  // The caller's bytes and the status, with stderr at `log` (empty: the pty).
  std::string run(const SampleBbs& bbs, const std::filesystem::path& log) {
    const Failure& failure = GetParam();
    if (failure.removed) std::filesystem::remove(bbs.dir() / failure.removed);
    Launch launch = bbs.launch();
    launch.args = {(bbs.dir() / failure.drop_file).string(), "Midnight Harbor BBS"};
    launch.sysop_log = log;
    Door door(launch);
    if (failure.answer) {
      EXPECT_TRUE(door.read_until(question)) << printable(door.output());
      door.send(failure.answer);
    }
    std::optional<Ending> ending = door.wait(10s);
    EXPECT_TRUE(ending && ending->exited && ending->status == 2);
    std::string output = door.output();
    return failure.answer ? output.substr(std::min(output.size(), question.size())) : output;
  }
};

TEST_P(FailedFile, IsNamedInTheBoardsLogWithTheReason) {
  SampleBbs bbs;
  std::filesystem::path log = bbs.dir() / "sysop.log";
  EXPECT_EQ(run(bbs, log), in_bbs(GetParam().caller_sees, bbs));
  EXPECT_EQ(file_text(log), in_bbs(GetParam().sysop_log, bbs));
}

// "<11>Jan  4 05:13:24 korvane[1234]: MESSAGE": user.err, the time, the
// identity and the door's pid.
void expect_system_log_line(const std::string& datagram, const std::string& message) {
  EXPECT_TRUE(datagram.starts_with("<11>")) << datagram;
  const std::size_t tag = datagram.find(" korvane[");
  ASSERT_NE(tag, std::string::npos) << datagram;
  EXPECT_EQ(tag, std::string("<11>Jan  4 05:13:24").size()) << datagram;
  EXPECT_TRUE(datagram.ends_with("]: " + message)) << datagram;
}

TEST_P(FailedFile, GoesToTheSystemLogWhereStderrIsTheCallersLine) {
  SampleBbs bbs;
  TestSyslog syslog;
  EXPECT_EQ(run(bbs, {}), in_bbs(GetParam().caller_sees, bbs));
  std::vector<std::string> lines = syslog.lines();
  ASSERT_EQ(lines.size(), 1u);
  std::string message = in_bbs(GetParam().sysop_log, bbs);
  expect_system_log_line(lines[0], message.substr(9, message.size() - 10));  // "korvane: ", LF
}

INSTANTIATE_TEST_SUITE_P(Files, FailedFile, ::testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

// A malformed option on a board that gives the door the caller's pty for
// stderr too: the caller sees nothing at all, and the system log has it.
TEST(MalformedOption, IsInTheSystemLogAndNeverOnTheCallersLine) {
  SampleBbs bbs;
  TestSyslog syslog;
  Launch launch = bbs.launch();
  launch.args = {"--idle", "2m", bbs.chain_txt()};
  Door door(launch);
  std::optional<Ending> ending = door.wait(10s);
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 1);
  EXPECT_EQ(door.output(), "");
  std::vector<std::string> lines = syslog.lines();
  ASSERT_EQ(lines.size(), 1u);
  expect_system_log_line(lines[0], "--idle needs a number of seconds from 0 to 86400, not \"2m\"");
}

// A KORV.IDX that is there but cannot be read (a directory, a pipe: things
// even root cannot read as a file) is named before the door looks on; here
// no other place has one, so the missing template is reported after it.
TEST(TemplateThatCannotBeRead, IsNamedAndPassedOver) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path&);
    const char* reason;
  };
  const Case cases[] = {
      {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       "Is a directory"},
      {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBbs bbs;
    std::filesystem::remove(bbs.dir() / "KORV.IDX");
    c.make(bbs.dir() / "KORV.IDX");
    Launch launch = bbs.launch();
    launch.args = {bbs.chain_txt()};
    launch.sysop_log = bbs.dir() / "sysop.log";
    Door door(launch);
    ASSERT_TRUE(door.read_until(question)) << printable(door.output());
    door.send("y");
    std::optional<Ending> ending = door.wait(10s);
    EXPECT_TRUE(ending && ending->exited && ending->status == 2);
    std::string log = file_text(launch.sysop_log);
    EXPECT_TRUE(log.starts_with("korvane: cannot open KORV.IDX: " + std::string(c.reason) + "\n"))
        << log;
  }
}

}  // namespace
}  // namespace korvane::e2e
