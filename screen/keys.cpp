#include "screen/keys.h"

#include "clock/clock.h"

namespace korvane {
namespace {

constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t line_feed = 0x0A;
// How long after a Y answer its Enter counts as the answer's own.
constexpr double answer_enter_seconds = 1.0;
// The BIOS tick count starts again at midnight: the length of its day.
constexpr double seconds_per_day = 0x1800B0 * (clocks_per_tick * seconds_per_clock);

bool ends_an_enter(std::uint8_t byte) { return byte == line_feed || byte == 0x00; }

// Takes one byte off the line as the filter sees it: true when it is a key,
// false when it was the second byte of an Enter or the answer's own Enter and
// is dropped.
bool take(CallerKeys& keys, std::uint8_t byte) {
  // The answer's Enter is a CR, or an LF: a terminal in its cooked mode (the
  // door's before it takes the line) turns a CR typed ahead into one. Either
  // may bring its second byte.
  const bool answer_enter = keys.answer_enter_due && (byte == carriage_return || byte == line_feed);
  keys.answer_enter_due = false;
  const bool second_byte = keys.after_cr && ends_an_enter(byte);
  keys.after_cr = (!second_byte && byte == carriage_return) || answer_enter;
  return !answer_enter && !second_byte;
}

// The seconds since `at`, a reading of seconds_now.
double seconds_since(Platform& platform, double at) {
  double since = seconds_now(platform) - at;
  // Midnight came between. A reading the same as the earlier one may come
  // out a hair below it (x87 keeps one in a wider register): that is no
  // midnight.
  if (since < -seconds_per_day / 2) since += seconds_per_day;
  return since;
}

// The line was found empty: once a second has passed since the answer, a CR
// that comes from now on is a key.
void note_empty_line(Platform& platform, CallerKeys& keys) {
  if (!keys.answer_enter_due) return;
  if (seconds_since(platform, keys.answered_at) > answer_enter_seconds)
    keys.answer_enter_due = false;
}

bool has_kept(const CallerKeys& keys) { return keys.kept_taken < keys.kept_count; }

// Keeps bytes that turned out to be keys. Only called with every kept byte
// taken, so the room is all free again and holds a report's bytes and one
// more.
void keep_as_keys(CallerKeys& keys, std::span<const std::uint8_t> bytes) {
  if (!has_kept(keys)) keys.kept_count = keys.kept_taken = 0;
  for (std::uint8_t byte : bytes) keep_key(keys, byte);
}

// A byte off the line while the look's report may still come: part of what
// may be that report (held), the end of it (dropped with it), or, with the
// bytes held before it, keys to keep.
void screen_for_report(Platform& platform, CallerKeys& keys, std::uint8_t byte) {
  const bool first = !keys.late.started();
  switch (keys.late.take(byte)) {
    case CursorReport::Step::more:
      if (first) keys.late_since = seconds_now(platform);
      return;
    case CursorReport::Step::report:
      keys.late.reset();
      keys.report_due = false;
      return;
    case CursorReport::Step::not_a_report:
      break;
  }
  keep_as_keys(keys, keys.late.taken());
  keys.late.reset();
  if (keys.late.take(byte) == CursorReport::Step::more) {  // an ESC: a new start
    keys.late_since = seconds_now(platform);
    return;
  }
  const std::uint8_t key[] = {byte};
  keep_as_keys(keys, key);
}

// The line was found empty: the start of a report that has waited its time
// for the rest is keys. True when it was.
bool give_up_late_report(Platform& platform, CallerKeys& keys) {
  if (!keys.late.started() || seconds_since(platform, keys.late_since) <= late_report_seconds)
    return false;
  keep_as_keys(keys, keys.late.taken());
  keys.late.reset();
  return true;
}

// The next byte: a kept one first, then the line's.
Key next_byte(Platform& platform, CallerKeys& keys) {
  for (;;) {
    if (has_kept(keys)) return {false, keys.kept[keys.kept_taken++]};
    Key key = platform.read_key();
    if (key.gone || key.idle || !keys.report_due) return key;
    screen_for_report(platform, keys, key.byte);
  }
}

// Takes the kept bytes, by the filter, up to the first key, which is held.
bool hold_a_kept_key(CallerKeys& keys) {
  while (has_kept(keys)) {
    const std::uint8_t byte = keys.kept[keys.kept_taken++];
    if (!take(keys, byte)) continue;
    keys.holding = true;
    keys.held = byte;
    return true;
  }
  return false;
}

}  // namespace

bool keep_key(CallerKeys& keys, std::uint8_t byte) {
  if (keys.kept_count == CallerKeys::kept_room) return false;
  keys.kept[keys.kept_count++] = byte;
  return true;
}

std::size_t kept_room_left(const CallerKeys& keys) {
  return CallerKeys::kept_room - keys.kept_count;
}

void await_late_report(Platform& platform, CallerKeys& keys, const CursorReport& started) {
  keys.report_due = true;
  keys.late = started;
  if (started.started()) keys.late_since = seconds_now(platform);
}

CursorReport::Step CursorReport::take(std::uint8_t byte) {
  constexpr std::uint8_t escape = 0x1B;
  const bool digit = byte >= '0' && byte <= '9';
  switch (part_) {
    case Part::escape:
      if (byte != escape) return Step::not_a_report;
      part_ = Part::bracket;
      break;
    case Part::bracket:
      if (byte != '[') return Step::not_a_report;
      part_ = Part::row;
      break;
    case Part::row:
      if (byte == ';' && digits_ > 0) {
        part_ = Part::column;
        digits_ = 0;
      } else if (!digit || ++digits_ > most_digits) {
        return Step::not_a_report;
      }
      break;
    case Part::column:
      if (byte == 'R' && digits_ > 0) return Step::report;
      if (!digit || ++digits_ > most_digits) return Step::not_a_report;
      column_ = column_ * 10 + static_cast<std::uint32_t>(byte - '0');
      break;
  }
  bytes_[count_++] = byte;
  return Step::more;
}

Key read_caller_key(Platform& platform, CallerKeys& keys) {
  if (keys.holding) {
    keys.holding = false;
    return {false, keys.held};
  }
  for (;;) {
    Key key = next_byte(platform, keys);
    if (key.gone || key.idle || take(keys, key.byte)) return key;
  }
}

KeyState test_caller_key(Platform& platform, CallerKeys& keys) {
  if (keys.holding) return KeyState::waiting;
  for (;;) {
    if (hold_a_kept_key(keys)) return KeyState::waiting;
    KeyState state = platform.test_key();
    if (state == KeyState::none) {
      note_empty_line(platform, keys);
      if (give_up_late_report(platform, keys)) continue;
    }
    if (state != KeyState::waiting || !(keys.after_cr || keys.answer_enter_due || keys.report_due))
      return state;
    // A byte that may be dropped: taken off the line to look at it.
    Key key = platform.read_key();
    if (key.gone) return KeyState::gone;
    if (key.idle) return KeyState::idle;
    if (keys.report_due) {
      screen_for_report(platform, keys, key.byte);
    } else if (take(keys, key.byte)) {
      keys.holding = true;
      keys.held = key.byte;
      return KeyState::waiting;
    }
  }
}

void note_yes_answer(Platform& platform, CallerKeys& keys) {
  keys.answer_enter_due = true;
  keys.answered_at = seconds_now(platform);
}

void look_for_answer_enter(Platform& platform, CallerKeys& keys) {
  if (keys.answer_enter_due) test_caller_key(platform, keys);
}

}  // namespace korvane
