#include "door/run_log.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbs/test_board.h"
#include "door/run.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

using Kind = Call::Kind;

constexpr LocalDateTime a_morning{2027, 1, 4, 5, 3, 9};

TEST(LogLine, HoldsEveryFieldInItsPlace) {
  struct Case {
    const char* name;
    RunRecord record;
    std::string line;
  } cases[] = {
      {"viewed",
       {a_morning, 3, 17, "Blue Heron", DropKind::door_sys, RunEnd::viewed, 0},
       "2027-01-04 05:03:09 node=3 user=17 drop=DOOR.SYS end=viewed status=0 handle=Blue Heron\n"},
      {"nothing known",
       {{}, 0, 0, "", DropKind::none, RunEnd::bad_option, 1},
       "0000-00-00 00:00:00 node=0 user=0 drop=none end=bad-option status=1 handle=\n"},
      {"control bytes are blanks",
       {{1999, 12, 31, 23, 59, 60},
        65535,
        4294967295u,
        "\x1B[2J\x07Mal\r\nlory\x7F\xB1",
        DropKind::door32_sys,
        RunEnd::time_up,
        0},
       "1999-12-31 23:59:60 node=65535 user=4294967295 drop=DOOR32.SYS end=time-up status=0 "
       "handle= [2J Mal  lory \xB1\n"},
      {"an error",
       {a_morning, 0, 1, "ALICE", DropKind::chain_txt, RunEnd::unreadable_user_list, 2},
       "2027-01-04 05:03:09 node=0 user=1 drop=CHAIN.TXT end=unreadable-user-list status=2 "
       "handle=ALICE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(log_line(c.record).view(), c.line);
  }
}

TEST(LogLine, AHandleTooLongIsCutAndTheLineStillEnds) {
  const std::string handle(600, 'x');
  const LogLine line = log_line({a_morning, 1, 1, handle, DropKind::door_sys, RunEnd::viewed, 0});
  EXPECT_EQ(line.size(), most_log_line);
  EXPECT_TRUE(line.view().ends_with("xx\n"));
}

TEST(LogLine, EveryEndHasAWordOfItsOwn) {
  const std::vector<std::pair<RunEnd, std::string>> words = {
      {RunEnd::viewed, "viewed"},
      {RunEnd::declined, "declined"},
      {RunEnd::caller_gone, "caller-gone"},
      {RunEnd::idle, "idle"},
      {RunEnd::time_up, "time-up"},
      {RunEnd::no_ansi, "no-ansi"},
      {RunEnd::bad_option, "bad-option"},
      {RunEnd::unreadable_drop_file, "unreadable-drop-file"},
      {RunEnd::unreadable_user_list, "unreadable-user-list"},
      {RunEnd::missing_template, "missing-template"},
      {RunEnd::no_memory, "no-memory"},
      {RunEnd::no_socket_line, "no-socket-line"},
  };
  for (const auto& [end, word] : words) EXPECT_EQ(run_end_word(end), word);
}

constexpr const char* kLog = "/var/log/korvane.log";
constexpr const char* kDoorSys = "/SBBS/NODE4/DOOR.SYS";
constexpr const char* kDoor32Sys = "/MYSTIC/TEMP2/DOOR32.SYS";

// A board with every drop file: CHAIN.TXT for ALICE (record 1) with its user
// list, a DOOR.SYS for JANE on node 4, and a DOOR32.SYS for her on node 2.
struct LoggedRun : ::testing::Test {
  FakePlatform fake;

  void SetUp() override {
    test_board::DropFile chain = test_board::drop_file();
    chain.lines[18] = "/bbs/data/";
    fake.files["CHAIN.TXT"] = chain.text();
    userrec alice{};
    test_board::set_text(alice.name, "ALICE");
    fake.files["/bbs/data/USER.LST"] = test_board::user_list({userrec{}, alice});
    fake.files[kDoorSys] = test_board::door_sys_file({{4, "4"}});
    fake.files[kDoor32Sys] = test_board::door32_sys_file({{11, "2"}});
    fake.files["KORV.IDX"] = "TEMPLATE";
    fake.socket_line_opens = true;
  }

  void run_with(std::vector<const char*> argv) {
    run(fake, static_cast<int>(argv.size()), argv.data());
  }
};

// The line after the date and time.
std::string logged(const FakePlatform& fake) {
  auto found = fake.appended.find(kLog);
  if (found == fake.appended.end()) return "(nothing)";
  return found->second.substr(std::string("2027-01-04 05:13:24 ").size());
}

TEST_F(LoggedRun, EachWayARunEndsIsItsLine) {
  struct Case {
    const char* name;
    std::vector<const char*> argv;  // after --log FILE
    void (*arrange)(FakePlatform&);
    std::string line;
  } cases[] = {
      {"viewed",
       {"CHAIN.TXT"},
       [](FakePlatform& f) {
         f.queue_keys("y");
         f.queue_keys("k", 5000);
       },
       "node=0 user=1 drop=CHAIN.TXT end=viewed status=0 handle=ALICE\n"},
      {"declined before the user record is read",
       {"CHAIN.TXT"},
       [](FakePlatform& f) { f.queue_keys("n"); },
       "node=0 user=1 drop=CHAIN.TXT end=declined status=0 handle=\n"},
      {"declined",
       {kDoorSys},
       [](FakePlatform& f) { f.queue_keys("n"); },
       "node=4 user=7 drop=DOOR.SYS end=declined status=0 handle=JANE\n"},
      {"caller gone",
       {kDoor32Sys},
       [](FakePlatform&) {},
       "node=2 user=7 drop=DOOR32.SYS end=caller-gone status=0 handle=JANE\n"},
      {"idle",
       {"--idle", "60", kDoorSys},
       [](FakePlatform& f) { f.queue_keys("y", 200'000); },
       "node=4 user=7 drop=DOOR.SYS end=idle status=0 handle=JANE\n"},
      {"time up",
       {kDoor32Sys},
       [](FakePlatform& f) {
         f.files[kDoor32Sys] = test_board::door32_sys_file({{11, "2"}, {9, "1"}});  // a minute
         f.queue_keys("y", 9'000'000);
       },
       "node=2 user=7 drop=DOOR32.SYS end=time-up status=0 handle=JANE\n"},
      {"no ANSI",
       {kDoorSys},
       [](FakePlatform& f) {
         f.files[kDoorSys] = test_board::door_sys_file({{4, "4"}, {20, "NG"}});
       },
       "node=4 user=7 drop=DOOR.SYS end=no-ansi status=1 handle=JANE\n"},
      {"--node over the file's",
       {"--node", "12", kDoorSys},
       [](FakePlatform& f) { f.queue_keys("n"); },
       "node=12 user=7 drop=DOOR.SYS end=declined status=0 handle=JANE\n"},
      {"missing user list",
       {"--node", "9", "CHAIN.TXT"},
       [](FakePlatform& f) {
         f.files.erase("/bbs/data/USER.LST");
         f.queue_keys("y");
       },
       "node=9 user=1 drop=CHAIN.TXT end=unreadable-user-list status=2 handle=\n"},
      {"missing template",
       {kDoorSys},
       [](FakePlatform& f) {
         f.files.erase("KORV.IDX");
         f.queue_keys("y");
       },
       "node=4 user=7 drop=DOOR.SYS end=missing-template status=2 handle=JANE\n"},
      {"missing drop file",
       {"/no/DOOR.SYS"},
       [](FakePlatform&) {},
       "node=0 user=0 drop=DOOR.SYS end=unreadable-drop-file status=2 handle=\n"},
      {"socket not there",
       {kDoor32Sys},
       [](FakePlatform& f) { f.socket_line_opens = false; },
       "node=2 user=7 drop=DOOR32.SYS end=no-socket-line status=2 handle=JANE\n"},
      {"bad option after --log",
       {"--idle", "soon", "CHAIN.TXT"},
       [](FakePlatform&) {},
       "node=0 user=0 drop=none end=bad-option status=1 handle=\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake = FakePlatform();
    SetUp();
    c.arrange(fake);
    std::vector<const char*> argv = {"korvane", "--log", kLog};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    run_with(argv);
    EXPECT_EQ(logged(fake), c.line);
    EXPECT_EQ(fake.calls_of(Kind::append_line).size(), 1u);
    ASSERT_TRUE(fake.status.has_value());
    EXPECT_EQ(c.line.find(" status=" + std::to_string(*fake.status) + " "),
              c.line.find(" status="));
  }
}

// The log changes nothing the caller gets or the board is handed; one that
// cannot be written is one line for the sysop.
TEST_F(LoggedRun, TheLogCostsTheCallerNothing) {
  for (bool log_fails : {false, true}) {
    SCOPED_TRACE(log_fails ? "log fails" : "log written");
    FakePlatform without;
    fake = FakePlatform();
    SetUp();
    without.files = fake.files;
    for (FakePlatform* f : {&fake, &without}) f->queue_keys("y");
    if (log_fails) fake.append_fails.insert(kLog);
    run_with({"korvane", "--log", kLog, kDoorSys});
    const char* plain[] = {"korvane", kDoorSys};
    run(without, 2, plain);
    EXPECT_EQ(fake.output, without.output);
    EXPECT_EQ(fake.status, without.status);
    EXPECT_EQ(fake.sysop_log,
              log_fails ? without.sysop_log + "cannot log to " + kLog + "\n" : without.sysop_log);
    EXPECT_TRUE(without.calls_of(Kind::append_line).empty());
    EXPECT_TRUE(without.calls_of(Kind::local_date_time).empty());
  }
}

}  // namespace
}  // namespace korvane
