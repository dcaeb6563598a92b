#include "screen/keys.h"

namespace korvane {
namespace {

constexpr std::uint8_t carriage_return = 0x0D;

bool ends_an_enter(std::uint8_t byte) { return byte == 0x0A || byte == 0x00; }

// Takes one byte off the line as the filter sees it: true when it is a key,
// false when it was the second byte of an Enter and is dropped.
bool take(CallerKeys& keys, std::uint8_t byte) {
  const bool dropped = keys.after_cr && ends_an_enter(byte);
  keys.after_cr = !dropped && byte == carriage_return;
  return !dropped;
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
    if (key.gone || take(keys, key.byte)) return key;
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
  KeyState state = platform.test_key();
  if (state != KeyState::waiting || !keys.after_cr) return state;
  Key key = platform.read_key();
  if (key.gone) return KeyState::gone;
  if (!take(keys, key.byte)) return platform.test_key();
  keys.holding = true;
  keys.held = key.byte;
  return KeyState::waiting;
}

}  // namespace korvane
