// Finding the multitasker the door runs under, and handing it the processor
// while the door waits.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace korvane {

// Bits of the multitasker set.
inline constexpr std::int16_t desqview_found = 1;
inline constexpr std::int16_t windows_found = 2;
inline constexpr std::int16_t os2_found = 4;

// Sets os2_found when the DOS major version is 10 or more.
void get_dos_version(Platform& platform, std::int16_t& multitasker);
// Returns the accepted Windows version word, or 0; sets windows_found.
std::int16_t get_win_version(Platform& platform, std::int16_t& multitasker);
// Returns DESQview's version word, or 0; sets desqview_found when it answers.
std::int16_t get_dv_version(Platform& platform, std::int16_t& multitasker);
// Runs the three checks in that order, adding their bits to `multitasker`.
void detect_multitask(Platform& platform, std::int16_t& multitasker);

// Gives the rest of the time slice to the multitasker that was found. False,
// with nothing released or written, for a set that is none of the eight
// detection can give.
bool giveup_timeslice(Platform& platform, std::int16_t multitasker);

}  // namespace korvane
