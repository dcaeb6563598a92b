// The caller's keys as the door takes them, over the console's key read and
// key test.
//
// Telnet clients send Enter as CR LF or CR NUL. The CR is the key; a LF or
// NUL that comes directly after it, in the same read or any later one, is the
// rest of that Enter and is dropped. Only the one byte after a CR is looked at
// this way; every other byte is a key as it stands.
//
// Callers answer the question with Y and then Enter, as at any other prompt.
// After a Y answer, a CR that is the first byte after it and comes within a
// second of it ends the answer's line and is dropped too (with its LF or
// NUL). Until the line is first looked at after the answer, when the CR came
// cannot be told; it is then taken as the answer's own. Any other byte, or a
// CR that comes later, is a key as it stands.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace korvane {

// What the filter remembers between key reads. The run owns the one instance.
struct CallerKeys {
  bool after_cr = false;  // the last key taken was a CR; its second byte may follow
  bool holding = false;   // the key test read `held` to look at it
  std::uint8_t held = 0;
  bool answer_enter_due = false;  // a Y answered; its own Enter may still come
  double answered_at = 0;         // when, in seconds since midnight
};

// Waits for the next key, as the console read does.
Key read_caller_key(Platform& platform, CallerKeys& keys);

// Whether a key is waiting, without waiting for one. The second byte of an
// Enter, and the Enter after a Y answer, are taken off the line here, so that
// they never count as keys.
KeyState test_caller_key(Platform& platform, CallerKeys& keys);

// The question was answered Y (or y): its own Enter may follow.
void note_yes_answer(Platform& platform, CallerKeys& keys);

// Looks at the line while the Enter after a Y answer may still come, so that
// it is timed as it arrives rather than at the next key test; nothing once
// that time has passed. A key found is held for the next key test.
void look_for_answer_enter(Platform& platform, CallerKeys& keys);

}  // namespace korvane
