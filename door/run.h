// The run sequence: from the command line to the exit status.
#pragma once

#include <cstdint>

#include "bbs/door32sys.h"
#include "bbs/doorsys.h"
#include "bbs/dropfile.h"
#include "bbs/userrec.h"
#include "door/options.h"
#include "platform/platform.h"
#include "screen/keys.h"

namespace korvane {

// Everything the door learns in a run. The run sequence owns the one
// instance and passes its parts down.
struct Door {
  Options options;
  std::int16_t multitasker = 0;
  DropValues drop;
  userrec thisuser{};
  CallerKeys keys;
  DoorSysValues door_sys;         // instead of drop and thisuser, for a DOOR.SYS or DOOR32.SYS
  Door32Line door32;              // the caller's line, for a DOOR32.SYS
  bool user_record_read = false;  // thisuser holds the caller's record (CHAIN.TXT)
};

// Exit statuses handed to the BBS.
inline constexpr std::uint8_t status_declined = 0;
inline constexpr std::uint8_t status_completed = 0;
// status_caller_gone (0) is in platform/platform.h: a host ends with it too.
inline constexpr std::uint8_t status_usage = 1;
inline constexpr std::uint8_t status_about = 0;  // --help or --version
inline constexpr std::uint8_t status_no_ansi = 1;
inline constexpr std::uint8_t status_unreadable = 2;

enum class Answer { no, yes, gone, idle };

// The opening question's answer: Y, y or Enter for yes, N or n for no; every
// other byte is ignored; no key within the idle limit is idle, which the run
// takes as a no. Gives up the
// time slice before every key read, and reports a multitasker set that
// release does not know each time.
Answer ask_yes_no(Platform& platform, std::int16_t multitasker, CallerKeys& keys);

// The idle limit for a caller with `time_left` seconds on the board (0: not
// known): the sysop's limit, cut to the time left. 0 is no limit.
std::uint32_t capped_idle_limit(std::uint32_t idle_seconds, std::uint32_t time_left);

// Runs the door for the command line and ends it through platform.end().
void run(Platform& platform, int argc, const char* const* argv);

}  // namespace korvane
