// Where the PC's timer and keyboard state come from on Windows, whose
// programs read neither the PC's timer chip nor its BIOS: the local time, and
// the keyboard state that Windows keeps.
#include "host.h"

namespace korvane {

Host::LocalTime Host::local_time() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return {local.wHour, local.wMinute, local.wSecond, local.wMilliseconds * 1'000'000u};
}

LocalDateTime Host::local_date_time() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return {local.wYear,
          static_cast<std::uint8_t>(local.wMonth),
          static_cast<std::uint8_t>(local.wDay),
          static_cast<std::uint8_t>(local.wHour),
          static_cast<std::uint8_t>(local.wMinute),
          static_cast<std::uint8_t>(local.wSecond)};
}

// The toggle bit of the Scroll Lock key's state.
bool Host::scroll_lock_on() { return (GetKeyState(VK_SCROLL) & 1) != 0; }

}  // namespace korvane
