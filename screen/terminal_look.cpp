#include "screen/terminal_look.h"

#include <cstddef>
#include <span>

#include "ansi/output.h"

namespace korvane {
namespace {

constexpr std::uint8_t escape = 0x1B;

// How often the line is looked at while the report is awaited.
constexpr std::uint16_t look_step_ms = 10;

// The column a UTF-8 terminal reports: the cursor moved one cell.
constexpr std::uint32_t utf8_column = 2;

// The most digits a report's number has here; a longer one is no report.
constexpr std::size_t most_digits = 5;

// A cursor position report as its bytes come: ESC [ row ; column R.
class ReportReader {
 public:
  enum class Step { more, report, not_a_report };

  // The next byte: more while it may still be a report. A byte that cannot
  // belong to one is not taken.
  Step take(std::uint8_t byte) {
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
        column_ = column_ * 10 + (byte - '0');
        break;
    }
    bytes_[count_++] = byte;
    return Step::more;
  }

  std::span<const std::uint8_t> taken() const { return {bytes_, count_}; }
  std::uint32_t column() const { return column_; }
  void reset() { *this = ReportReader(); }

 private:
  enum class Part { escape, bracket, row, column };
  Part part_ = Part::escape;
  std::size_t digits_ = 0;
  std::uint32_t column_ = 0;
  // ESC [ row ; column, each number at its longest.
  std::uint8_t bytes_[2 + most_digits + 1 + most_digits] = {};
  std::size_t count_ = 0;
};

enum class Fed { going, report, full };

// Keeps the bytes that turned out to be no report, as keys.
bool keep_all(CallerKeys& keys, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes)
    if (!keep_key(keys, byte)) return false;
  return true;
}

// One byte off the line: part of the report, or a key to keep. full once the
// keys kept fill their room.
Fed feed(ReportReader& report, CallerKeys& keys, std::uint8_t byte) {
  switch (report.take(byte)) {
    case ReportReader::Step::more:
      return Fed::going;
    case ReportReader::Step::report:
      return Fed::report;
    case ReportReader::Step::not_a_report:
      break;
  }
  if (!keep_all(keys, report.taken())) return Fed::full;
  report.reset();
  if (report.take(byte) == ReportReader::Step::more) return Fed::going;  // an ESC: a new start
  return keep_key(keys, byte) ? Fed::going : Fed::full;
}

// Reads the line until the report, the end of the time, or the caller's end.
TerminalLook await_report(Platform& platform, CallerKeys& keys) {
  ReportReader report;
  std::uint32_t waited = 0;
  for (;;) {
    KeyState state = platform.test_key();
    if (state == KeyState::gone) return TerminalLook::gone;
    if (state == KeyState::waiting) {
      Key key = platform.read_key();
      if (key.gone) return TerminalLook::gone;
      switch (feed(report, keys, key.byte)) {
        case Fed::going:
          continue;
        case Fed::report:
          return report.column() == utf8_column ? TerminalLook::utf8 : TerminalLook::cp437;
        case Fed::full:
          return TerminalLook::cp437;
      }
    }
    if (waited >= look_ms) break;
    platform.delay_ms(look_step_ms);
    waited += look_step_ms;
  }
  // The start of a report that never ended, or an ESC the caller typed.
  keep_all(keys, report.taken());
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
