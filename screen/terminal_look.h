// A look at the caller's terminal: does it take UTF-8?
//
// The door writes a CR, the one character U+2591 (CP437's light shade, 0xB0)
// in UTF-8, and asks where the cursor is. A UTF-8 terminal shows the three
// bytes as one cell and reports column 2; a CP437 terminal shows three cells,
// and so does one behind a host that turns the door's bytes into UTF-8 (the
// bytes are turned once more), so both report another column. No report
// within look_ms, a terminal that cannot report, counts as CP437. The line is
// then put back as it was: CR and erase to the end of the line.
//
// The report (ESC [ row ; column R) is taken off the line and never counts as
// a key, also when it comes after look_ms (keys.h); the keys typed meanwhile
// are kept, in order, for the question. Once the room for kept keys is full
// the look stops reading the line, and the keys after them wait there.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "screen/keys.h"

namespace korvane {

enum class TerminalLook { cp437, utf8, gone };

// How long the door waits for the report, at most.
inline constexpr std::uint16_t look_ms = 500;

TerminalLook look_at_terminal(Platform& platform, CallerKeys& keys);

}  // namespace korvane
