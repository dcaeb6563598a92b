#include "pacing/spin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

constexpr std::string_view bright_blue_on_black = "\x1B[1;34;40m";
constexpr std::string_view back_one = "\x1B[1D";
constexpr std::int16_t no_multitasker = 0;

// What one character of a pass looks like on the line.
std::string spun(char character) {
  std::string cell;
  for (char frame : {'/', '-', '\\', '|'}) cell += frame + std::string(back_one);
  return cell + character;
}

// The delays and writes in the order they were made: "18ms" or the bytes.
std::vector<std::string> timeline(const FakePlatform& fake) {
  std::vector<std::string> steps;
  for (const Call& call : fake.calls) {
    if (call.kind == Call::Kind::delay_ms) steps.push_back(std::to_string(call.value) + "ms");
    if (call.kind == Call::Kind::write) steps.push_back(call.text);
  }
  return steps;
}

TEST(Spin, OneCharacterWaitsBeforeEachFrameAndAroundTheCharacter) {
  FakePlatform fake;
  EXPECT_TRUE(spin(fake, no_multitasker, "S"));
  const std::string lt1(back_one);
  EXPECT_EQ(timeline(fake), (std::vector<std::string>{
                                std::string(bright_blue_on_black),
                                "18ms",
                                "/",
                                lt1,
                                "18ms",
                                "-",
                                lt1,
                                "18ms",
                                "\\",
                                lt1,
                                "18ms",
                                "|",
                                lt1,
                                "18ms",
                                "S",
                                "18ms",
                            }));
  EXPECT_EQ(fake.output, std::string(bright_blue_on_black) + spun('S'));
}

TEST(Spin, OnePassOverThePrompt) {
  FakePlatform fake;
  EXPECT_TRUE(spin(fake, no_multitasker, "Slap Any Key"));

  std::string expected(bright_blue_on_black);
  for (char c : std::string_view("Slap Any Key")) expected += spun(c);
  EXPECT_EQ(fake.output, expected);
  EXPECT_EQ(fake.output.size(), 262u);

  auto delays = fake.calls_of(Call::Kind::delay_ms);
  EXPECT_EQ(delays.size(), 72u);
  for (const Call& delay : delays) EXPECT_EQ(delay.value, 18);
  EXPECT_EQ(fake.clock_ms, 1296u);
}

TEST(Spin, GivesUpTheTimeSliceBeforeEachCharacter) {
  FakePlatform fake;
  constexpr std::int16_t os2 = 4;  // each release is one INT 2Fh AX=1680h
  EXPECT_TRUE(spin(fake, os2, "Key"));
  // Between two releases come the six waits of one character, never more.
  std::vector<std::string> marks;
  for (const Call& call : fake.calls) {
    if (call.kind == Call::Kind::int2f) marks.push_back("release");
    if (call.kind == Call::Kind::delay_ms && (marks.empty() || marks.back() == "release"))
      marks.push_back("waits");
  }
  EXPECT_EQ(marks,
            (std::vector<std::string>{"release", "waits", "release", "waits", "release", "waits"}));
  EXPECT_EQ(fake.calls_of(Call::Kind::delay_ms).size(), 18u);
}

TEST(Spin, EmptyTextWritesOnlyTheColour) {
  FakePlatform fake;
  EXPECT_TRUE(spin(fake, no_multitasker, ""));
  EXPECT_EQ(fake.output, bright_blue_on_black);
  EXPECT_TRUE(fake.calls_of(Call::Kind::delay_ms).empty());
}

TEST(Spin, StopsAtATerminatingZero) {
  FakePlatform fake;
  EXPECT_TRUE(spin(fake, no_multitasker, std::string_view("Ok\0junk", 7)));
  EXPECT_EQ(fake.output, std::string(bright_blue_on_black) + spun('O') + spun('k'));
}

TEST(Spin, StopsAsSoonAsTheCallerIsGone) {
  // Drop the line after every possible number of bytes of one pass.
  for (std::size_t accepted = 0; accepted < 262; ++accepted) {
    FakePlatform fake;
    fake.writes_fail_after = accepted;
    EXPECT_FALSE(spin(fake, no_multitasker, "Slap Any Key")) << accepted;

    // Find the write that was refused; a cursor move's refusal shows at the
    // next write at the latest, with at most the one wait before it.
    std::size_t sent = 0, writes_after = 0, delays_after = 0;
    bool refused = false;
    for (const Call& call : fake.calls) {
      if (refused) {
        writes_after += call.kind == Call::Kind::write;
        delays_after += call.kind == Call::Kind::delay_ms;
      } else if (call.kind == Call::Kind::write) {
        sent += call.text.size();
        refused = sent > accepted;
      }
    }
    EXPECT_TRUE(refused) << accepted;
    EXPECT_LE(writes_after, 1u) << accepted;
    EXPECT_LE(delays_after, 1u) << accepted;
  }
}

}  // namespace
}  // namespace korvane
