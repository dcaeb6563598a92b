#include "clock/clock.h"

namespace korvane {
namespace {

constexpr float seconds_per_hour = 3600.0f;
constexpr float seconds_per_minute = 60.0f;

// Truncates toward zero into a 16-bit variable: first to 32 bits (a value
// outside them, or NaN, gives 0x80000000 as the processor's conversion does),
// then the low 16 bits, taken as signed.
std::int16_t truncate_to_16_bits(double value) {
  std::int32_t whole = value > -2147483649.0 && value < 2147483648.0
                           ? static_cast<std::int32_t>(value)
                           : static_cast<std::int32_t>(0x80000000u);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(whole));
}

// Appends "%02d": a leading zero for 0 to 9, every other value as it is.
ClockText& append_two_digits(ClockText& clock, std::int16_t value) {
  if (value >= 0 && value <= 9) clock.append('0');
  return clock.append_signed(value);
}

}  // namespace

double seconds_since_midnight(const TimerReading& reading) {
  // The latched count falls during a tick; its complement is the clocks elapsed.
  std::uint16_t within_tick = static_cast<std::uint16_t>(~reading.latch);
  double x = reading.ticks_high;
  x = x * clocks_per_tick;
  x = x + reading.ticks_low;
  x = x * clocks_per_tick;
  x = x + within_tick;
  return x * seconds_per_clock;  // the only inexact step
}

double seconds_now(Platform& platform) { return seconds_since_midnight(platform.read_timer()); }

ClockText clock_text(double seconds) {
  double t = seconds;
  std::int16_t h = truncate_to_16_bits(t / seconds_per_hour);
  t = t - h * static_cast<double>(seconds_per_hour);
  std::int16_t m = truncate_to_16_bits(t / seconds_per_minute);
  t = t - m * static_cast<double>(seconds_per_minute);
  std::int16_t s = truncate_to_16_bits(t);

  std::string_view half = "am";
  if (h >= 12) {
    half = "pm";
    if (h > 12) h = static_cast<std::int16_t>(h - 12);
  } else if (h < 1) {
    h = 12;
  }

  // "%02d:%02d.%02d %s"
  ClockText clock;
  append_two_digits(clock, h).append(':');
  append_two_digits(clock, m).append('.');
  append_two_digits(clock, s).append(' ').append(half);
  return clock;
}

ClockText time_of_day_text(Platform& platform) { return clock_text(seconds_now(platform)); }

}  // namespace korvane
