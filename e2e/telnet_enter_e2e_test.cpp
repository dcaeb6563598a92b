// Enter as telnet clients send it: CR LF or CR NUL. The CR answers yes; the
// byte after it is the rest of the Enter, not a key, so the screen stays up
// with its spinner until the caller presses one.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using namespace std::string_literals;

struct Enter {
  const char* name;
  std::string second_byte;
  Milliseconds after;  // how long after the CR the second byte is sent
};

const Enter enters[] = {
    {"CrLfTogether", "\n", 0ms},
    {"CrNulTogether", "\0"s, 0ms},
    {"CrThenLfLater", "\n", 50ms},
    {"CrThenNulLater", "\0"s, 50ms},
};
void PrintTo(const Enter& enter, std::ostream* out) { *out << enter.name; }

using Case = std::tuple<Line, Enter>;

class TelnetEnter : public ::testing::TestWithParam<Case> {};

TEST_P(TelnetEnter, ShowsTheScreenAndSpinsUntilTheNextKey) {
  const auto& [line, enter] = GetParam();
  Launch launch = sample_caller(line.kind);
  if (line.settings) launch.settings = line.settings();
  Door door(launch);
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());

  if (enter.after == 0ms) {
    door.send("\r" + enter.second_byte);
  } else {
    door.send("\r");
    std::this_thread::sleep_for(enter.after);
    door.send(enter.second_byte);
  }
  const std::string two_passes =
      prompt + spinner_pass + back_to_prompt + prompt + spinner_pass.substr(0, 11);
  ASSERT_TRUE(door.read_until(two_passes, 10s)) << printable(door.output());
  EXPECT_TRUE(mask_clock(door.output()).starts_with(question + sample_screen() + prompt))
      << first_difference(mask_clock(door.output()), question + sample_screen() + prompt);
  EXPECT_TRUE(door.running());

  door.send("x");
  std::optional<Ending> ending = door.wait(5s);
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_TRUE(door.output().ends_with(back_to_prompt + colour_reset)) << printable(door.output());
}

INSTANTIATE_TEST_SUITE_P(Lines, TelnetEnter,
                         ::testing::Combine(::testing::ValuesIn(every_line),
                                            ::testing::ValuesIn(enters)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace korvane::e2e
