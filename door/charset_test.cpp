// The run with --charset: the choice made before the banner, the look at the
// caller's terminal for auto, and a malformed value told to the sysop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/test_board.h"
#include "door/lines_expected.h"
#include "door/run.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

using Kind = Call::Kind;
using namespace std::string_literals;
using lines_expected::asked;
using lines_expected::look_tidied;
using lines_expected::refusal;
using lines_expected::report_cp437;
using lines_expected::report_utf8;
using lines_expected::terminal_look;

// Bytes that reach the line at a moment of the fake clock.
struct Typed {
  std::string bytes;
  std::uint64_t at_ms;
};

struct CharsetRun : ::testing::Test {
  FakePlatform fake;

  void SetUp() override {
    test_board::DropFile drop = test_board::drop_file();
    drop.lines[14] = "1";
    drop.lines[18] = "/bbs/data/";
    fake.files["CHAIN.TXT"] = drop.text();
    fake.files["/bbs/data/USER.LST"] = test_board::user_list({userrec{}, userrec{}});
    fake.files["KORV.IDX"] = "TEMPLATE";
  }

  void type(const std::vector<Typed>& typed) {
    for (const Typed& t : typed) fake.queue_keys(t.bytes, t.at_ms);
  }
  void run_with(const char* charset) {
    const char* argv[] = {"korvane", "--charset", charset, "CHAIN.TXT"};
    run(fake, 4, argv);
  }
};

// The milliseconds the door waited before it wrote the banner.
std::uint64_t waited_before_banner(const FakePlatform& machine) {
  std::uint64_t waited = 0;
  for (const Call& call : machine.calls) {
    if (call.kind == Kind::write && call.text.find("Kor") != std::string::npos) break;
    if (call.kind == Kind::delay_ms) waited += static_cast<std::uint64_t>(call.value);
  }
  return waited;
}

TEST_F(CharsetRun, AutoTakesUtf8OnlyWhenTheCursorMovedOneCell) {
  struct Case {
    const char* what;
    std::vector<Typed> typed;
    LineCharset chosen;
    std::uint64_t waited_ms;  // before the banner
  } cases[] = {
      {"a UTF-8 terminal", {{report_utf8, 30}, {"n", 1000}}, LineCharset::utf8, 30},
      {"a CP437 terminal", {{report_cp437, 30}, {"n", 1000}}, LineCharset::cp437, 30},
      {"a converting host", {{"\x1B[12;7R", 30}, {"n", 1000}}, LineCharset::cp437, 30},
      {"column 2 of a far row", {{"\x1B[25;2R", 0}, {"n", 1000}}, LineCharset::utf8, 0},
      {"a report split across reads",
       {{"\x1B[1;", 10}, {"2R", 300}, {"n", 1000}},
       LineCharset::utf8,
       300},
      {"no report", {{"n", 2000}}, LineCharset::cp437, 500},
      {"a late report, a non-key at the question",
       {{report_utf8, 800}, {"n", 2000}},
       LineCharset::cp437,
       500},
      {"column 20 or 12: no prefix of 2", {{"\x1B[1;20R", 0}, {"n", 1000}}, LineCharset::cp437, 0},
  };
  for (const Case& c : cases) {
    FakePlatform machine;
    machine.files = fake.files;
    for (const Typed& t : c.typed) machine.queue_keys(t.bytes, t.at_ms);
    const char* argv[] = {"korvane", "--charset", "auto", "CHAIN.TXT"};
    run(machine, 4, argv);
    EXPECT_EQ(machine.output, terminal_look + look_tidied + asked + refusal) << c.what;
    EXPECT_EQ(machine.line_charset, c.chosen) << c.what;
    EXPECT_EQ(waited_before_banner(machine), c.waited_ms) << c.what;
    EXPECT_EQ(machine.status, 0) << c.what;
  }
}

TEST_F(CharsetRun, KeysTypedDuringTheLookAnswerTheQuestionInOrder) {
  struct Case {
    const char* what;
    std::vector<Typed> typed;
    const std::string shown_after_the_question;  // refusal, or the erase of a yes
    LineCharset chosen;
  } cases[] = {
      {"keys before the report",
       {{"qn", 10}, {report_utf8, 40}, {"y", 1000}},
       refusal,
       LineCharset::utf8},
      {"keys after it stay on the line",
       {{report_utf8, 10}, {"n", 20}},
       refusal,
       LineCharset::utf8},
      {"an ESC that starts no report",
       {{"\x1B", 10}, {"n", 20}, {report_utf8, 30}},
       refusal,
       LineCharset::utf8},
      {"an arrow key",
       {{"\x1B[A", 10}, {report_cp437, 30}, {"n", 1000}},
       refusal,
       LineCharset::cp437},
      {"a report cut off by a key", {{"\x1B[1;n", 10}, {"y", 1000}}, refusal, LineCharset::cp437},
      {"an ESC alone at the end of the look",
       {{"\x1B", 10}, {"N", 900}},
       refusal,
       LineCharset::cp437},
      {"more keys than the look keeps",
       {{std::string(40, 'x'), 0}, {report_utf8, 10}, {"n", 900}},
       refusal,
       LineCharset::cp437},
  };
  for (const Case& c : cases) {
    FakePlatform machine;
    machine.files = fake.files;
    for (const Typed& t : c.typed) machine.queue_keys(t.bytes, t.at_ms);
    const char* argv[] = {"korvane", "--charset", "auto", "CHAIN.TXT"};
    run(machine, 4, argv);
    EXPECT_EQ(machine.output, terminal_look + look_tidied + asked + c.shown_after_the_question)
        << c.what;
    EXPECT_EQ(machine.line_charset, c.chosen) << c.what;
    EXPECT_EQ(machine.status, 0) << c.what;
  }
}

TEST_F(CharsetRun, AnEnterTypedDuringTheLookKeepsTheScreenUpUntilTheNextKey) {
  const std::vector<Typed> enters[] = {
      {{"\r\0"s, 10}, {report_utf8, 20}, {"k", 5000}},            // both bytes kept
      {{"\r", 10}, {report_utf8, 20}, {"\0"s, 30}, {"k", 5000}},  // the second on the line
      {{"\r", 10}, {"\x1B[1;2"s, 20}, {"R\n", 30}, {"k", 5000}},  // after a split report
  };
  for (const std::vector<Typed>& typed : enters) {
    FakePlatform machine;
    machine.files = fake.files;
    for (const Typed& t : typed) machine.queue_keys(t.bytes, t.at_ms);
    const char* argv[] = {"korvane", "--charset", "auto", "CHAIN.TXT"};
    run(machine, 4, argv);
    EXPECT_GE(machine.clock_ms, 5000u) << "the screen stays until the key";
    EXPECT_TRUE(machine.output.ends_with(lines_expected::colour_reset));
    EXPECT_TRUE(machine.keys.empty());
    EXPECT_EQ(machine.line_charset, LineCharset::utf8);
  }
}

// However many keys come during the look, every one is kept for the
// question, in order: the look stops reading once its room is full.
TEST_F(CharsetRun, NoKeyTypedDuringTheLookIsLost) {
  for (std::size_t typed : {31u, 32u, 33u, 40u, 200u}) {
    FakePlatform machine;
    machine.files = fake.files;
    machine.queue_keys(std::string(typed - 1, 'x') + "y");
    machine.queue_keys(report_utf8, 10);
    machine.queue_keys("k", 5000);
    const char* argv[] = {"korvane", "--charset", "auto", "CHAIN.TXT"};
    run(machine, 4, argv);
    EXPECT_NE(machine.output.find("Slap Any Key"), std::string::npos) << typed;
    EXPECT_GE(machine.clock_ms, 5000u) << typed << ": the report ended the screen";
    EXPECT_TRUE(machine.keys.empty()) << typed;
    EXPECT_TRUE(machine.output.ends_with(lines_expected::colour_reset)) << typed;
  }
}

// A report that comes after the look's half second is no key, at the
// question or at the spinner, whole or split; the start of one that never
// ends is a key once it has waited for the rest.
TEST_F(CharsetRun, ALateReportIsNoKey) {
  struct Case {
    const char* what;
    std::vector<Typed> typed;
    std::uint64_t ended_after_ms;
    std::uint64_t ended_before_ms;
  } cases[] = {
      {"at the spinner", {{"y", 10}, {report_utf8, 600}, {"k", 5000}}, 5000, 6500},
      {"split at the spinner", {{"y", 10}, {"\x1B[1;", 600}, {"2R", 650}, {"k", 5000}}, 5000, 6500},
      {"at the question", {{report_cp437, 700}, {"y", 900}, {"k", 5000}}, 5000, 6500},
      {"an ESC alone at the spinner", {{"y", 10}, {"\x1B", 1500}, {"k", 9000}}, 1800, 3500},
      {"an arrow key at the spinner", {{"y", 10}, {"\x1B[A", 1500}, {"k", 9000}}, 1500, 3500},
  };
  for (const Case& c : cases) {
    FakePlatform machine;
    machine.files = fake.files;
    machine.timer_runs = true;
    for (const Typed& t : c.typed) machine.queue_keys(t.bytes, t.at_ms);
    const char* argv[] = {"korvane", "--charset", "auto", "CHAIN.TXT"};
    run(machine, 4, argv);
    EXPECT_GE(machine.clock_ms, c.ended_after_ms) << c.what;
    EXPECT_LT(machine.clock_ms, c.ended_before_ms) << c.what;
    EXPECT_TRUE(machine.output.ends_with(lines_expected::colour_reset)) << c.what;
    EXPECT_EQ(machine.line_charset, LineCharset::cp437) << c.what;
  }
}

TEST_F(CharsetRun, AKeyTypedWithTheAnswerDuringTheLookEndsTheScreenAtOnce) {
  type({{"yx", 10}, {report_utf8, 20}, {"k", 5000}});
  run_with("auto");
  EXPECT_LT(fake.clock_ms, 5000u);
  EXPECT_TRUE(fake.output.ends_with(lines_expected::colour_reset));
  EXPECT_EQ(fake.output.find("Slap Any Key"), std::string::npos);
}

TEST_F(CharsetRun, ACallerGoneDuringTheLookEndsTheDoorQuietly) {
  const std::vector<Typed> leaving[] = {{}, {{"\x1B[1;", 20}}, {{"y", 10}}};
  for (const std::vector<Typed>& typed : leaving) {
    FakePlatform machine;
    machine.files = fake.files;
    for (const Typed& t : typed) machine.queue_keys(t.bytes, t.at_ms);
    const char* argv[] = {"korvane", "--charset", "auto", "CHAIN.TXT"};
    run(machine, 4, argv);
    EXPECT_EQ(machine.output, terminal_look);
    EXPECT_EQ(machine.status, status_caller_gone);
  }
}

TEST_F(CharsetRun, AutoLooksOnlyAtACallerWithAnsiAndNotOnACp437Line) {
  test_board::DropFile drop = test_board::drop_file();
  drop.lines[14] = "0";
  FakePlatform no_ansi;
  no_ansi.files["CHAIN.TXT"] = drop.text();
  const char* argv[] = {"korvane", "--charset", "auto", "CHAIN.TXT"};
  run(no_ansi, 4, argv);
  EXPECT_EQ(no_ansi.output, "");
  EXPECT_EQ(no_ansi.status, status_no_ansi);

  fake.cp437_only = true;  // as the DOS door's console
  type({{report_utf8, 0}, {"n", 0}});
  run_with("auto");
  EXPECT_EQ(fake.output, asked + refusal);
  EXPECT_EQ(fake.status, status_declined);
}

TEST_F(CharsetRun, Utf8IsSetBeforeAnyByteAndCp437IsNeverSet) {
  type({{"n", 0}});
  run_with("utf8");
  ASSERT_FALSE(fake.calls.empty());
  EXPECT_EQ(fake.calls.front().kind, Kind::set_line_charset);
  EXPECT_EQ(fake.line_charset, LineCharset::utf8);
  EXPECT_EQ(fake.output, asked + refusal);  // the fake shows the door's bytes unconverted

  FakePlatform plain;
  plain.files = fake.files;
  plain.queue_keys("n");
  const char* argv[] = {"korvane", "--charset", "cp437", "CHAIN.TXT"};
  run(plain, 4, argv);
  EXPECT_TRUE(plain.calls_of(Kind::set_line_charset).empty());
  EXPECT_EQ(plain.output, asked + refusal);
}

TEST_F(CharsetRun, AMalformedValueIsTheSysopsAndTheCallerSeesNothing) {
  for (const char* value : {"utf-8", "AUTO", ""}) {
    FakePlatform machine;
    machine.files = fake.files;
    const char* argv[] = {"korvane", "--charset", value, "CHAIN.TXT"};
    run(machine, 4, argv);
    EXPECT_EQ(machine.output, "") << value;
    EXPECT_EQ(machine.status, status_usage) << value;
    EXPECT_EQ(machine.sysop_log,
              "usage: --charset needs cp437, utf8 or auto, not \""s + value + "\"\n");
    EXPECT_TRUE(machine.calls_of(Kind::open_read).empty()) << value;
  }
  FakePlatform missing;
  const char* argv[] = {"korvane", "--charset"};
  run(missing, 2, argv);
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.status, status_usage);
  EXPECT_EQ(missing.sysop_log, "usage: --charset needs cp437, utf8 or auto\n");
}

}  // namespace
}  // namespace korvane
