#include "pacing/multitask.h"

namespace korvane {
namespace {

constexpr std::uint16_t windows_install_check = 0x1600;  // INT 2Fh: enhanced-mode check
constexpr std::uint16_t release_time_slice = 0x1680;     // INT 2Fh: give up the VM's slice
constexpr std::uint16_t dv_begin_critical = 0x101A;      // INT 15h: onto DESQview's stack
constexpr std::uint16_t dv_pause_call = 0x1000;          // INT 15h: give up the slice
constexpr std::uint16_t dv_end_critical = 0x1025;        // INT 15h: back to our stack
constexpr std::uint8_t dv_not_present = 0xFF;
constexpr std::uint8_t first_os2_major = 10;       // OS/2 reports DOS 10.x and 20.x
constexpr std::uint16_t os2_release_wait_ms = 17;  // plain wait before releasing under OS/2

void dv_pause(Platform& platform) {
  platform.int15(dv_begin_critical);
  platform.int15(dv_pause_call);
  platform.int15(dv_end_critical);
}

void win_pause(Platform& platform) { platform.int2f(release_time_slice); }

bool vector_is_null(FarPointer vector) { return vector.segment == 0 && vector.offset == 0; }

}  // namespace

void get_dos_version(Platform& platform, std::int16_t& multitasker) {
  if (platform.dos_major_version() >= first_os2_major) multitasker |= os2_found;
}

std::int16_t get_win_version(Platform& platform, std::int16_t& multitasker) {
  std::int16_t v = 0;
  // Never call the multiplex interrupt through a null vector.
  if (!vector_is_null(platform.int2f_vector())) {
    v = static_cast<std::int16_t>(platform.int2f(windows_install_check));
    // AL 00h or 01h means no enhanced mode, and so does any AX from 8000h up:
    // the remainder keeps the sign of the signed word.
    if (v % 256 <= 1) v = 0;
  }
  if (v != 0) multitasker |= windows_found;
  return v;
}

std::int16_t get_dv_version(Platform& platform, std::int16_t& multitasker) {
  DesqviewAnswer answer = platform.desqview_check();
  if (answer.al == dv_not_present) return 0;
  multitasker |= desqview_found;
  return static_cast<std::int16_t>(answer.bx);
}

void detect_multitask(Platform& platform, std::int16_t& multitasker) {
  get_dos_version(platform, multitasker);
  get_win_version(platform, multitasker);
  get_dv_version(platform, multitasker);
}

bool giveup_timeslice(Platform& platform, std::int16_t multitasker) {
  switch (multitasker) {
    case 0:
      return true;
    case desqview_found:
      dv_pause(platform);
      return true;
    case windows_found:
    case windows_found | desqview_found:
    case os2_found:
      win_pause(platform);
      return true;
    case os2_found | desqview_found:
    case os2_found | windows_found:
    case os2_found | windows_found | desqview_found:
      platform.delay_ms(os2_release_wait_ms);
      win_pause(platform);
      return true;
    default:
      return false;
  }
}

}  // namespace korvane
