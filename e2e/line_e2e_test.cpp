// The door on the caller's line: raw mode and its restore on a pty, also
// around a stop, keys as plain bytes, hangups, and output that goes out at
// once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes that a cooked terminal would act on, and that the question ignores.
const std::string ignored_keys =
    "\x03"      // Ctrl-C: interrupt, or the scrambled start key
    "\x04"      // Ctrl-D: end of file, or the scrambled interrupt key
    "\x1A"      // Ctrl-Z: suspend
    "\x1C"      // Ctrl-\: quit, or the scrambled stop key
    "\x13"      // Ctrl-S: stop output, or the scrambled discard key
    "\x0F"      // Ctrl-O: discard output, or the scrambled literal-next key
    "\x17"      // Ctrl-W: erase a word, or the scrambled end of file
    "\x7F"      // DEL: erase, or the scrambled kill-line key
    "\n"        // LF, which INLCR would turn into Enter
    "\xCE\xEE"  // N and n with bit 8 set, which ISTRIP would turn into a refusal
    ;

struct Settings {
  const char* name;
  termios (*make)();
};

void PrintTo(const Settings& settings, std::ostream* out) { *out << settings.name; }

const Settings cooked_settings[] = {
    {"default", default_pty_settings},
    {"scrambled", scrambled_pty_settings},
};

void expect_raw(const termios& t) {
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u) << describe(t);
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY | IMAXBEL), 0u)
      << describe(t);
  EXPECT_EQ(t.c_oflag & OPOST, 0u) << describe(t);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << describe(t);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

class DoorOnACookedPty : public ::testing::TestWithParam<Settings> {
 protected:
  DoorOnACookedPty() : cooked_(GetParam().make()) {}
  Launch launch() const {
    Launch launch = bbs_.launch();
    launch.settings = cooked_;
    return launch;
  }

  SampleBbs bbs_;
  termios cooked_;
};

TEST_P(DoorOnACookedPty, TakesRawModeForTheRunAndGivesTheSettingsBack) {
  Door door(launch());
  ASSERT_TRUE(door.read_until(question));
  expect_raw(door.settings());
  door.read_for(1s);  // waiting at the question
  EXPECT_EQ(door.output(), question);

  door.send("n");
  ASSERT_TRUE(door.read_until(question + refusal));
  auto shown = Clock::now();
  std::optional<Ending> ending = door.wait();
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_GE(Clock::now() - shown, 200ms);  // the last bytes had time to reach the caller
  EXPECT_LT(ending->cpu_seconds, waiting_door_cpu_seconds);  // no busy waiting
  EXPECT_EQ(door.output(), question + refusal);
  EXPECT_EQ(describe(door.settings()), describe(cooked_));
}

TEST_P(DoorOnACookedPty, IgnoresSignalKeysAndMappedBytesAtTheQuestion) {
  Door door(launch());
  ASSERT_TRUE(door.read_until(question));
  door.send(ignored_keys);
  door.read_for(300ms);
  EXPECT_TRUE(door.running());
  EXPECT_EQ(door.output(), question);  // nothing echoed

  door.send("N");
  std::optional<Ending> ending = door.wait();
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->status, 0);
  EXPECT_EQ(door.output(), question + refusal);
  EXPECT_EQ(describe(door.settings()), describe(cooked_));
}

TEST_P(DoorOnACookedPty, EnterAnswersYes) {
  Door door(launch());
  ASSERT_TRUE(door.read_until(question));
  door.send("\r");
  door.read_for(500ms);
  door.send("x");  // for the key wait at the end of the screen
  std::optional<Ending> ending = door.wait(10s);
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_EQ(door.output().substr(0, question.size()), question);
  EXPECT_GT(door.output().size(), question.size());
  EXPECT_EQ(describe(door.settings()), describe(cooked_));
}

TEST_P(DoorOnACookedPty, AHangupSignalEndsTheDoorWithinASecond) {
  Door door(launch());
  ASSERT_TRUE(door.read_until(question));
  door.signal(SIGHUP);
  auto sent = Clock::now();
  std::optional<Ending> ending = door.wait(3s);
  ASSERT_TRUE(ending);
  EXPECT_LT(Clock::now() - sent, 1s);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_EQ(door.output(), question);
  EXPECT_EQ(describe(door.settings()), describe(cooked_));
}

INSTANTIATE_TEST_SUITE_P(Settings, DoorOnACookedPty, ::testing::ValuesIn(cooked_settings),
                         [](const auto& info) { return std::string(info.param.name); });

class DoorEndedBySignal : public ::testing::TestWithParam<int> {};

TEST_P(DoorEndedBySignal, GivesTheSettingsBackAndEndsAsTheSignalWould) {
  SampleBbs bbs;
  Launch launch = bbs.launch();
  launch.settings = scrambled_pty_settings();
  Door door(launch);
  ASSERT_TRUE(door.read_until(question));
  door.signal(GetParam());
  std::optional<Ending> ending = door.wait();
  ASSERT_TRUE(ending);
  EXPECT_FALSE(ending->exited);
  EXPECT_EQ(ending->signal, GetParam());
  EXPECT_EQ(describe(door.settings()), describe(*launch.settings));
}

INSTANTIATE_TEST_SUITE_P(Signals, DoorEndedBySignal, ::testing::Values(SIGTERM, SIGINT, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(DoorOnAPty, EndsWithinASecondWhenTheLineIsClosed) {
  SampleBbs bbs;
  Door door(bbs.launch());
  ASSERT_TRUE(door.read_until(question));
  door.hang_up();
  auto closed = Clock::now();
  std::optional<Ending> ending = door.wait(3s);
  ASSERT_TRUE(ending);
  EXPECT_LT(Clock::now() - closed, 1s);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
}

TEST(DoorOnAPty, TheUsageScreenEndsWithinASecondWhenTheLineIsClosed) {
  SampleBbs bbs;
  Launch launch = bbs.launch();
  launch.args.clear();
  Door door(launch);
  door.read_for(300ms);
  door.hang_up();
  auto closed = Clock::now();
  std::optional<Ending> ending = door.wait(3s);
  ASSERT_TRUE(ending);
  EXPECT_LT(Clock::now() - closed, 1s);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 1);
}

class DoorOnAStream : public ::testing::TestWithParam<LineKind> {};

TEST_P(DoorOnAStream, AsksAtOnceAndEndsWhenTheCallerLeaves) {
  SampleBbs bbs;
  Door door(bbs.launch(GetParam()));
  ASSERT_TRUE(door.read_until(question));
  door.read_for(200ms);
  EXPECT_EQ(door.output(), question);
  door.hang_up();
  auto closed = Clock::now();
  std::optional<Ending> ending = door.wait(3s);
  ASSERT_TRUE(ending);
  EXPECT_LT(Clock::now() - closed, 1s);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_LT(ending->cpu_seconds, waiting_door_cpu_seconds);
}

INSTANTIATE_TEST_SUITE_P(Lines, DoorOnAStream, ::testing::Values(LineKind::pipes, LineKind::socket),
                         [](const auto& info) { return name_of(info.param); });

// Run as a job by a shell with job control, the door gives the terminal its
// settings back when it is stopped, as a full-screen program does, and takes
// raw mode again when it goes on; SIGSTOP cannot be caught, but the shell may
// set the terminal for itself while the door stands still, so SIGCONT takes
// raw mode again all the same.
struct Stop {
  const char* name;
  int signal_number;
  bool settings_given_back;  // while the door is stopped
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

const Stop stops[] = {{"SIGTSTP", SIGTSTP, true}, {"SIGSTOP", SIGSTOP, false}};

bool eventually(const std::function<bool()>& holds) {
  for (auto deadline = Clock::now() + 2s; Clock::now() < deadline; usleep(5000))
    if (holds()) return true;
  return false;
}

class DoorAsAJob : public ::testing::TestWithParam<Stop> {};

TEST_P(DoorAsAJob, GivesTheTerminalBackWhileStoppedAndTakesItAgainToGoOn) {
  if (KORVANE_DOOR_EMULATED)
    GTEST_SKIP() << "qemu-user's own stop and start come between the door and its job control";
  SampleBbs bbs;
  Launch launch = bbs.launch();
  launch.settings = default_pty_settings();
  launch.job_control = true;
  Door door(launch);
  ASSERT_TRUE(door.read_until(question));
  door.send("y");
  ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 30), 10s));

  door.signal(GetParam().signal_number);
  ASSERT_TRUE(eventually([&] { return door.stopped(); }));
  if (GetParam().settings_given_back) {
    EXPECT_EQ(describe(door.settings()), describe(*launch.settings));
  } else {
    expect_raw(door.settings());
    door.set_settings(*launch.settings);  // as the shell takes the terminal back
  }
  door.read_for(100ms);
  const std::size_t written_before_going_on = door.output().size();
  door.read_for(200ms);
  EXPECT_EQ(door.output().size(), written_before_going_on) << "written while stopped";

  door.signal(SIGCONT);
  EXPECT_TRUE(eventually([&] {
    door.read_waiting();
    return door.output().find(prompt, written_before_going_on) != std::string::npos;
  })) << "the prompt spins on";
  expect_raw(door.settings());
  door.send("x");
  std::optional<Ending> ending = door.wait();
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->exited) << "ended by signal " << ending->signal;
  EXPECT_EQ(ending->status, 0);
  EXPECT_EQ(describe(door.settings()), describe(*launch.settings));
}

INSTANTIATE_TEST_SUITE_P(Stops, DoorAsAJob, ::testing::ValuesIn(stops),
                         [](const auto& info) { return std::string(info.param.name); });

// Alone in its session, as a BBS starts it, the door has no shell to start it
// again: the kernel drops the stop, and the door goes on in raw mode.
TEST(DoorOnAPty, AStopThatNoShellCouldUndoLeavesTheDoorGoingInRawMode) {
  SampleBbs bbs;
  Launch launch = bbs.launch();
  launch.settings = default_pty_settings();
  Door door(launch);
  ASSERT_TRUE(door.read_until(question));
  door.send("y");
  ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 30), 10s));
  const std::size_t written_before_the_stop = door.output().size();
  door.signal(SIGTSTP);
  EXPECT_TRUE(eventually([&] {
    door.read_waiting();
    return door.output().find(prompt, written_before_the_stop) != std::string::npos;
  })) << "the prompt spins on";
  EXPECT_FALSE(door.stopped());
  expect_raw(door.settings());
  door.send("x");
  std::optional<Ending> ending = door.wait();
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->status, 0);
  EXPECT_EQ(describe(door.settings()), describe(*launch.settings));
}

}  // namespace
}  // namespace korvane::e2e
