#include "screen/keys.h"

#include "clock/clock.h"

namespace korvane {
namespace {

constexpr std::uint8_t carriage_return = 0x0D;
// How long after a Y answer its Enter counts as the answer's own.
constexpr double answer_enter_seconds = 1.0;
// The BIOS tick count starts again at midnight: the length of its day.
constexpr double seconds_per_day = 0x1800B0 * (clocks_per_tick * seconds_per_clock);

bool ends_an_enter(std::uint8_t byte) { return byte == 0x0A || byte == 0x00; }

// Takes one byte off the line as the filter sees it: true when it is a key,
// false when it was the second byte of an Enter or the answer's own Enter and
// is dropped.
bool take(CallerKeys& keys, std::uint8_t byte) {
  const bool answer_enter = keys.answer_enter_due && byte == carriage_return;
  keys.answer_enter_due = false;
  const bool second_byte = keys.after_cr && ends_an_enter(byte);
  keys.after_cr = !second_byte && byte == carriage_return;
  return !answer_enter && !second_byte;
}

// The line was found empty: once a second has passed since the answer, a CR
// that comes from now on is a key.
void note_empty_line(Platform& platform, CallerKeys& keys) {
  if (!keys.answer_enter_due) return;
  double since = seconds_now(platform) - keys.answered_at;
  // Midnight came between. A reading the same as the answer's may come out a
  // hair below it (x87 keeps one in a wider register): that is no midnight.
  if (since < -seconds_per_day / 2) since += seconds_per_day;
  if (since > answer_enter_seconds) keys.answer_enter_due = false;
}

bool has_kept(const CallerKeys& keys) { return keys.kept_taken < keys.kept_count; }

// The next byte: a kept one first, then the line's.
Key next_byte(Platform& platform, CallerKeys& keys) {
  if (has_kept(keys)) return {false, keys.kept[keys.kept_taken++]};
  return platform.read_key();
}

}  // namespace

bool keep_key(CallerKeys& keys, std::uint8_t byte) {
  if (keys.kept_count == CallerKeys::kept_room) return false;
  keys.kept[keys.kept_count++] = byte;
  return true;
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
  while (has_kept(keys)) {
    const std::uint8_t byte = keys.kept[keys.kept_taken++];
    if (!take(keys, byte)) continue;
    keys.holding = true;
    keys.held = byte;
    return KeyState::waiting;
  }
  for (;;) {
    KeyState state = platform.test_key();
    if (state == KeyState::none) note_empty_line(platform, keys);
    if (state != KeyState::waiting || !(keys.after_cr || keys.answer_enter_due)) return state;
    // A byte that may be dropped: taken off the line to look at it.
    Key key = platform.read_key();
    if (key.gone) return KeyState::gone;
    if (key.idle) return KeyState::idle;
    if (take(keys, key.byte)) {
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
