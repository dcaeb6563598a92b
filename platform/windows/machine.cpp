// What the door asks of the PC itself: the timer, the keyboard state and the
// multitasker checks. A Windows program reads neither the PC's timer chip
// nor its BIOS, so the host makes the readings from the local time and the
// keyboard state that Windows keeps.
#include <algorithm>

#include "host.h"

namespace korvane {

TimerReading Host::read_timer() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  // A leap second reads as the 59th.
  auto seconds = static_cast<std::uint32_t>(local.wHour * 3600 + local.wMinute * 60 +
                                            std::min<WORD>(local.wSecond, 59));
  return timer_reading_at(seconds, local.wMilliseconds * 1'000'000u);
}

// The toggle bit of the Scroll Lock key's state.
std::uint8_t Host::keyboard_status() { return (GetKeyState(VK_SCROLL) & 1) ? scroll_lock_bit : 0; }

// No multitasker to find: a DOS 5 answer (not OS/2), a null INT 2Fh vector
// (no Windows check made), no DESQview.
std::uint8_t Host::dos_major_version() { return 5; }
FarPointer Host::int2f_vector() { return {0, 0}; }
std::uint16_t Host::int2f(std::uint16_t ax) { return ax; }
DesqviewAnswer Host::desqview_check() { return {0xFF, 0}; }
void Host::int15(std::uint16_t) {}

}  // namespace korvane
