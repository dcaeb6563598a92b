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
// NUL). So is an LF there: keys typed before the door took a pty reach it
// as the pty's cooked mode passed them, each CR an LF (a board that relays
// Enter as CR LF then gives LF LF, and the second is dropped as a CR's LF). Until the line is first
// looked at after the answer, when the CR came cannot be told; it is then taken as the answer's
// own. Any other byte, or a CR that comes later, is a key as it stands.
//
// Keys that came before the question (while the door looked at the caller's
// terminal) are kept in order and taken first, by the same rule.
//
// When the look asked for a cursor report that did not come in time, the
// report may still come: the first one that does is taken off the line
// wherever it comes, and is no key. Bytes that begin like one are held until
// they turn out to be something else, or until late_report_seconds pass
// without the rest; then they are keys as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace korvane {

// A cursor position report as its bytes come: ESC [ row ; column R.
class CursorReport {
 public:
  enum class Step { more, report, not_a_report };
  // The most digits a report's number has here; a longer one is no report.
  static constexpr std::size_t most_digits = 5;

  // The next byte: more while it may still be a report. A byte that cannot
  // belong to one is not taken.
  Step take(std::uint8_t byte);

  std::span<const std::uint8_t> taken() const { return {bytes_, count_}; }
  bool started() const { return count_ > 0; }
  std::uint32_t column() const { return column_; }
  void reset() { *this = CursorReport(); }

 private:
  enum class Part { escape, bracket, row, column };
  Part part_ = Part::escape;
  std::size_t digits_ = 0;
  std::uint32_t column_ = 0;
  // ESC [ row ; column, each number at its longest.
  std::uint8_t bytes_[2 + most_digits + 1 + most_digits] = {};
  std::size_t count_ = 0;
};

// How long the start of a late report waits for the rest before its bytes
// count as keys: a terminal sends its report in one piece.
inline constexpr double late_report_seconds = 0.3;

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
  bool answer_enter_due = false;  // a Y answered; its own Enter may still come
  double answered_at = 0;         // when, in seconds since midnight
  bool report_due = false;        // the look's cursor report may still come
  CursorReport late;              // the bytes so far of what may be that report
  double late_since = 0;          // when its first byte came, in seconds since midnight
};

// Keeps a byte for the key reads to come; false, keeping nothing, when the
// room is full.
bool keep_key(CallerKeys& keys, std::uint8_t byte);
// The room left for kept bytes.
std::size_t kept_room_left(const CallerKeys& keys);

// The look asked for a cursor report and stopped waiting for it, with
// `started` its first bytes (if any) already taken off the line: the report
// may still come, and is then no key.
void await_late_report(Platform& platform, CallerKeys& keys, const CursorReport& started);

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
