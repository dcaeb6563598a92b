#include "door/usage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/usage_expected.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

namespace expected = usage_expected;

// Everything the door did, as the bytes written with a mark at each pause.
// Any other call shows up by name, since the screen may make none.
std::string transcript(const FakePlatform& fake) {
  std::string out;
  for (const Call& call : fake.calls) {
    if (call.kind == Call::Kind::write)
      out += call.text;
    else if (call.kind == Call::Kind::pause_seconds)
      out += expected::pause_mark(static_cast<std::uint16_t>(call.value));
    else
      out += "[call " + std::to_string(static_cast<int>(call.kind)) + "]";
  }
  return out;
}

class UsageScreen : public testing::Test {
 protected:
  void SetUp() override { show_usage(fake_); }
  FakePlatform fake_;
};

TEST_F(UsageScreen, WritesEveryLineWithItsPausesAndNothingElse) {
  EXPECT_EQ(expected::mark_build_line(transcript(fake_)), expected::screen(true));
  EXPECT_EQ(fake_.clock_ms, 12000u);
  EXPECT_FALSE(fake_.status.has_value());
}

TEST_F(UsageScreen, IsPlainTextWithTwoBellsAndDosLineEnds) {
  const std::string& out = fake_.output;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 2);
  EXPECT_NE(out.find("\n\a\aFdisk Error:"), std::string::npos);
  EXPECT_EQ(out.find('\x1B'), std::string::npos);
  for (std::size_t i = out.find('\n'); i != std::string::npos; i = out.find('\n', i + 1))
    ASSERT_TRUE(i > 0 && out[i - 1] == '\r') << "bare line feed at byte " << i;
}

}  // namespace
}  // namespace korvane
