// The caller's keys as the door takes them, over the console's key read and
// key test.
//
// Telnet clients send Enter as CR LF or CR NUL. The CR is the key; a LF or
// NUL that comes directly after it, in the same read or any later one, is the
// rest of that Enter and is dropped. Only the one byte after a CR is looked at
// this way; every other byte is a key as it stands.
//
// Keys that came before the question (while the door looked at the caller's
// terminal) are kept in order and taken first, by the same rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace korvane {

// What the filter remembers between key reads. The run owns the one instance.
struct CallerKeys {
  bool after_cr = false;  // the last key taken was a CR; its second byte may follow
  bool holding = false;   // the key test read `held` to look at it
  std::uint8_t held = 0;
  // Bytes taken off the line before the question, still to be judged as keys.
  static constexpr std::size_t kept_room = 32;
  std::uint8_t kept[kept_room] = {};
  std::size_t kept_count = 0;
  std::size_t kept_taken = 0;
};

// Keeps a byte for the key reads to come; false, keeping nothing, when the
// room is full.
bool keep_key(CallerKeys& keys, std::uint8_t byte);

// Waits for the next key, as the console read does.
Key read_caller_key(Platform& platform, CallerKeys& keys);

// Whether a key is waiting, without waiting for one. The second byte of an
// Enter is taken off the line here, so that it never counts as a key.
KeyState test_caller_key(Platform& platform, CallerKeys& keys);

}  // namespace korvane
