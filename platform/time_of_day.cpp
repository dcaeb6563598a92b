#include "platform/time_of_day.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Keeps the count this far inside its second, so that rounding in the
// clock's arithmetic can never move it into the next or previous second.
constexpr double second_margin = 2e-6;
constexpr std::uint32_t seconds_per_day = 86400;
// The BIOS count of a day stops short of 86400 s: its last input clock, which
// a reading in the day's last 52 ms is held at.
constexpr std::uint64_t last_clock_of_day = 1'573'040ull * clocks_per_tick - 1;

}  // namespace

TimerReading timer_reading_at(std::uint32_t seconds, std::uint32_t nanoseconds) {
  seconds = std::min(seconds, seconds_per_day - 1);
  nanoseconds = std::min(nanoseconds, 999'999'999u);
  const double whole = seconds;
  const auto first =
      static_cast<std::uint64_t>(std::ceil((whole + second_margin) / seconds_per_clock));
  const auto latest =
      static_cast<std::uint64_t>(std::floor((whole + 1 - second_margin) / seconds_per_clock));
  const std::uint64_t last = std::min(latest, last_clock_of_day);
  const auto exact = static_cast<std::uint64_t>((whole + nanoseconds * 1e-9) / seconds_per_clock);
  // A 48-bit count of input clocks: the BIOS tick count above, and the clocks
  // elapsed in the current tick below, which the timer counts down from 65535.
  const std::uint64_t clocks = std::clamp(exact, first, last);
  const std::uint64_t ticks = clocks / clocks_per_tick;
  const auto elapsed_in_tick = static_cast<std::uint16_t>(clocks % clocks_per_tick);
  return {static_cast<std::uint16_t>(ticks & 0xFFFF), static_cast<std::uint16_t>(ticks >> 16),
          static_cast<std::uint16_t>(0xFFFF - elapsed_in_tick)};
}

}  // namespace korvane
