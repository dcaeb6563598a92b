// A whole run for the sample caller, on every kind of line a host hands the
// door: the bytes that reach the caller are exactly the same on each, from
// the question to the colour reset, whatever settings the pty came with.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

// When the caller presses the key that ends the screen.
enum class Moment { during_the_first_pass, typed_ahead_with_the_answer };

std::string name_of(Moment moment) {
  return moment == Moment::during_the_first_pass ? "KeyDuringTheFirstPass" : "KeyTypedAhead";
}

void PrintTo(Moment moment, std::ostream* out) { *out << name_of(moment); }

using Case = std::tuple<Line, Moment>;

class WholeRun : public ::testing::TestWithParam<Case> {};

TEST_P(WholeRun, SendsTheCallerExactlyTheScreen) {
  const auto& [line, moment] = GetParam();
  Launch launch = sample_caller(line.kind);
  if (line.settings) launch.settings = line.settings();
  Door door(launch);
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());

  std::string expected = question + sample_screen();
  if (moment == Moment::typed_ahead_with_the_answer) {
    door.send("yx");  // the key is waiting before the prompt: none is drawn
  } else {
    door.send("y");
    ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 11), 10s))
        << printable(door.output());
    door.send("x");  // the pass runs to its end, then the door ends
    expected += prompt + spinner_pass + back_to_prompt;
  }
  expected += colour_reset;

  std::optional<Ending> ending = door.wait(10s);
  ASSERT_TRUE(ending) << "the door runs on after the key";
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  std::string found = mask_clock(door.output());
  EXPECT_TRUE(found == expected) << first_difference(found, expected);
  if (launch.settings) {
    EXPECT_EQ(describe(door.settings()), describe(*launch.settings));
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, WholeRun,
                         ::testing::Combine(::testing::ValuesIn(every_line),
                                            ::testing::Values(Moment::during_the_first_pass,
                                                              Moment::typed_ahead_with_the_answer)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  name_of(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace korvane::e2e
