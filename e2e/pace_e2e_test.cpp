// The pace of the spinning key prompt on a pty, as the caller sees it: a pass
// over "Slap Any Key" takes about 1.3 s, its bytes trickle down the line
// rather than arriving in bursts, and a key ends the door right after the
// pass it was pressed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The door at its key wait, with its first pass begun.
class SpinningPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(door_.read_until(question)) << printable(door_.output());
    door_.send("y");
    ASSERT_TRUE(door_.read_until(prompt + spinner_pass.substr(0, 11), 10s))
        << printable(door_.output());
    first_pass_ = door_.output().find(prompt) + prompt.size();
  }

  SampleBbs bbs_;
  Door door_{bbs_.launch()};
  std::size_t first_pass_ = 0;  // where the first pass begins in the output
};

TEST_F(SpinningPrompt, APassTakesAboutOnePointThreeSecondsAndTrickles) {
  const std::string two_passes = spinner_pass + back_to_prompt + prompt + spinner_pass;
  ASSERT_TRUE(door_.read_until(two_passes, 10s)) << printable(door_.output());
  const std::size_t second_pass =
      first_pass_ + spinner_pass.size() + back_to_prompt.size() + prompt.size();
  door_.send("x");
  ASSERT_TRUE(door_.wait(10s));

  // From one pass's start to the next: the pass's 1,296 ms of waits.
  double cycle = seconds(door_.arrival_of(second_pass) - door_.arrival_of(first_pass_));
  EXPECT_GT(cycle, 1.25);
  EXPECT_LT(cycle, 1.5);

  // The first pass's bytes: how many reads they took, the most one read
  // brought, and the time from the first to the last.
  const std::size_t end = first_pass_ + spinner_pass.size();
  int reads = 0;
  std::size_t most = 0;
  std::size_t before = first_pass_;
  for (const Arrival& arrival : door_.arrivals()) {
    if (arrival.size <= first_pass_ || before >= end) continue;
    std::size_t after = std::min(arrival.size, end);
    ++reads;
    most = std::max(most, after - before);
    before = after;
  }
  double spread = seconds(door_.arrival_of(end - 1) - door_.arrival_of(first_pass_));
  EXPECT_GE(reads, 24) << "the pass's " << spinner_pass.size() << " bytes came in " << reads
                       << " reads";
  EXPECT_LT(most, 100u) << "one read brought " << most << " bytes of the pass";
  EXPECT_GT(spread, 1.0) << "the pass's bytes came within " << spread << " s";
}

TEST_F(SpinningPrompt, AKeyDuringAPassEndsTheDoorRightAfterThatPass) {
  door_.read_for(400ms);  // well into the pass
  auto pressed = Clock::now();
  door_.send("x");
  std::optional<Ending> ending = door_.wait(10s);
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->exited);

  const std::string rest = door_.output().substr(first_pass_);
  const std::string expected = spinner_pass + back_to_prompt + colour_reset;
  ASSERT_TRUE(rest == expected) << "after the first pass began: "
                                << first_difference(rest, expected);
  const std::size_t last_of_pass = first_pass_ + spinner_pass.size() - 1;
  const std::size_t reset = first_pass_ + spinner_pass.size() + back_to_prompt.size();
  ASSERT_LT(pressed, door_.arrival_of(last_of_pass)) << "the key came after the pass had ended";
  double after_pass = seconds(door_.arrival_of(reset) - door_.arrival_of(last_of_pass));
  EXPECT_LT(after_pass, 0.15) << "the colour reset came " << after_pass
                              << " s after the pass's last byte";
}

}  // namespace
}  // namespace korvane::e2e
