// The BBS drop file DOOR.SYS (52 lines, or the older 31), read by line
// position. Nearly every board writes it, so the door reads the caller's
// statistics from it directly, with no user list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "bbs/dropfile.h"
#include "bbs/text_file.h"
#include "platform/platform.h"

namespace korvane {

// Whether the drop file's name, the path's last component, is `name` (in
// capitals) in any case. '/', '\\' and a drive's ':' end a directory.
bool names_drop_file(std::string_view path, std::string_view name);
// The same for DOOR.SYS.
bool names_door_sys(std::string_view path);
// Whether the drop file's name is one of the other boards' drop files, which
// the door does not read (DORINFO*.DEF, CALLINFO.BBS, PCBOARD.SYS,
// SFDOORS.DAT, EXITINFO.BBS, in any case): every board that writes one of
// them writes DOOR.SYS too.
bool names_unread_drop_file(std::string_view path);
// The path's directory, with its separator: everything before the last
// component.
std::string_view drop_file_directory(std::string_view path);

// What the statistics screen shows from DOOR.SYS. Each text is sized to its
// area on the screen; a longer line is cut there. Lines the file lacks leave
// their values empty or 0.
struct DoorSysValues {
  bool ansi = true;                 // line 20: NG or 7E mean no ANSI
  std::uint8_t screen_rows = 0;     // line 21: the screen length, 1 to 24 (0: 25)
  CText<22> speed;                  // line 2
  std::uint32_t node = 0;           // line 4 (DOOR32.SYS: line 11): the board's node
  CText<64> user_name;              // line 10: the real name
  CText<46> location;               // line 11: the city row
  CText<13> home_phone;             // line 12
  CText<13> data_phone;             // line 13
  std::uint32_t security = 0;       // line 15
  bool has_counts = true;           // logons, uploads and downloads are known
  std::uint32_t logons = 0;         // line 16
  CText<9> last_on;                 // line 17
  std::uint32_t record = 0;         // line 26: the user record number
  std::uint32_t uploads = 0;        // line 28
  std::uint32_t downloads = 0;      // line 29
  CText<64> alias;                  // line 36
  bool has_kilobytes = false;       // lines 48 and 49 are there (not in the 31-line form)
  std::uint32_t kb_uploaded = 0;    // line 48: total kilobytes uploaded
  std::uint32_t kb_downloaded = 0;  // line 49: total kilobytes downloaded
  // The caller's time left in seconds, which caps the idle limit: DOOR.SYS's
  // line 18, or DOOR32.SYS's line 9 (minutes); 0 when blank, zero, negative
  // or not a number (no cap).
  std::uint32_t time_left_seconds = 0;
  // Lines 1 and 5: the COM port ("COM1:" to "COM4:", the colon optional;
  // "COM0:", "LOCAL" or anything else is local) and the rate to open it at.
  SerialLine serial;
};

// Fills `values` from the file; false, with nothing changed, when it cannot
// be opened. Each line is read whole, so a long line never moves the next;
// the file ends after its 52nd line or its first 64 KiB, whichever is first.
bool read_door_sys(Platform& platform, std::string_view path, DoorSysValues& values);

// Reads one whole line of a drop file: as much of it as fits is kept
// NUL-terminated, without its line feed, and the rest is skipped. False, with
// `into` unchanged, when the input had already ended.
bool read_whole_line(TextFile& file, std::span<char> into);

// The name to show: the alias, or the user's name when the alias is blank.
std::string_view door_sys_handle(const DoorSysValues& values);

// A number line: leading blanks skipped, then decimal digits up to the first
// other character (none gives 0), held at 2^32 - 1 at most.
std::uint32_t door_sys_number(std::string_view text);

}  // namespace korvane
