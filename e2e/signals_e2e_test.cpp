// Signals from the host: every one whose default action ends the process
// gives the terminal its settings back first and then ends the door as that
// signal would; one the door was started with ignored stays ignored; and a
// storm of starts (SIGCONT) changes neither the spinner's frames nor its bytes.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <thread>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

struct Fatal {
  const char* name;
  int number;
};

const Fatal fatal_signals[] = {
    {"ALRM", SIGALRM}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2},     {"XCPU", SIGXCPU},
    {"XFSZ", SIGXFSZ}, {"PROF", SIGPROF}, {"VTALRM", SIGVTALRM}, {"PWR", SIGPWR},
    {"SYS", SIGSYS},   {"TERM", SIGTERM}, {"INT", SIGINT},       {"QUIT", SIGQUIT},
    {"ABRT", SIGABRT}, {"SEGV", SIGSEGV}, {"IO", SIGIO},         {"STKFLT", SIGSTKFLT},
    {"RTMIN", 0},  // SIGRTMIN, which is no constant
};

enum class Where { question, spinner };

using Case = std::tuple<Fatal, Where>;

void PrintTo(const Fatal& fatal, std::ostream* out) { *out << fatal.name; }
void PrintTo(Where where, std::ostream* out) {
  *out << (where == Where::question ? "question" : "spinner");
}

class FatalSignal : public ::testing::TestWithParam<Case> {};

// The door at its question, or spinning after a yes, on a pty handed over
// with cooked settings of a real host's.
void bring_to(Door& door, Where where) {
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  if (where == Where::question) return;
  door.send("y");
  ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 11))) << printable(door.output());
}

TEST_P(FatalSignal, RestoresTheTerminalThenEndsAsTheSignalWould) {
  const auto& [fatal, where] = GetParam();
  if (fatal.number == 0 && KORVANE_DOOR_EMULATED)
    GTEST_SKIP() << "qemu-user keeps the real-time signals for itself";
  const int number = fatal.number != 0 ? fatal.number : SIGRTMIN;
  SampleBbs bbs;
  Launch launch = bbs.launch();
  launch.settings = scrambled_pty_settings();
  Door door(launch);
  bring_to(door, where);
  door.signal(number);
  std::optional<Ending> ending = door.wait(5s);
  ASSERT_TRUE(ending);
  EXPECT_FALSE(ending->exited);
  EXPECT_EQ(ending->signal, number);
  EXPECT_EQ(describe(door.settings()), describe(*launch.settings));
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Combine(::testing::ValuesIn(fatal_signals),
                                            ::testing::Values(Where::question, Where::spinner)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Where::question ? "_AtTheQuestion"
                                                                              : "_AtTheSpinner");
                         });

// Some boards start their doors with SIGINT, SIGQUIT and SIGPIPE ignored.
TEST(IgnoredSignals, StayIgnored) {
  SampleBbs bbs;
  Launch launch = bbs.launch();
  launch.ignored_signals = {SIGINT, SIGQUIT, SIGUSR1};
  Door door(launch);
  bring_to(door, Where::spinner);
  for (int number : launch.ignored_signals) door.signal(number);
  door.read_for(300ms);
  ASSERT_TRUE(door.running());
  door.send("x");
  std::optional<Ending> ending = door.wait(5s);
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_TRUE(door.output().ends_with(back_to_prompt + colour_reset));
}

// The spinner's bytes in `period` from now, while `storm` runs beside.
std::size_t spinner_bytes(Door& door, Milliseconds period) {
  const std::size_t before = door.output().size();
  door.read_for(period);
  return door.output().size() - before;
}

TEST(SignalStorm, LeavesTheSpinnersPaceAlone) {
  SampleBbs bbs;
  Door door(bbs.launch());
  bring_to(door, Where::spinner);
  std::atomic<bool> storming{true};
  std::atomic<long> sent{0};
  std::thread storm([&] {
    while (storming) {
      door.signal(SIGCONT);
      ++sent;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  const std::size_t bytes = spinner_bytes(door, 10s);
  storming = false;
  storm.join();
  ASSERT_TRUE(door.running());
  door.send("x");
  ASSERT_TRUE(door.wait(5s));

  // 10 s of passes of 1,296 ms of waits each, a few ms over: 7.6 to 7.7
  // passes. A few frames either way, and no more.
  const double pass = static_cast<double>((prompt + spinner_pass + back_to_prompt).size());
  const double passes = static_cast<double>(bytes) / pass;
  EXPECT_GT(sent, 5000) << "the storm was too weak to tell";
  EXPECT_GT(passes, 7.3) << bytes << " bytes";
  EXPECT_LT(passes, 7.9) << bytes << " bytes";
}

}  // namespace
}  // namespace korvane::e2e
