#include "door/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bbs/test_board.h"
#include "door/lines_expected.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

using Kind = Call::Kind;
using namespace std::string_literals;

// The test board's drop file with the given ANSI flag and data directory.
std::string drop_file(const std::string& ansi, const std::string& data) {
  test_board::DropFile file = test_board::drop_file();
  file.lines[14] = ansi;
  file.lines[18] = data;
  return file.text();
}

// A machine with a complete sample BBS: the door runs to the end.
struct DoorRun : ::testing::Test {
  FakePlatform fake;

  void SetUp() override {
    fake.files["CHAIN.TXT"] = drop_file("1", "/bbs/data/");
    userrec alice{};
    test_board::set_text(alice.name, "ALICE");
    fake.files["/bbs/data/USER.LST"] = test_board::user_list({userrec{}, alice});
    fake.files["KORV.IDX"] = "TEMPLATE";
  }

  void run_with(std::vector<const char*> argv) {
    run(fake, static_cast<int>(argv.size()), argv.data());
  }
  void run_door() { run_with({"korvane", "CHAIN.TXT"}); }
};

TEST_F(DoorRun, WithoutArgumentShowsUsageAndTouchesNoFile) {
  run_with({"korvane"});
  EXPECT_EQ(fake.status, 1);
  EXPECT_NE(fake.output.find("Command Syntax is:"), std::string::npos);
  EXPECT_TRUE(fake.calls_of(Kind::open_read).empty());
  EXPECT_TRUE(fake.calls_of(Kind::dos_major_version).empty());
}

TEST_F(DoorRun, MissingDropFileIsReportedBeforeAnyQuestion) {
  run_with({"korvane", "/no/such/CHAIN.TXT"});
  EXPECT_EQ(fake.output, "\r\nError:  Can not read from /no/such/CHAIN.TXT. \r\n");
  EXPECT_EQ(fake.status, 2);
  EXPECT_EQ(fake.sysop_log, "cannot open /no/such/CHAIN.TXT\n");

  FakePlatform odd;  // the path is written as plain text, never as a format
  const char* argv[] = {"korvane", "/door/%s%d.TXT"};
  run(odd, 2, argv);
  EXPECT_EQ(odd.output, "\r\nError:  Can not read from /door/%s%d.TXT. \r\n");

  FakePlatform hostile;  // nor as commands to the caller's terminal
  const char* hostile_argv[] = {"korvane", "/door/\x1B[2J\x07\n.TXT"};
  run(hostile, 2, hostile_argv);
  EXPECT_EQ(hostile.output, "\r\nError:  Can not read from /door/ [2J  .TXT. \r\n");
}

TEST_F(DoorRun, CallerWithoutAnsiIsTurnedAwaySilently) {
  fake.files["CHAIN.TXT"] = drop_file("0", "/bbs/data/");
  run_door();
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.status, 1);
  EXPECT_TRUE(fake.calls_of(Kind::dos_major_version).empty());
}

TEST_F(DoorRun, RefusalEndsTheQuestionLine) {
  for (const std::string& answer : {"n"s, "N"s, "\x1B 7\n\x03\x00q-n"s}) {
    FakePlatform machine;
    machine.files = fake.files;
    machine.queue_keys(answer);
    const char* argv[] = {"korvane", "CHAIN.TXT"};
    run(machine, 2, argv);
    EXPECT_EQ(machine.output, lines_expected::asked + lines_expected::refusal)
        << "answer " << answer;
    EXPECT_EQ(machine.status, 0);
  }
}

TEST_F(DoorRun, YesAnswersRunToTheEnd) {
  for (const std::string& answer : {"y"s, "Y"s, "\r"s, "\x1B[A\x00Hy"s}) {
    FakePlatform machine;
    machine.files = fake.files;
    machine.queue_keys(answer);
    machine.queue_keys("k", 5000);
    const char* argv[] = {"korvane", "CHAIN.TXT", "ignored", "too"};
    run(machine, 4, argv);
    ASSERT_EQ(machine.output.substr(0, lines_expected::asked.size()), lines_expected::asked);
    EXPECT_EQ(machine.output.substr(lines_expected::asked.size(),
                                    lines_expected::erase_screen.size() + 8),
              lines_expected::erase_screen + "TEMPLATE");
    EXPECT_TRUE(machine.output.ends_with(lines_expected::colour_reset));
    EXPECT_EQ(machine.status, 0);
    EXPECT_EQ(machine.open_files(), 0);
  }
}

// The spinner's first write: the prompt in bright white.
const std::string prompt_drawn = "\x1B[1;37;40mSlap Any Key";

TEST_F(DoorRun, TelnetEnterShowsTheScreenUntilTheNextKey) {
  struct Case {
    std::string what, enter;
    std::uint64_t second_byte_at_ms;
  };
  const std::vector<Case> cases = {{"CR LF together", "\r\n", 0},
                                   {"CR NUL together", "\r\0"s, 0},
                                   {"CR, then LF 50 ms later", "\r\n", 50},
                                   {"CR, then NUL 50 ms later", "\r\0"s, 50}};
  for (const Case& c : cases) {
    FakePlatform machine;
    machine.files = fake.files;
    machine.queue_keys(c.enter.substr(0, 1));
    machine.queue_keys(c.enter.substr(1), c.second_byte_at_ms);
    machine.queue_keys("k", 5000);
    const char* argv[] = {"korvane", "CHAIN.TXT"};
    run(machine, 2, argv);
    EXPECT_NE(machine.output.find(prompt_drawn), std::string::npos) << c.what;
    EXPECT_GE(machine.clock_ms, 5000u) << c.what << ": the screen stays until the key";
    EXPECT_TRUE(machine.output.ends_with(lines_expected::colour_reset)) << c.what;
    EXPECT_TRUE(machine.keys.empty()) << c.what;
  }
}

TEST_F(DoorRun, KeysTypedWithTheAnswerStillEndTheScreenAtOnce) {
  // The answer's own Enter (CR and its LF) is no key; the key after it is.
  for (const std::string& keys : {"yxz"s, "y\r\nxz"s, "Y\rxz"s}) {
    FakePlatform machine;
    machine.files = fake.files;
    machine.queue_keys(keys);
    const char* argv[] = {"korvane", "CHAIN.TXT"};
    run(machine, 2, argv);
    EXPECT_EQ(machine.output.find(prompt_drawn), std::string::npos) << keys;
    EXPECT_TRUE(machine.output.ends_with(lines_expected::colour_reset)) << keys;
    EXPECT_EQ(machine.keys.size(), 1u) << keys << ": one key ends the screen";
  }
}

TEST_F(DoorRun, TimeSliceIsGivenUpBeforeEveryKeyRead) {
  fake.dos_major = 20;  // OS/2: each release is one INT 2Fh AX=1680h
  fake.queue_keys("abn");
  run_door();
  std::vector<Kind> around_reads;
  for (const Call& call : fake.calls)
    if (call.kind == Kind::read_key || (call.kind == Kind::int2f && call.value == 0x1680))
      around_reads.push_back(call.kind);
  EXPECT_EQ(around_reads, (std::vector<Kind>{Kind::int2f, Kind::read_key, Kind::int2f,
                                             Kind::read_key, Kind::int2f, Kind::read_key}));
}

TEST(AskYesNo, AnUnknownMultitaskerSetIsReportedAtEveryKey) {
  constexpr const char* kUnknown = "Unrecognized Multitasker\r\n";
  FakePlatform fake;
  fake.queue_keys("xy");
  CallerKeys keys;
  EXPECT_EQ(ask_yes_no(fake, 8, keys), Answer::yes);
  EXPECT_EQ(fake.output, std::string(kUnknown) + kUnknown);
}

TEST_F(DoorRun, HangupAtTheQuestionEndsQuietly) {
  run_door();  // no key will ever come
  EXPECT_EQ(fake.output, lines_expected::asked);
  EXPECT_EQ(fake.status, 0);
}

TEST_F(DoorRun, OtherBoardsDropFilesPointTheSysopToDoorSys) {
  for (const char* path : {"/bbs/node1/DORINFO1.DEF", "C:\\PCB\\pcboard.sys", "callinfo.bbs",
                           "SFDOORS.DAT", "/ra/ExitInfo.Bbs"}) {
    FakePlatform machine;
    machine.files = fake.files;
    machine.files[path] = drop_file("1", "/bbs/data/");
    const char* argv[] = {"korvane", path};
    run(machine, 2, argv);
    EXPECT_EQ(machine.output, "") << path;  // nothing to the caller
    EXPECT_EQ(machine.status, 2) << path;
    EXPECT_TRUE(machine.calls_of(Kind::open_read).empty()) << path;
    std::string name = std::string(path).substr(std::string(path).find_last_of("/\\") + 1);
    EXPECT_EQ(machine.sysop_log, "usage: " + name +
                                     " is a drop file the door does not read: give it DOOR.SYS,"
                                     " which the board writes beside it\n")
        << path;
  }
}

TEST_F(DoorRun, DropFileUnreadableAtTheSecondReadIsReported) {
  fake.failing_open = 2;  // after the ANSI test's and the time left's opens
  fake.queue_keys("y");
  run_door();
  EXPECT_EQ(fake.output, lines_expected::asked + "\r\nError:  Can not read CHAIN.TXT. \r\n");
  EXPECT_EQ(fake.status, 2);
  EXPECT_EQ(fake.sysop_log, "cannot open CHAIN.TXT\n");
}

TEST_F(DoorRun, MissingUserListNamesTheDataDirectory) {
  fake.files.erase("/bbs/data/USER.LST");
  fake.queue_keys("y");
  run_door();
  EXPECT_EQ(fake.output,
            lines_expected::asked + "\r\nError:  Can not read from /bbs/data/USER.LST. \r\n");
  EXPECT_EQ(fake.status, 2);
  EXPECT_EQ(fake.sysop_log, "cannot open /bbs/data/USER.LST\n");

  // The directory comes from the drop file: it is shown as text.
  FakePlatform hostile;
  hostile.files["CHAIN.TXT"] = drop_file("1", "/bbs/\x1B[5m\x08/");
  hostile.queue_keys("y");
  const char* argv[] = {"korvane", "CHAIN.TXT"};
  run(hostile, 2, argv);
  EXPECT_EQ(hostile.output,
            lines_expected::asked + "\r\nError:  Can not read from /bbs/ [5m /USER.LST. \r\n");
}

TEST_F(DoorRun, MissingTemplateIsReportedAfterTheErase) {
  fake.files.erase("KORV.IDX");
  fake.queue_keys("y");
  run_door();
  EXPECT_EQ(fake.output, lines_expected::asked + lines_expected::erase_screen +
                             lines_expected::missing_template);
  EXPECT_EQ(fake.status, 2);
  EXPECT_EQ(fake.sysop_log, "cannot open KORV.IDX\n");
}

TEST_F(DoorRun, TemplateFoundBesideTheProgram) {
  fake.program_dir = "/opt/korvane/";
  fake.files["/opt/korvane/KORV.IDX"] = fake.files["KORV.IDX"];
  fake.files.erase("KORV.IDX");
  fake.queue_keys("y");
  fake.queue_keys("k", 5000);
  run_door();
  EXPECT_EQ(
      fake.output.substr(lines_expected::asked.size(), lines_expected::erase_screen.size() + 8),
      lines_expected::erase_screen + "TEMPLATE");
  EXPECT_EQ(fake.status, 0);
}

TEST_F(DoorRun, TemplateThatCannotBeHeldIsReportedTwice) {
  fake.allocation_fails = true;
  fake.queue_keys("y");
  run_door();
  EXPECT_EQ(fake.output, lines_expected::asked + lines_expected::erase_screen +
                             lines_expected::no_memory + lines_expected::missing_template);
  EXPECT_EQ(fake.status, 2);
  EXPECT_EQ(fake.sysop_log, "cannot allocate for KORV.IDX\n");
  EXPECT_EQ(fake.open_files(), 0);
}

TEST_F(DoorRun, EveryEndingEndsOnceThroughThePlatform) {
  fake.queue_keys("y");
  fake.queue_keys("k", 3000);
  run_door();
  EXPECT_EQ(fake.calls_of(Kind::end).size(), 1u);
  EXPECT_EQ(fake.calls.back().kind, Kind::end);
}

// --- A board that writes DOOR.SYS ---

constexpr const char* kDoorSys = "/SBBS/NODE1/DOOR.SYS";
// The board's name at the top of the screen, where the time follows it.
const std::string kBoardNameOnScreen = "\x1B[2;24H\x1B[1;33;44mMidnight Harbor BBS\x1B[2;65H";

struct DoorSysRun : ::testing::Test {
  FakePlatform fake;

  void SetUp() override {
    fake.files[kDoorSys] = test_board::door_sys_file();
    fake.files["KORV.IDX"] = "TEMPLATE";
  }
  void run_door() {
    const char* argv[] = {"korvane", kDoorSys, "Midnight Harbor BBS"};
    run(fake, 3, argv);
  }
  std::vector<std::string> opened() const {
    std::vector<std::string> paths;
    for (const Call& call : fake.calls_of(Kind::open_read)) paths.push_back(call.text);
    return paths;
  }
};

TEST_F(DoorSysRun, ShowsTheScreenFromTheFileAloneAndTheBoardsName) {
  fake.queue_keys("y");
  fake.queue_keys("k", 5000);
  run_door();
  EXPECT_TRUE(fake.output.starts_with(lines_expected::asked + lines_expected::erase_screen +
                                      "TEMPLATE" + kBoardNameOnScreen));
  EXPECT_NE(fake.output.find("\x1B[6;18HJANE #7"), std::string::npos);
  EXPECT_TRUE(fake.output.ends_with(lines_expected::colour_reset));
  EXPECT_EQ(fake.status, 0);
  EXPECT_EQ(opened(), (std::vector<std::string>{kDoorSys, "KORV.IDX"}));
  EXPECT_EQ(fake.open_files(), 0);
  EXPECT_EQ(fake.sysop_log, "");
}

TEST_F(DoorSysRun, WithoutTheBoardsNameTheTitleIsEmpty) {
  fake.queue_keys("y");
  fake.queue_keys("k", 5000);
  const char* argv[] = {"korvane", kDoorSys};
  run(fake, 2, argv);
  EXPECT_NE(fake.output.find("\x1B[2;24H\x1B[1;33;44m\x1B[2;65H"), std::string::npos);
  EXPECT_EQ(fake.status, 0);
}

TEST_F(DoorSysRun, CallerWithoutAnsiIsTurnedAwaySilently) {
  for (const char* mode : {"NG", "7E"}) {
    FakePlatform machine;
    machine.files = fake.files;
    machine.files[kDoorSys] = test_board::door_sys_file({{20, mode}});
    const char* argv[] = {"korvane", kDoorSys};
    run(machine, 2, argv);
    EXPECT_EQ(machine.output, "") << mode;
    EXPECT_EQ(machine.status, 1) << mode;
    EXPECT_TRUE(machine.calls_of(Kind::dos_major_version).empty()) << mode;
  }
}

TEST_F(DoorSysRun, UnreadableFileGivesTheDropFilesMessage) {
  fake.files.erase(kDoorSys);
  run_door();
  EXPECT_EQ(fake.output, "\r\nError:  Can not read from /SBBS/NODE1/DOOR.SYS. \r\n");
  EXPECT_EQ(fake.status, 2);
  EXPECT_EQ(fake.sysop_log, "cannot open /SBBS/NODE1/DOOR.SYS\n");
}

TEST_F(DoorSysRun, RefusalEndsTheQuestionLine) {
  fake.queue_keys("n");
  run_door();
  EXPECT_EQ(fake.output, lines_expected::asked + lines_expected::refusal);
  EXPECT_EQ(fake.status, 0);
}

TEST_F(DoorRun, NoKeyWithinTheIdleLimitIsANoAtTheQuestion) {
  fake.queue_keys("y", 200'000);  // long after the limit
  run_with({"korvane", "--idle", "120", "CHAIN.TXT"});
  EXPECT_EQ(fake.output, lines_expected::asked + lines_expected::refusal);
  EXPECT_EQ(fake.status, 0);
  EXPECT_EQ(fake.clock_ms, 120'000u);
}

TEST_F(DoorRun, NoKeyWithinTheIdleLimitEndsTheScreenAsAKeyWould) {
  fake.queue_keys("y");
  fake.queue_keys("k", 200'000);
  run_with({"korvane", "--idle", "10", "CHAIN.TXT"});
  EXPECT_NE(fake.output.find(prompt_drawn), std::string::npos);
  EXPECT_TRUE(fake.output.ends_with(lines_expected::colour_reset));
  EXPECT_EQ(fake.status, 0);
  EXPECT_GE(fake.clock_ms, 10'000u);
  EXPECT_LT(fake.clock_ms, 10'000u + 1400);  // the pass the limit falls in
  EXPECT_EQ(fake.keys.size(), 1u);
}

TEST_F(DoorRun, TheCallersTimeLeftCutsTheIdleLimit) {
  struct Case {
    const char* idle;
    std::string time_left;  // CHAIN.TXT's line 16
    std::uint32_t limit;
  };
  const std::vector<Case> cases = {
      {nullptr, "", 300},       {nullptr, "598.00", 300}, {nullptr, "120.00", 120},
      {nullptr, "0.50", 1},     {"0", "45", 45},          {"0", "", 0},
      {"60", "-30.00", 60},     {"60", "0", 60},          {"60", "soon", 60},
      {"60", "4294967296", 60},
  };
  for (const Case& c : cases) {
    FakePlatform machine;
    machine.files = fake.files;
    test_board::DropFile file = test_board::drop_file();
    file.lines[16] = c.time_left;
    machine.files["CHAIN.TXT"] = file.text();
    machine.queue_keys("n");
    std::vector<const char*> argv = {"korvane"};
    if (c.idle != nullptr) argv.insert(argv.end(), {"--idle", c.idle});
    argv.push_back("CHAIN.TXT");
    run(machine, static_cast<int>(argv.size()), argv.data());
    std::string context = std::string(c.idle ? c.idle : "default") + " / " + c.time_left;
    EXPECT_EQ(machine.idle_limit_seconds, c.limit) << context;
    EXPECT_EQ(machine.output, lines_expected::asked + lines_expected::refusal) << context;
  }
}

TEST_F(DoorRun, AMalformedOptionIsToldToTheSysopAlone) {
  run_with({"korvane", "--idle", "soon", "CHAIN.TXT"});
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.status, 1);
  EXPECT_EQ(fake.sysop_log,
            "usage: --idle needs a number of seconds from 0 to 86400, not \"soon\"\n");
  EXPECT_TRUE(fake.calls_of(Kind::open_read).empty());
}

TEST_F(DoorRun, OptionsComeBeforeEveryFormOfTheCommandLine) {
  run_with({"korvane", "--idle", "5"});
  EXPECT_EQ(fake.status, 1);  // the usage screen: no drop file named
  EXPECT_FALSE(fake.output.empty());
  FakePlatform machine;
  const char* argv[] = {"korvane", "--idle", "5", "--version"};
  run(machine, 4, argv);
  EXPECT_EQ(machine.status, 0);
  EXPECT_TRUE(machine.output.starts_with("Korvane 3.50"));
}

TEST_F(DoorSysRun, TheCallersTimeLeftFromLine18CutsTheIdleLimit) {
  fake.files[kDoorSys] = test_board::door_sys_file({{18, "90"}});
  fake.queue_keys("n");
  run_door();
  EXPECT_EQ(fake.idle_limit_seconds, 90u);
}

// --- A board that writes DOOR32.SYS, and DOOR.SYS beside it ---

constexpr const char* kDoor32Sys = "/mystic/temp1/door32.sys";
constexpr const char* kDoorSysBeside = "/mystic/temp1/DOOR.SYS";

struct Door32SysRun : ::testing::Test {
  FakePlatform fake;

  void SetUp() override {
    fake.files[kDoor32Sys] = test_board::door32_sys_file();
    fake.files[kDoorSysBeside] = test_board::door_sys_file();
    fake.files["KORV.IDX"] = "TEMPLATE";
    fake.socket_line_opens = true;
    fake.queue_keys("y");
    fake.queue_keys("k", 5000);
  }
  void run_door() {
    const char* argv[] = {"korvane", kDoor32Sys, "Midnight Harbor BBS"};
    run(fake, 3, argv);
  }
  // Everything before the first write to the caller.
  std::vector<Kind> before_first_write() const {
    std::vector<Kind> kinds;
    for (const Call& call : fake.calls) {
      if (call.kind == Kind::write) break;
      kinds.push_back(call.kind);
    }
    return kinds;
  }
};

// The same caller's screen as from DOOR.SYS alone, on the socket the file
// names, taken before anything is written or read.
TEST_F(Door32SysRun, ShowsTheDoorSysCallersScreenOnItsSocket) {
  run_door();
  FakePlatform door_sys;
  door_sys.files = {{"/SBBS/NODE1/DOOR.SYS", test_board::door_sys_file()},
                    {"KORV.IDX", "TEMPLATE"}};
  door_sys.queue_keys("y");
  door_sys.queue_keys("k", 5000);
  const char* argv[] = {"korvane", "/SBBS/NODE1/DOOR.SYS", "Midnight Harbor BBS"};
  run(door_sys, 3, argv);

  EXPECT_EQ(fake.output, door_sys.output);
  EXPECT_EQ(fake.status, 0);
  EXPECT_EQ(fake.socket_line, 5);
  std::vector<Kind> before = before_first_write();
  EXPECT_NE(std::find(before.begin(), before.end(), Kind::use_socket_line), before.end());
  EXPECT_EQ(std::find(before.begin(), before.end(), Kind::read_key), before.end());
  EXPECT_EQ(fake.open_files(), 0);
  EXPECT_EQ(fake.sysop_log, "");
}

TEST_F(Door32SysRun, StandardIoForLocalSerialOrNoHandle) {
  const std::map<int, std::string> lines[] = {
      {{1, "0"}, {2, "0"}}, {{1, "1"}, {2, "5"}}, {{1, "2"}, {2, "0"}}, {{1, "2"}, {2, "-1"}}};
  for (const auto& changed : lines) {
    FakePlatform machine = fake;
    machine.files[kDoor32Sys] = test_board::door32_sys_file(changed);
    const char* argv[] = {"korvane", kDoor32Sys, "Midnight Harbor BBS"};
    run(machine, 3, argv);
    EXPECT_TRUE(machine.calls_of(Kind::use_socket_line).empty()) << changed.at(1) << changed.at(2);
    EXPECT_TRUE(machine.output.starts_with(lines_expected::asked));
    EXPECT_EQ(machine.status, 0);
  }
}

// DOOR32.SYS names no DOS port: the COM1: of the DOOR.SYS beside it is not
// the caller's line.
TEST_F(Door32SysRun, TheDoorSysBesideNamesNoSerialPort) {
  fake.files[kDoorSysBeside] = test_board::door_sys_file({{1, "COM1:"}, {5, "38400"}});
  run_door();
  EXPECT_TRUE(fake.calls_of(Kind::use_serial_port).empty());
  EXPECT_EQ(fake.status, 0);
}

TEST_F(Door32SysRun, SocketThatIsNotThereIsTheSysopsTroubleAlone) {
  fake.socket_line_opens = false;
  run_door();
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.status, 2);
  EXPECT_EQ(fake.sysop_log, "no socket line in /mystic/temp1/door32.sys\n");
  EXPECT_TRUE(fake.calls_of(Kind::read_key).empty());
}

TEST_F(Door32SysRun, TheCallersMinutesLeftCutTheIdleLimit) {
  fake.files[kDoor32Sys] = test_board::door32_sys_file({{9, "2"}});
  run_door();
  EXPECT_EQ(fake.idle_limit_seconds, 120u);
}

TEST_F(Door32SysRun, AsciiCallerIsTurnedAwaySilently) {
  fake.files[kDoor32Sys] = test_board::door32_sys_file({{10, "0"}});
  run_door();
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.status, 1);
  EXPECT_TRUE(fake.calls_of(Kind::dos_major_version).empty());
}

// Without the same caller's DOOR.SYS the values DOOR32.SYS lacks stay as the
// template has them.
TEST_F(Door32SysRun, WithoutTheCallersDoorSysItsValuesStayUnwritten) {
  for (bool other_caller : {false, true}) {
    FakePlatform machine = fake;
    if (other_caller)
      machine.files[kDoorSysBeside] = test_board::door_sys_file({{10, "Bob"}, {36, "BOB"}});
    else
      machine.files.erase(kDoorSysBeside);
    const char* argv[] = {"korvane", kDoor32Sys, "Midnight Harbor BBS"};
    run(machine, 3, argv);
    EXPECT_NE(machine.output.find("\x1B[6;18HJANE #7\x1B[8;18H90\x1B[10;41H\x1B[14;18H"),
              std::string::npos)
        << other_caller;
    EXPECT_EQ(machine.status, 0);
  }
}

TEST_F(Door32SysRun, UnreadableFileGivesTheDropFilesMessage) {
  fake.files.erase(kDoor32Sys);
  run_door();
  EXPECT_EQ(fake.output, "\r\nError:  Can not read from /mystic/temp1/door32.sys. \r\n");
  EXPECT_EQ(fake.status, 2);
  EXPECT_TRUE(fake.calls_of(Kind::use_socket_line).empty());
}

// The serial port each drop file names reaches the platform once, before the
// first byte is written; a local caller's, or any under --stdio, never does.
TEST(SerialLine, TheDropFilesPortIsTakenBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* drop_file;
    std::string text;
    bool stdio;
    SerialLine wanted;  // port 0: no use_serial_port at all
  };
  auto chain = [](const char* port, const char* rate) {
    test_board::DropFile file = test_board::drop_file();
    file.count = 31;
    file.lines[21] = port;
    file.lines[31] = rate;
    return file.text();
  };
  auto door_sys = [](const char* port, const char* rate) {
    return test_board::door_sys_file({{1, port}, {5, rate}});
  };
  const Case cases[] = {
      {"DoorSysCom1", "DOOR.SYS", door_sys("COM1:", "38400"), false, {1, 38400}},
      {"DoorSysCom4NoColon", "DOOR.SYS", door_sys("com4", "115200"), false, {4, 115200}},
      {"DoorSysNoRate", "DOOR.SYS", door_sys("COM2:", ""), false, {2, 0}},
      {"DoorSysCom0", "DOOR.SYS", door_sys("COM0:", "38400"), false, {}},
      {"DoorSysLocal", "DOOR.SYS", door_sys("LOCAL", "38400"), false, {}},
      {"DoorSysCom5", "DOOR.SYS", door_sys("COM5:", "38400"), false, {}},
      {"DoorSysStdio", "DOOR.SYS", door_sys("COM1:", "38400"), true, {}},
      {"ChainCom2", "CHAIN.TXT", chain("2", "57600"), false, {2, 57600}},
      {"ChainLocal", "CHAIN.TXT", chain("0", "38400"), false, {}},
      {"ChainCom9", "CHAIN.TXT", chain("9", "38400"), false, {}},
      {"ChainStdio", "CHAIN.TXT", chain("1", "38400"), true, {}},
      {"ChainShort", "CHAIN.TXT", test_board::drop_file().text(), false, {}},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files[c.drop_file] = c.text;
    fake.queue_keys("n");
    std::vector<const char*> argv{"korvane"};
    if (c.stdio) argv.push_back("--stdio");
    argv.push_back(c.drop_file);
    run(fake, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(fake.status, 0) << c.name;
    const std::vector<Call> taken = fake.calls_of(Kind::use_serial_port);
    if (c.wanted.port == 0) {
      EXPECT_TRUE(taken.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(taken.size(), 1u) << c.name;
    EXPECT_EQ(fake.serial_line.port, c.wanted.port) << c.name;
    EXPECT_EQ(fake.serial_line.rate, c.wanted.rate) << c.name;
    auto first = [&](Kind kind) {
      return std::ranges::find_if(fake.calls, [&](const Call& call) { return call.kind == kind; });
    };
    EXPECT_LT(first(Kind::use_serial_port), first(Kind::write)) << c.name;
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The caller's rows from --rows, else the drop file's line, else 25: a
// template of six rows shows as far as them, and so do the values (the key
// prompt, its row past the last, on the last row).
TEST(CallerRows, TheTemplateAndTheValuesStopAtTheLastRow) {
  constexpr char kTemplate[] = "\x1B[5;1Hfive\x1B[6;1Hsix\x1B[0m";
  constexpr char kHandle[] = "\x1B[6;18H";
  struct Case {
    std::vector<const char*> argv;
    const char* line;  // CHAIN.TXT's line 10, DOOR.SYS's line 21
    int rows;
  } cases[] = {
      {{"korvane", "CHAIN.TXT"}, "5", 5},
      {{"korvane", "CHAIN.TXT"}, "25", 25},
      {{"korvane", "--rows", "6", "CHAIN.TXT"}, "5", 6},
      {{"korvane", "DOOR.SYS"}, "5", 5},
      {{"korvane", "--rows", "5", "DOOR.SYS"}, "x", 5},
      {{"korvane", "--rows", "25", "DOOR.SYS"}, "5", 25},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    test_board::DropFile chain = test_board::drop_file();
    chain.lines[10] = c.line;
    fake.files["CHAIN.TXT"] = chain.text();
    userrec alice{};
    test_board::set_text(alice.name, "ALICE");
    fake.files["/bbs/data/USER.LST"] = test_board::user_list({userrec{}, alice});
    fake.files["DOOR.SYS"] = test_board::door_sys_file({{21, c.line}});
    fake.files["KORV.IDX"] = kTemplate;
    fake.queue_keys("y");
    fake.queue_keys("k", 5000);
    run(fake, static_cast<int>(c.argv.size()), c.argv.data());
    const std::string context = std::string(c.argv.back()) + " " + c.line;
    const std::size_t drawn = fake.output.find(lines_expected::erase_screen);
    ASSERT_NE(drawn, std::string::npos) << context;
    const std::string screen = fake.output.substr(drawn);
    const std::string sent = c.rows == 5 ? "\x1B[5;1Hfive\x1B[0m" : std::string(kTemplate);
    EXPECT_TRUE(screen.starts_with(lines_expected::erase_screen + sent)) << context;
    EXPECT_NE(screen.find("\x1B[2;24H"), std::string::npos) << context;
    EXPECT_EQ(screen.find(kHandle) != std::string::npos, c.rows >= 6) << context;
    EXPECT_EQ(screen.find("\x1B[20;18H") != std::string::npos, c.rows >= 20) << context;
    const std::string prompt =
        c.rows == 25 ? "\x1B[22;34H" : "\x1B[" + std::to_string(c.rows) + ";34H";
    EXPECT_NE(screen.find(prompt + "\x1B[1;37;40mSlap Any Key"), std::string::npos) << context;
    EXPECT_TRUE(fake.output.ends_with(lines_expected::colour_reset)) << context;
    EXPECT_EQ(fake.status, 0) << context;
  }
}

// Which line DOOR32.SYS gives the caller, with which rules, by its comm
// type, handle and board, the options, and what standard input is.
TEST_F(Door32SysRun, TheLineAndItsTelnet) {
  struct Case {
    const char* name;
    std::map<int, std::string> changed;
    std::vector<const char*> options;
    bool standard_input_line;
    std::int64_t socket;  // the handle taken; -1: none asked for
    bool telnet;
  };
  const Case cases[] = {
      {"telnet line", {}, {}, true, 5, true},
      {"Synchronet's relay", {{4, "Synchronet BBS for Linux  Version 3.22a"}}, {}, true, 5, false},
      {"Synchronet, --telnet yes", {{4, "SYNCHRONET"}}, {"--telnet", "yes"}, true, 5, true},
      {"--telnet no", {}, {"--telnet", "no"}, true, 5, false},
      {"--stdio", {}, {"--stdio"}, false, -1, false},
      {"local with a socket, no standard input", {{1, "0"}, {2, "7"}}, {}, false, 7, true},
      {"local with a socket, standard input a line", {{1, "0"}, {2, "7"}}, {}, true, -1, false},
      {"local without a handle", {{1, "0"}, {2, "0"}}, {}, false, -1, false},
      {"local with a socket, --stdio", {{1, "0"}, {2, "7"}}, {"--stdio"}, false, -1, false},
  };
  for (const Case& c : cases) {
    FakePlatform machine = fake;
    machine.files[kDoor32Sys] = test_board::door32_sys_file(c.changed);
    machine.standard_input_line = c.standard_input_line;
    std::vector<const char*> argv = {"korvane"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(kDoor32Sys);
    run(machine, static_cast<int>(argv.size()), argv.data());
    const std::vector<Call> taken = machine.calls_of(Kind::use_socket_line);
    if (c.socket < 0) {
      EXPECT_TRUE(taken.empty()) << c.name;
    } else {
      ASSERT_EQ(taken.size(), 1u) << c.name;
      EXPECT_EQ(taken[0].value, c.socket) << c.name;
      EXPECT_EQ(machine.socket_line_telnet, c.telnet) << c.name;
    }
    EXPECT_TRUE(machine.output.starts_with(lines_expected::asked)) << c.name;
    EXPECT_EQ(machine.status, 0) << c.name;
  }
}

// A local line's socket that cannot be taken leaves standard I/O, quietly; a
// telnet line whose handle is not a number is the sysop's trouble alone.
TEST_F(Door32SysRun, HandlesThatNameNoSocket) {
  FakePlatform local = fake;
  local.files[kDoor32Sys] = test_board::door32_sys_file({{1, "0"}, {2, "7"}});
  local.standard_input_line = false;
  local.socket_line_opens = false;
  const char* argv[] = {"korvane", kDoor32Sys};
  run(local, 2, argv);
  EXPECT_TRUE(local.output.starts_with(lines_expected::asked));
  EXPECT_EQ(local.sysop_log, "");

  for (const char* handle : {"socket", "5x", "-"}) {
    FakePlatform machine = fake;
    machine.files[kDoor32Sys] = test_board::door32_sys_file({{2, handle}});
    run(machine, 2, argv);
    EXPECT_EQ(machine.output, "") << handle;
    EXPECT_EQ(machine.status, 2) << handle;
    EXPECT_EQ(machine.sysop_log, "no socket line in /mystic/temp1/door32.sys\n") << handle;
    EXPECT_TRUE(machine.calls_of(Kind::use_socket_line).empty()) << handle;
  }
}

}  // namespace
}  // namespace korvane
