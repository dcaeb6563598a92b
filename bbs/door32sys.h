// The BBS drop file DOOR32.SYS (11 lines, or 12 with an empty last one), read
// by line position. The boards that write it hand the door the caller's
// socket, and write a DOOR.SYS beside it, which holds what DOOR32.SYS lacks.
#pragma once

#include <cstdint>
#include <string_view>

#include "bbs/doorsys.h"
#include "platform/platform.h"

namespace korvane {

// Whether the drop file's name is DOOR32.SYS in any case.
bool names_door32_sys(std::string_view path);

// The caller's line as DOOR32.SYS names it.
struct Door32Line {
  std::uint32_t comm_type = 0;   // line 1: 0 local, 1 serial, 2 telnet
  std::int64_t handle = 0;       // line 2: the comm port or socket handle
  bool handle_is_number = true;  // line 2 is blank or a whole number and nothing else
  bool synchronet = false;       // line 4, the board's software, begins with "Synchronet"
};
inline constexpr std::uint32_t comm_type_local = 0;
inline constexpr std::uint32_t comm_type_telnet = 2;

// Whether the line is a socket of its own rather than standard input and
// output: telnet with a handle above 0 (hosts write 0 or -1 for standard I/O).
bool uses_socket(const Door32Line& line);

// Whether the file names a socket while it calls the line local (WWIV 5 on
// Linux does): a local line with a handle above 0. The socket is the line
// when standard input carries no caller.
bool may_use_socket(const Door32Line& line);

// Whether a telnet line's handle names no socket at all: line 2 is not a
// number.
bool names_no_handle(const Door32Line& line);

// Fills `line` and `values` from the file: line 1 the comm type, 2 the
// handle, 3 the speed, 4 the board's software, 5 the record
// number, 6 the real name, 7 the alias, 8 the security level, 9 the time
// left in minutes, 10 the emulation (0: no ANSI; a missing or blank line:
// ANSI), 11 the node. The logons, last call, uploads, downloads, city and phones are not
// in it: has_counts is false. False, with nothing changed, when it cannot be
// opened.
bool read_door32_sys(Platform& platform, std::string_view path, Door32Line& line,
                     DoorSysValues& values);

// The most seconds between DOOR32.SYS and a DOOR.SYS written for the same
// call: a board writes its drop files together, just before the door starts.
inline constexpr std::int64_t beside_seconds = 120;

// The values DOOR32.SYS lacks, from a DOOR.SYS in the same directory as
// `path` when that was written for this call: the same caller's (its line 10
// or 36 is DOOR32.SYS's real name or alias, in any case and without the
// blanks around them), and last written within beside_seconds of DOOR32.SYS
// (either first). A DOOR.SYS left by an earlier call, or one whose time the
// host cannot tell, is passed over. Else `values` stays as it is.
void add_door_sys_beside(Platform& platform, std::string_view path, DoorSysValues& values);

// A handle's line: leading blanks, an optional '-' and decimal digits up to
// the first other character (none gives 0), held within 64 bits.
std::int64_t door32_handle(std::string_view text);

// Whether a handle's line is blank, or a whole number (an optional '-' and
// decimal digits) between blanks and nothing else.
bool door32_handle_is_number(std::string_view text);

}  // namespace korvane
