#include "screen/terminal_look.h"

#include <cstddef>
#include <span>

#include "ansi/output.h"

namespace korvane {
namespace {

// How often the line is looked at while the report is awaited.
constexpr std::uint16_t look_step_ms = 10;

// The column a UTF-8 terminal reports: the cursor moved one cell.
constexpr std::uint32_t utf8_column = 2;

// Keeps the bytes that turned out to be no report, as keys. The room for
// them was made sure of before the byte was read.
void keep_all(CallerKeys& keys, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) keep_key(keys, byte);
}

// Whether the keys kept have room for what the next byte may turn out to be:
// the report's bytes so far and itself, all keys.
bool room_for_next(const CallerKeys& keys, const CursorReport& report) {
  return kept_room_left(keys) >= report.taken().size() + 1;
}

// One byte off the line: part of the report (true once it is whole), or a
// key to keep.
bool feed(CursorReport& report, CallerKeys& keys, std::uint8_t byte) {
  switch (report.take(byte)) {
    case CursorReport::Step::more:
      return false;
    case CursorReport::Step::report:
      return true;
    case CursorReport::Step::not_a_report:
      break;
  }
  keep_all(keys, report.taken());
  report.reset();
  if (report.take(byte) == CursorReport::Step::more) return false;  // an ESC: a new start
  keep_key(keys, byte);
  return false;
}

// Reads the line until the report, the end of the time, the caller's end, or
// the keys kept filling their room: the keys typed after that stay on the
// line for the question, unread, so that none is lost. Without the report,
// it may still come, and is then no key.
TerminalLook await_report(Platform& platform, CallerKeys& keys) {
  CursorReport report;
  std::uint32_t waited = 0;
  while (room_for_next(keys, report)) {
    KeyState state = platform.test_key();
    if (state == KeyState::gone) return TerminalLook::gone;
    if (state == KeyState::waiting) {
      Key key = platform.read_key();
      if (key.gone) return TerminalLook::gone;
      if (!feed(report, keys, key.byte)) continue;
      return report.column() == utf8_column ? TerminalLook::utf8 : TerminalLook::cp437;
    }
    if (waited >= look_ms) break;
    platform.delay_ms(look_step_ms);
    waited += look_step_ms;
  }
  await_late_report(platform, keys, report);
  return TerminalLook::cp437;
}

}  // namespace

TerminalLook look_at_terminal(Platform& platform, CallerKeys& keys) {
  // CR to the line's start, U+2591 in UTF-8, ESC[6n: where is the cursor?
  if (!put(platform, "\r\xE2\x96\x91\x1B[6n")) return TerminalLook::gone;
  TerminalLook look = await_report(platform, keys);
  if (look == TerminalLook::gone) return look;
  // CR, ESC[K: erase what the look showed, to the line's end.
  return put(platform, "\r\x1B[K") ? look : TerminalLook::gone;
}

}  // namespace korvane
