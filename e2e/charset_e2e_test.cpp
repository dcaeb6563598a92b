// The door's screen for a caller whose terminal takes UTF-8: with --charset
// utf8 on a UTF-8 terminal it is, cell for cell, the CP437 screen on a CP437
// terminal; with --charset auto the door asks the terminal where the cursor
// went and chooses by its answer, on every line and behind a host that
// converts the door's bytes itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "e2e/harness.h"
#include "e2e/terminal.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using lines_expected::look_tidied;
using lines_expected::report_utf8;
using lines_expected::terminal_look;

enum class Speaks { cp437, utf8 };

// The caller's side of a run: what the door sends goes to the terminal, and
// what the terminal answers goes back (unless it is one that never answers).
class Caller {
 public:
  Caller(const Launch& launch, Speaks speaks, bool answers = true)
      : door_(launch), speaks_(speaks), answers_(answers) {}

  // Reads until the output holds `text`, passing it on as it comes.
  bool read_until(std::string_view text, Milliseconds timeout = 5s) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (door_.output().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      door_.read_for(10ms);
      pass_on();
    }
    return true;
  }
  void send(std::string_view keys) { door_.send(keys); }
  std::optional<Ending> wait() {
    std::optional<Ending> ending = door_.wait(10s);
    pass_on();
    return ending;
  }
  Door& door() { return door_; }
  Terminal& terminal() { return terminal_; }

  // The whole run as a caller makes it: yes, then a key in the first pass of
  // the spinner. `on_line` turns the door's CP437 texts into what the line
  // carries.
  void answer_and_see_the_screen(std::string (*on_line)(std::string_view)) {
    ASSERT_TRUE(read_until(on_line(question))) << printable(door_.output());
    send("y");
    ASSERT_TRUE(read_until(on_line(prompt + spinner_pass.substr(0, 11)), 10s))
        << printable(door_.output());
    send("x");
    std::optional<Ending> ending = wait();
    ASSERT_TRUE(ending && ending->exited && ending->status == 0);
    ASSERT_TRUE(door_.output().ends_with(colour_reset));
  }

 private:
  void pass_on() {
    std::string_view fresh = std::string_view(door_.output()).substr(fed_);
    fed_ = door_.output().size();
    if (speaks_ == Speaks::utf8)
      terminal_.feed_utf8(fresh);
    else
      terminal_.feed(fresh);
    std::string answers = terminal_.take_answers();
    if (answers_ && !answers.empty()) door_.send(answers);
  }

  Door door_;
  Speaks speaks_;
  bool answers_;
  Terminal terminal_;
  std::size_t fed_ = 0;
};

std::string as_cp437(std::string_view bytes) { return std::string(bytes); }
std::string as_utf8(std::string_view bytes) { return cp437_to_utf8(bytes); }

Launch with_charset(const char* charset, LineKind line = LineKind::pty) {
  Launch launch = sample_caller(line);
  launch.args = {"--charset", charset, "chain.txt"};
  return launch;
}

// The same cells but for the clock, which may be a second apart.
void expect_same_screen(const Terminal& found, const Terminal& expected) {
  for (int y = 1; y <= Terminal::rows; ++y)
    for (int x = 1; x <= Terminal::columns; ++x) {
      if (y == 2 && x >= 65 && x < 65 + 11) continue;
      Look want = expected.look(x, y), got = found.look(x, y);
      if (want == got) continue;
      ADD_FAILURE() << "row " << y << " col " << x << ": expected " << describe(want) << ", found "
                    << describe(got);
      return;
    }
}

// The sample caller's screen on a CP437 terminal, as the door draws it
// without the option.
class Utf8Screen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    reference_ = new Caller(sample_caller(), Speaks::cp437);
    reference_->answer_and_see_the_screen(as_cp437);
  }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }
  static const Terminal& cp437_screen() { return reference_->terminal(); }
  static const std::string& cp437_output() { return reference_->door().output(); }

  static Caller* reference_;
};
Caller* Utf8Screen::reference_ = nullptr;

TEST_F(Utf8Screen, Utf8OnAUtf8TerminalIsTheCp437ScreenCellForCell) {
  ASSERT_TRUE(cp437_output().ends_with(colour_reset)) << "no reference screen";
  Caller caller(with_charset("utf8"), Speaks::utf8);
  caller.answer_and_see_the_screen(as_utf8);
  expect_same_screen(caller.terminal(), cp437_screen());
  // Byte for byte: the CP437 output with each high byte in UTF-8.
  EXPECT_EQ(mask_clock(caller.door().output()), cp437_to_utf8(mask_clock(cp437_output())));
}

struct Terminal437OrUtf8 {
  const char* name;
  Speaks speaks;
  std::string (*on_line)(std::string_view);
};
void PrintTo(const Terminal437OrUtf8& terminal, std::ostream* out) { *out << terminal.name; }
const Terminal437OrUtf8 terminals[] = {
    {"utf8_terminal", Speaks::utf8, as_utf8},
    {"cp437_terminal", Speaks::cp437, as_cp437},
};

class AutoOnEveryLine : public Utf8Screen,
                        public ::testing::WithParamInterface<std::tuple<Line, Terminal437OrUtf8>> {
};

TEST_P(AutoOnEveryLine, ChoosesByTheReportAndShowsTheSameScreen) {
  const auto& [line, kind] = GetParam();
  Launch launch = with_charset("auto", line.kind);
  if (line.settings) launch.settings = line.settings();
  Caller caller(launch, kind.speaks);
  caller.answer_and_see_the_screen(kind.on_line);
  EXPECT_TRUE(
      caller.door().output().starts_with(terminal_look + look_tidied + kind.on_line(question)))
      << printable(caller.door().output().substr(0, 120));
  expect_same_screen(caller.terminal(), cp437_screen());
}

INSTANTIATE_TEST_SUITE_P(Lines, AutoOnEveryLine,
                         ::testing::Combine(::testing::ValuesIn(every_line),
                                            ::testing::ValuesIn(terminals)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST_F(Utf8Screen, AutoBehindAConvertingHostKeepsCp437) {
  // The relay turns every byte the door writes into UTF-8, as Synchronet and
  // ENiGMA do: the look's character comes out as three.
  Launch launch = with_charset("auto");
  launch.program = KORVANE_CP437RELAY;
  launch.args.insert(launch.args.begin(), KORVANE_BINARY);
  Caller caller(launch, Speaks::utf8);
  caller.answer_and_see_the_screen(as_utf8);
  EXPECT_TRUE(caller.door().output().starts_with(cp437_to_utf8(terminal_look + look_tidied) +
                                                 as_utf8(question)))
      << printable(caller.door().output().substr(0, 120));
  expect_same_screen(caller.terminal(), cp437_screen());
}

TEST(CharsetLook, ALineThatNeverAnswersGetsCp437AfterHalfASecond) {
  Caller caller(with_charset("auto"), Speaks::utf8, false);
  ASSERT_TRUE(caller.read_until(question, 3s)) << printable(caller.door().output());
  const std::string& output = caller.door().output();
  EXPECT_TRUE(output.starts_with(terminal_look + look_tidied + question)) << printable(output);
  const auto looked = caller.door().arrival_of(0);
  const auto asked = caller.door().arrival_of(output.find(question));
  EXPECT_GE(asked - looked, 480ms);
  EXPECT_LE(asked - looked, 900ms);  // the half second and a loaded machine's lag
}

TEST(CharsetLook, AReportSplitAcrossReadsIsStillTheReport) {
  Caller caller(with_charset("auto", LineKind::socket), Speaks::utf8, false);
  ASSERT_TRUE(caller.read_until(terminal_look));
  caller.send(report_utf8.substr(0, 4));  // ESC [ 1 ;
  std::this_thread::sleep_for(150ms);
  caller.send(report_utf8.substr(4));
  ASSERT_TRUE(caller.read_until(as_utf8(question))) << printable(caller.door().output());
  EXPECT_EQ(caller.door().output(), terminal_look + look_tidied + as_utf8(question));
}

TEST(CharsetLook, AReportAfterHalfASecondIsNoKeyAtTheQuestion) {
  Caller caller(with_charset("auto"), Speaks::utf8, false);
  ASSERT_TRUE(caller.read_until(question, 3s));
  caller.send(report_utf8);
  caller.door().read_for(300ms);
  EXPECT_EQ(caller.door().output(), terminal_look + look_tidied + question)
      << "the report answered the question";
  caller.send("n");
  std::optional<Ending> ending = caller.wait();
  ASSERT_TRUE(ending && ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_EQ(caller.door().output(), terminal_look + look_tidied + question + refusal);
}

// 39 keys and a y typed during the look, on a terminal that never answers:
// every one is kept, so the y answers and the screen comes.
TEST(CharsetLook, EveryKeyTypedDuringTheLookIsKept) {
  Caller caller(with_charset("auto", LineKind::socket), Speaks::utf8, false);
  ASSERT_TRUE(caller.read_until(terminal_look));
  caller.send(std::string(39, 'x') + "y");
  ASSERT_TRUE(caller.read_until(prompt, 10s)) << printable(caller.door().output());
  caller.send("k");
  std::optional<Ending> ending = caller.wait();
  ASSERT_TRUE(ending && ending->exited);
  EXPECT_EQ(ending->status, 0);
}

// A y typed ahead, and the terminal's report only after the look's half
// second: the report is no key at the spinner, and the screen stays.
TEST(CharsetLook, AReportAfterHalfASecondIsNoKeyAtTheSpinner) {
  Caller caller(with_charset("auto", LineKind::socket), Speaks::utf8, false);
  ASSERT_TRUE(caller.read_until(terminal_look));
  caller.send("y");
  ASSERT_TRUE(caller.read_until(prompt, 3s)) << printable(caller.door().output());
  caller.send(report_utf8);
  const std::string two_passes =
      prompt + spinner_pass + back_to_prompt + prompt + spinner_pass.substr(0, 11);
  EXPECT_TRUE(caller.read_until(two_passes, 10s)) << "the late report ended the screen";
  caller.send("k");
  std::optional<Ending> ending = caller.wait();
  ASSERT_TRUE(ending && ending->exited);
  EXPECT_EQ(ending->status, 0);
}

TEST(CharsetOption, AMalformedValueIsToldToTheSysopAndTheCallerSeesNothing) {
  SampleBbs bbs;
  for (bool log_apart : {true, false}) {
    Launch launch = bbs.launch();
    launch.args.insert(launch.args.begin(), {"--charset", "UTF-8"});
    if (log_apart) launch.sysop_log = bbs.dir() / "sysop.log";
    Door door(launch);
    std::optional<Ending> ending = door.wait();
    ASSERT_TRUE(ending && ending->exited);
    EXPECT_EQ(ending->status, 1);
    EXPECT_EQ(door.output(), "") << "log apart: " << log_apart;
  }
  EXPECT_EQ(read_file(bbs.dir() / "sysop.log"),
            "korvane: --charset needs cp437, utf8 or auto, not \"UTF-8\"\n");
}

class HangupDuringTheLook : public ::testing::TestWithParam<Line> {};

TEST_P(HangupDuringTheLook, EndsTheDoorAsAtTheQuestion) {
  Launch launch = with_charset("auto", GetParam().kind);
  if (GetParam().settings) launch.settings = GetParam().settings();
  Door door(launch);
  ASSERT_TRUE(door.read_until(terminal_look));
  door.hang_up();
  std::optional<Ending> ending = door.wait(2s);
  ASSERT_TRUE(ending) << "still running";
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_LE(ending->at - door.started(), 1500ms);
  EXPECT_EQ(door.output(), terminal_look);
}

INSTANTIATE_TEST_SUITE_P(Lines, HangupDuringTheLook, ::testing::ValuesIn(every_line),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::e2e
