/*
 * Checks the clock from raw timer readings to the finished text. Readings are turned into seconds
 * and also go through the fake platform's timer, while the text tests pass seconds straight to
 * clock_text to reach the edges of hours and half-days. The last test feeds values no real day
 * gives, to pin the 16-bit wrapping.
 */
#include "clock/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

// Splits the count into its low and high 16 bits, in the order TimerReading lists them.
TimerReading reading(std::uint32_t ticks, std::uint16_t latch) {
  return {static_cast<std::uint16_t>(ticks & 0xFFFF), static_cast<std::uint16_t>(ticks >> 16),
          latch};
}

TEST(Clock, TurnsTimerReadingsIntoTheTimeOfDay) {
  struct Case {
    std::uint32_t ticks;
    std::uint16_t latch;
    double about;
    std::string_view text;
  } cases[] = {
      {0, 65535, 0.0, "12:00.00 am"},
      {0, 0, 0.0549, "12:00.00 am"},  // the complement adds 65535 input clocks
      {18, 65535, 0.9887, "12:00.00 am"},
      {19, 65535, 1.0436, "12:00.01 am"},
      {1573039, 0, 86399.8932, "11:59.59 pm"},  // the last tick of a day
  };
  for (const Case& c : cases) {
    // The 48-bit count of input clocks, times the length of one clock.
    std::uint64_t clocks = std::uint64_t{c.ticks} << 16 | static_cast<std::uint16_t>(~c.latch);
    double seconds = seconds_since_midnight(reading(c.ticks, c.latch));
    // Exact equality holds because a 48-bit count fits a double without loss, leaving the
    // multiplication as the one rounding step.
    EXPECT_EQ(seconds, static_cast<double>(clocks) * 8.380955e-07) << c.text;
    EXPECT_NEAR(seconds, c.about, 0.0001) << c.text;

    FakePlatform fake;
    fake.timer = reading(c.ticks, c.latch);
    EXPECT_EQ(time_of_day_text(fake).view(), c.text);
    EXPECT_EQ(fake.calls_of(Call::Kind::read_timer).size(), 1u);
  }
}

// For 54249.5, 15 hours take 54000 and leave 249.5, which is 4 minutes and 9.5 seconds; the half
// second is dropped.
TEST(Clock, WritesTwelveHourTextWithTruncatedSeconds) {
  struct Case {
    double seconds;
    std::string_view text;
  } cases[] = {
      {0.0, "12:00.00 am"},
      {59.9999, "12:00.59 am"},
      {std::nextafter(3600.0, 0.0), "12:59.59 am"},
      {3600.0, "01:00.00 am"},
      {43199.5, "11:59.59 am"},
      {43200.0, "12:00.00 pm"},
      {46799.9, "12:59.59 pm"},
      {46800.0, "01:00.00 pm"},
      {54249.5, "03:04.09 pm"},
      {86399.5, "11:59.59 pm"},
      {86400.0, "12:00.00 pm"},  // never from a day's tick count: one subtraction of 12
  };
  for (const Case& c : cases) {
    ClockText clock = clock_text(c.seconds);
    EXPECT_EQ(clock.view(), c.text) << c.seconds;
    EXPECT_EQ(clock.c_str()[clock.size()], '\0');
  }
}

// For 1e9 the hour is 277777, whose low 16 bits are 15633, and less 12 that is 15621. Taking off
// 15633 hours, not 277777, leaves 943721200 seconds, so the minutes wrap as well, from 15728686 to
// 46.
TEST(Clock, NonsenseValuesWrapIn16BitsAndStayInTheBuffer) {
  struct Case {
    double seconds;
    std::string_view text;
  } cases[] = {
      {seconds_since_midnight(reading(0xFFFFFFFF, 0)), "12:35.11 am"},  // hour 65528 is -8
      {1e9, "15621:46.40 pm"},
      {-117968400.5, "32755:00.00 pm"},
      {-1.0, "12:00.-1 am"},
      {1e300, "12:00.00 am"},
      {-std::numeric_limits<double>::infinity(), "12:00.00 am"},
      {std::numeric_limits<double>::quiet_NaN(), "12:00.00 am"},
  };
  for (const Case& c : cases) {
    ClockText clock = clock_text(c.seconds);
    EXPECT_EQ(clock.view(), c.text) << c.seconds;
    EXPECT_LT(clock.size(), ClockText::capacity);
  }
}

}  // namespace
}  // namespace korvane
