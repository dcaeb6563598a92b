// A caller whose side stops reading (a dead link without a reset, a relay
// that stops draining the door's output), on pipes and sockets that hold
// about 4 KiB and on a pty filled by a large template: the door's writes stall, and still the
// caller's end is seen within a step, and a line that takes nothing for the idle limit is a caller
// gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// How the caller goes after it has stopped reading.
enum class Goes { input_ended, sighup, line_closed, idle_limit };

struct Stall {
  const char* name;
  LineKind line;
  Goes goes;
  bool during_template;       // stops reading before the answer: the stall comes in the template
  bool non_blocking = false;  // the output handed over non-blocking
};

void PrintTo(const Stall& stall, std::ostream* out) { *out << stall.name; }

// A pty holds far more than 4 KiB: a template near the largest the door
// takes fills it. The pty is not the door's controlling terminal, so that
// its hangup sends no SIGHUP: the line's own end has to be seen.
const std::string kBigTemplate = [] {
  std::string art;
  while (art.size() < 60'000) art += std::string(79, '#') + "\n";
  return art;
}();

const Stall stalls[] = {
    {"PipesInputEnded", LineKind::pipes, Goes::input_ended, false},
    {"PipesSighup", LineKind::pipes, Goes::sighup, false},
    {"PipesIdleLimit", LineKind::pipes, Goes::idle_limit, false},
    {"PipesInputEndedInTheTemplate", LineKind::pipes, Goes::input_ended, true},
    {"NonBlockingPipesInputEnded", LineKind::pipes, Goes::input_ended, false, true},
    {"NonBlockingPipesIdleLimit", LineKind::pipes, Goes::idle_limit, false, true},
    {"SocketInputEnded", LineKind::socket, Goes::input_ended, false},
    {"SocketSighup", LineKind::socket, Goes::sighup, false},
    {"SocketIdleLimit", LineKind::socket, Goes::idle_limit, false},
    {"SocketSighupInTheTemplate", LineKind::socket, Goes::sighup, true},
    {"PtyHungUpInTheTemplate", LineKind::pty, Goes::line_closed, true},
    {"PtyIdleLimitInTheTemplate", LineKind::pty, Goes::idle_limit, true},
};

class StalledLine : public ::testing::TestWithParam<Stall> {};

TEST_P(StalledLine, TheCallersEndIsSeenAllTheSame) {
  const Stall& stall = GetParam();
  SampleBbs bbs;
  Launch launch = bbs.launch(stall.line);
  launch.small_line_buffer = true;
  launch.non_blocking_output = stall.non_blocking;
  if (stall.line == LineKind::pty) {
    bbs.write("KORV.IDX", kBigTemplate);
    launch.controlling_terminal = false;
  }
  const bool idle = stall.goes == Goes::idle_limit;
  if (idle) launch.args.insert(launch.args.begin(), {"--idle", "2"});
  Door door(launch);
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  if (stall.during_template) {
    door.stop_reading();
    door.send("y");
  } else {
    door.send("y");
    ASSERT_TRUE(door.read_until(prompt)) << printable(door.output());
    door.stop_reading();
  }
  const Clock::time_point stopped = Clock::now();
  // The line is full well before this: a pass writes more than it holds.
  door.read_for(idle ? 1500ms : 3s);
  ASSERT_TRUE(door.running());

  const Clock::time_point went = Clock::now();
  if (stall.goes == Goes::input_ended) door.end_input();
  if (stall.goes == Goes::sighup) door.signal(SIGHUP);
  if (stall.goes == Goes::line_closed) door.hang_up();
  std::optional<Ending> ending = door.wait(10s);
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  if (stall.goes == Goes::idle_limit) {
    // The line has taken nothing since soon after the reads stopped.
    EXPECT_GT(seconds(ending->at - stopped), 2.0);
    EXPECT_LT(seconds(ending->at - stopped), 4.5);
  } else {
    EXPECT_LT(seconds(ending->at - went), 0.1) << "an 18 ms step, and the harness's own";
  }
  EXPECT_LT(ending->cpu_seconds, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Lines, StalledLine, ::testing::ValuesIn(stalls),
                         [](const ::testing::TestParamInfo<Stall>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvane::e2e
