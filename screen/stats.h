// The statistics screen: the caller's values over the template, then the
// spinning key prompt.
#pragma once

#include <cstdint>
#include <string_view>

#include "bbs/doorsys.h"
#include "bbs/dropfile.h"
#include "bbs/userrec.h"
#include "platform/platform.h"
#include "screen/cursor_track.h"
#include "screen/keys.h"
#include "text/text.h"

namespace korvane {

// Writes a value from a drop file, the user list or the command line as text,
// never as a command to the caller's terminal: each control byte (below 0x20,
// and DEL) as a blank; bytes 0x80 and up are CP437 characters and stay. Every
// value the door shows goes through here. False once the caller is gone.
bool put_value(Platform& platform, std::string_view text);

// The upload/download ratio: 99.999 without downloads, else uk / dk capped
// at 99.998.
double transfer_ratio(const userrec& thisuser);
// The same ratio of any two amounts.
double transfer_ratio(std::uint32_t uploaded, std::uint32_t downloaded);

// The ratio as "%-2.2f" writes it: correctly rounded to two decimals. Room
// for any double below 2^64: a sign, 20 digits and the hundredths.
using RatioText = Text<24>;
RatioText format_ratio(double ratio);

// 1 while Scroll Lock is on at the sysop's keyboard, else 0.
std::int16_t sysop_watching(Platform& platform);

// Draws every value at its position, spins the prompt until a key is
// waiting, consumes it and resets the colours. False when the caller left.
// On a caller's screen of fewer `rows` than 25, values on rows past the last
// are not drawn, and the prompt stands on the last row when its own is past.
bool draw_statistics(Platform& platform, const DropValues& values, const userrec& thisuser,
                     std::int16_t multitasker, CallerKeys& keys, std::int16_t rows = template_rows);

// The same screen from DOOR.SYS, with the board's name given apart. Values
// that DOOR.SYS does not hold are not written, so the template shows there;
// numbers above 999999 show as 999999.
bool draw_statistics(Platform& platform, const DoorSysValues& values, std::string_view board_name,
                     std::int16_t multitasker, CallerKeys& keys, std::int16_t rows = template_rows);

}  // namespace korvane
