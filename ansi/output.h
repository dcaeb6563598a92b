// The output channel: every byte the door sends to the caller passes here.
//
// Standard output behaves as a DOS text stream: each line feed goes out as
// carriage return and line feed, every other byte unchanged. The expansion is
// done here, so hosts send bytes exactly as they get them. Each call hands its
// bytes to the platform before it returns, so an animation is never held back.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace korvane {

// Writes text or bytes with each LF sent as CR LF. Returns false once the
// caller is gone.
bool put(Platform& platform, std::string_view text);
bool put(Platform& platform, std::span<const std::uint8_t> bytes);

// Writes a signed 16-bit number in decimal, as "%d" does.
bool put_number(Platform& platform, std::int16_t value);

// The screen operations; like put, each returns false once the caller is gone.
// ESC[y;xH: cursor to column x, row y (the sequence carries the row first).
bool cursor_to(Platform& platform, std::int16_t x, std::int16_t y);
// ESC[nD: cursor left by n columns; the count is always written.
bool cursor_left(Platform& platform, std::int16_t amount);
// ESC[2J: erase the whole display.
bool clear(Platform& platform);

}  // namespace korvane
