#include "ansi/output.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

constexpr std::string_view cursor_to_row2_col24 = "\x1B[2;24H";
constexpr std::string_view cursor_to_row10_col70 = "\x1B[10;70H";
constexpr std::string_view cursor_to_origin_zero = "\x1B[0;0H";
constexpr std::string_view cursor_to_most_negative = "\x1B[-32768;-32768H";
constexpr std::string_view cursor_left_12 = "\x1B[12D";
constexpr std::string_view cursor_left_1 = "\x1B[1D";
constexpr std::string_view cursor_left_most_negative = "\x1B[-32768D";
constexpr std::string_view erase_display = "\x1B[2J";

TEST(ScreenOperations, WriteTheirSequencesExactly) {
  struct Case {
    void (*draw)(Platform&);
    std::string_view expected;
  } cases[] = {
      {[](Platform& p) { cursor_to(p, 24, 2); }, cursor_to_row2_col24},
      {[](Platform& p) { cursor_to(p, 70, 10); }, cursor_to_row10_col70},
      {[](Platform& p) { cursor_to(p, 0, 0); }, cursor_to_origin_zero},
      {[](Platform& p) { cursor_to(p, -32768, -32768); }, cursor_to_most_negative},
      {[](Platform& p) { cursor_left(p, 12); }, cursor_left_12},
      {[](Platform& p) { cursor_left(p, 1); }, cursor_left_1},
      {[](Platform& p) { cursor_left(p, -32768); }, cursor_left_most_negative},
      {[](Platform& p) { clear(p); }, erase_display},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    c.draw(fake);
    EXPECT_EQ(fake.output, c.expected);
    EXPECT_EQ(fake.calls_of(Call::Kind::write).size(), 1u) << c.expected.substr(1);
  }
}

TEST(Put, SendsEachLineFeedAsCarriageReturnLineFeed) {
  FakePlatform fake;
  EXPECT_TRUE(put(fake, "\nError:  x\n"));
  EXPECT_EQ(fake.output, "\r\nError:  x\r\n");
}

TEST(Put, LeavesCarriageReturnsAndOtherBytesAlone) {
  FakePlatform fake;
  const std::uint8_t bytes[] = {'a', '\r', '\n', 0x00, 0x1A, 0xFF, '\r'};
  EXPECT_TRUE(put(fake, std::span<const std::uint8_t>(bytes)));
  EXPECT_EQ(fake.output, std::string("a\r\r\n\x00\x1A\xFF\r", 8));
}

TEST(Put, ExpandsLineFeedsAcrossItsInternalBuffer) {
  // Line feeds on every side of the 512-byte boundary of the write buffer.
  std::string text(1500, 'x');
  for (std::size_t at : {0u, 510u, 511u, 512u, 1023u, 1499u}) text[at] = '\n';
  std::string expected;
  for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);

  FakePlatform fake;
  EXPECT_TRUE(put(fake, text));
  EXPECT_EQ(fake.output, expected);
}

TEST(Put, ReportsTheCallerGone) {
  FakePlatform fake;
  fake.writes_fail_after = 3;
  EXPECT_FALSE(put(fake, "abcdef"));
  EXPECT_FALSE(put(fake, "g"));
  EXPECT_EQ(fake.output, "abc");
}

TEST(Numbers, AreWrittenAsSigned16BitDecimals) {
  struct Case {
    std::int16_t value;
    std::string_view text;
  } cases[] = {{-32768, "-32768"}, {-1, "-1"}, {0, "0"}, {7, "7"}, {10, "10"}, {32767, "32767"}};
  for (const Case& c : cases) {
    FakePlatform fake;
    EXPECT_TRUE(put_number(fake, c.value));
    EXPECT_EQ(fake.output, c.text);
  }
}

}  // namespace
}  // namespace korvane
