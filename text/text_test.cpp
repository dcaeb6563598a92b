#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace korvane {
namespace {

TEST(Text, WritesNumbersInDecimal) {
  struct Case {
    std::int64_t value;
    std::string_view text;
  } cases[] = {
      {-32768, "-32768"},
      {-1, "-1"},
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {32767, "32767"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text<24>().append_signed(c.value).view(), c.text);
  EXPECT_EQ(Text<24>().append_decimal(std::numeric_limits<std::uint64_t>::max()).view(),
            "18446744073709551615");
}

TEST(Text, DropsWhatDoesNotFitAndStaysTerminated) {
  Text<5> text("ab");
  text.append_signed(-123).append("xyz");
  EXPECT_EQ(text.view(), "ab-12");
  EXPECT_EQ(text.c_str()[text.size()], '\0');
  EXPECT_EQ(Text<3>().c_str()[0], '\0');
}

TEST(Text, LengthToNulStopsAtTheNulOrTheEnd) {
  constexpr char with_nul[] = {'a', 'b', '\0', 'c'};
  constexpr char without_nul[] = {'a', 'b', 'c'};
  EXPECT_EQ(length_to_nul(with_nul), 2u);
  EXPECT_EQ(length_to_nul(without_nul), 3u);
  EXPECT_EQ(length_to_nul(std::span<const char>()), 0u);
  EXPECT_EQ(unbounded_length_to_nul("argument"), 8u);
}

}  // namespace
}  // namespace korvane
