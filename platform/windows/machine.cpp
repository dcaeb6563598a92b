// What the door asks of the PC itself: the timer, the keyboard state and the
// multitasker checks. A Windows program reads neither the PC's timer chip
// nor its BIOS, so the host makes the readings from the local time and the
// keyboard state that Windows keeps.
#include <algorithm>
#include <cmath>

#include "host.h"

namespace korvane {
namespace {

constexpr double seconds_per_input_clock = 8.380955e-07;
// Keeps the count this far inside its second, so that rounding in the
// clock's arithmetic can never move it into the next or previous second.
constexpr double second_margin = 2e-6;
constexpr std::uint32_t seconds_per_day = 86400;
// The BIOS count of a day stops short of 86400 s: its last input clock, which
// a reading in the day's last 52 ms is held at.
constexpr std::uint64_t last_clock_of_day = 1'573'040ull * 65536 - 1;

constexpr std::uint8_t scroll_lock = 0x10;

}  // namespace

TimerReading timer_reading_at(std::uint32_t seconds, std::uint32_t nanoseconds) {
  seconds = std::min(seconds, seconds_per_day - 1);
  nanoseconds = std::min(nanoseconds, 999'999'999u);
  const double whole = seconds;
  const auto first =
      static_cast<std::uint64_t>(std::ceil((whole + second_margin) / seconds_per_input_clock));
  const auto latest =
      static_cast<std::uint64_t>(std::floor((whole + 1 - second_margin) / seconds_per_input_clock));
  const std::uint64_t last = std::min(latest, last_clock_of_day);
  const auto exact =
      static_cast<std::uint64_t>((whole + nanoseconds * 1e-9) / seconds_per_input_clock);
  // A 48-bit count of input clocks: the BIOS tick count above, and the clocks
  // elapsed in the current tick below, which the timer counts down from 65535.
  const std::uint64_t clocks = std::clamp(exact, first, last);
  const std::uint64_t ticks = clocks >> 16;
  return {static_cast<std::uint16_t>(ticks & 0xFFFF), static_cast<std::uint16_t>(ticks >> 16),
          static_cast<std::uint16_t>(0xFFFF - (clocks & 0xFFFF))};
}

TimerReading Host::read_timer() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  // A leap second reads as the 59th.
  auto seconds = static_cast<std::uint32_t>(local.wHour * 3600 + local.wMinute * 60 +
                                            std::min<WORD>(local.wSecond, 59));
  return timer_reading_at(seconds, local.wMilliseconds * 1'000'000u);
}

// The toggle bit of the Scroll Lock key's state.
std::uint8_t Host::keyboard_status() { return (GetKeyState(VK_SCROLL) & 1) ? scroll_lock : 0; }

// No multitasker to find: a DOS 5 answer (not OS/2), a null INT 2Fh vector
// (no Windows check made), no DESQview.
std::uint8_t Host::dos_major_version() { return 5; }
FarPointer Host::int2f_vector() { return {0, 0}; }
std::uint16_t Host::int2f(std::uint16_t ax) { return ax; }
DesqviewAnswer Host::desqview_check() { return {0xFF, 0}; }
void Host::int15(std::uint16_t) {}

}  // namespace korvane
