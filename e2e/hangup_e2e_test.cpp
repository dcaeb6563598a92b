// A caller who hangs up while the prompt spins, or on a pty that is not the
// door's controlling terminal: whatever way the host shows it, the door is
// gone within a second, has used next to no processor time, and gives the
// terminal its settings back. A caller whose input alone ends, and a door
// started without its line.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <tuple>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

enum class Hangup {
  line_closed,       // the host closes its end of the line
  hup_then_escalate  // SIGHUP; SIGTERM 5 s later; then SIGKILL, as one host does
};

enum class Moment { question, spinner, usage_screen };

struct Case {
  const char* name;
  LineKind line;
  bool controlling_terminal;
  Hangup hangup;
  Moment moment;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case cases[] = {
    {"PtyClosedDuringTheSpinner", LineKind::pty, true, Hangup::line_closed, Moment::spinner},
    {"PtyNotControllingClosedAtTheQuestion", LineKind::pty, false, Hangup::line_closed,
     Moment::question},
    {"PtyNotControllingClosedDuringTheSpinner", LineKind::pty, false, Hangup::line_closed,
     Moment::spinner},
    {"SighupDuringTheSpinner", LineKind::pty, true, Hangup::hup_then_escalate, Moment::spinner},
    {"SocketClosedDuringTheSpinner", LineKind::socket, false, Hangup::line_closed, Moment::spinner},
    {"PipesClosedDuringTheSpinner", LineKind::pipes, false, Hangup::line_closed, Moment::spinner},
};

// Ends the door as a host that escalates: SIGHUP, SIGTERM 5 s later, and
// SIGKILL 5 s after that.
std::optional<Ending> escalate(Door& door) {
  door.signal(SIGHUP);
  if (std::optional<Ending> ending = door.wait(5s)) return ending;
  door.signal(SIGTERM);
  if (std::optional<Ending> ending = door.wait(5s)) return ending;
  door.signal(SIGKILL);
  return door.wait(5s);
}

class Hangups : public ::testing::TestWithParam<Case> {};

TEST_P(Hangups, TheDoorIsGoneWithinASecond) {
  const Case& c = GetParam();
  SampleBbs bbs;
  Launch launch = bbs.launch(c.line);
  launch.controlling_terminal = c.controlling_terminal;
  if (c.line == LineKind::pty) launch.settings = scrambled_pty_settings();
  Door door(launch);
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  if (c.moment == Moment::spinner) {
    door.send("y");
    ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 30), 10s))
        << printable(door.output());
  }

  auto hung_up = Clock::now();
  std::optional<Ending> ending;
  if (c.hangup == Hangup::line_closed) {
    door.hang_up();
    ending = door.wait(5s);
  } else {
    ending = escalate(door);
  }
  auto gone = Clock::now();
  ASSERT_TRUE(ending) << "the door runs on after the hangup";
  EXPECT_LT(gone - hung_up, 1s) << "the door took "
                                << std::chrono::duration_cast<Milliseconds>(gone - hung_up).count()
                                << " ms to go";
  EXPECT_TRUE(ending->exited) << "ended by signal " << ending->signal;
  EXPECT_EQ(ending->status, 0);
  EXPECT_LT(ending->cpu_seconds, waiting_door_cpu_seconds)
      << "busy while the caller was there or after";
  // A pty whose host end is closed has no settings left to read; on one that
  // is still open the door must have given them back.
  if (c.line == LineKind::pty && c.hangup != Hangup::line_closed) {
    EXPECT_EQ(describe(door.settings()), describe(*launch.settings));
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, Hangups, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller's input ends and nothing else (a pty's master closed with no
// SIGHUP, the pipe to the door closed, the socket shut down for writing) at
// the question, while the prompt spins or in a pause of the usage screen: the
// door notices within a step, not at its next key test, and is gone within a
// tenth of a second, plus the quarter second it may give its last bytes once
// it has written. Bytes the caller sent just before that, which the door has
// not read (the LF of an Enter that answered the question, keys typed during
// the usage screen), change nothing.
constexpr auto gone_within = 100ms + 250ms;

// Sent just before the input ends, during the spinner or the usage screen.
struct Unread {
  const char* name;
  std::string_view bytes;
};

void PrintTo(const Unread& unread, std::ostream* out) {
  *out << (unread.bytes.empty() ? "nothing unread" : unread.name);
}

const Unread nothing_unread{"", ""};
const Unread enter_lf_unread{"EnterLfUnread", "\n"};
const Unread keys_unread{"KeysUnread", "yes"};

class InputEnds : public ::testing::TestWithParam<std::tuple<LineKind, Moment, Unread>> {};

TEST_P(InputEnds, TheDoorIsGoneWithinATenthOfASecondAndTheGrace) {
  const auto [line, moment, unread] = GetParam();
  SampleBbs bbs;
  Launch launch = bbs.launch(line);
  launch.controlling_terminal = false;
  if (moment == Moment::usage_screen) launch.args.clear();
  Door door(launch);
  if (moment == Moment::usage_screen)
    door.read_for(300ms);  // into the first pause
  else
    ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  if (moment == Moment::spinner) {
    door.send("\r");
    ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 30), 10s))
        << printable(door.output());
  }
  if (!unread.bytes.empty()) {
    door.send(unread.bytes);
    door.read_for(20ms);
  }

  const auto ended = Clock::now();
  door.end_input();
  std::optional<Ending> ending = door.wait(5s);
  const auto gone = Clock::now() - ended;
  ASSERT_TRUE(ending) << "the door runs on after its input has ended";
  EXPECT_LT(gone, gone_within) << "the door took "
                               << std::chrono::duration_cast<Milliseconds>(gone).count()
                               << " ms to go";
  EXPECT_TRUE(ending->exited) << "ended by signal " << ending->signal;
  EXPECT_EQ(ending->status, moment == Moment::usage_screen ? 1 : 0);
  EXPECT_LT(ending->cpu_seconds, waiting_door_cpu_seconds);
}

std::string name_of(Moment moment) {
  switch (moment) {
    case Moment::question:
      return "AtTheQuestion";
    case Moment::spinner:
      return "DuringTheSpinner";
    case Moment::usage_screen:
      return "DuringTheUsageScreen";
  }
  return "?";
}

void PrintTo(Moment moment, std::ostream* out) { *out << name_of(moment); }

std::string input_end_name(const ::testing::TestParamInfo<InputEnds::ParamType>& info) {
  return name_of(std::get<0>(info.param)) + name_of(std::get<1>(info.param)) +
         std::get<2>(info.param).name;
}

const auto all_lines = ::testing::Values(LineKind::pty, LineKind::pipes, LineKind::socket);

INSTANTIATE_TEST_SUITE_P(Lines, InputEnds,
                         ::testing::Combine(all_lines,
                                            ::testing::Values(Moment::question, Moment::spinner,
                                                              Moment::usage_screen),
                                            ::testing::Values(nothing_unread)),
                         input_end_name);

INSTANTIATE_TEST_SUITE_P(BytesUnread, InputEnds,
                         ::testing::Combine(all_lines, ::testing::Values(Moment::spinner),
                                            ::testing::Values(enter_lf_unread)),
                         input_end_name);

INSTANTIATE_TEST_SUITE_P(KeysUnread, InputEnds,
                         ::testing::Combine(all_lines, ::testing::Values(Moment::usage_screen),
                                            ::testing::Values(keys_unread)),
                         input_end_name);

// A door started with a standard descriptor closed: without its input or its
// output it has no caller, and ends at once with status 0, writing nothing
// anywhere; without standard error it runs as usual.
struct Closed {
  const char* name;
  int fd;
  bool runs;
};

void PrintTo(const Closed& c, std::ostream* out) { *out << c.name; }

const Closed closed_descriptors[] = {
    {"Stdin", 0, false},
    {"Stdout", 1, false},
    {"Stderr", 2, true},
};

class StartedWithADescriptorClosed : public ::testing::TestWithParam<Closed> {};

TEST_P(StartedWithADescriptorClosed, EndsAtOnceWithoutItsLineOrRunsWithoutStandardError) {
  SampleBbs bbs;
  Launch launch = bbs.launch();
  launch.closed = {GetParam().fd};
  Door door(launch);
  if (GetParam().runs) {
    ASSERT_TRUE(door.read_until(question)) << printable(door.output());
    door.send("n");
  }
  std::optional<Ending> ending = door.wait(1s);
  ASSERT_TRUE(ending) << "the door runs on; it wrote " << printable(door.output());
  EXPECT_TRUE(ending->exited) << "ended by signal " << ending->signal;
  EXPECT_EQ(ending->status, 0);
  EXPECT_LT(ending->cpu_seconds, waiting_door_cpu_seconds);
  EXPECT_EQ(door.output(), GetParam().runs ? question + refusal : "");
}

INSTANTIATE_TEST_SUITE_P(Descriptors, StartedWithADescriptorClosed,
                         ::testing::ValuesIn(closed_descriptors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::e2e
