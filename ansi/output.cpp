#include "ansi/output.h"

#include "text/text.h"

namespace korvane {
namespace {

constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t line_feed = 0x0A;

// Expands line feeds into a small buffer and hands each full buffer on.
class Expander {
 public:
  explicit Expander(Platform& platform) : platform_(platform) {}

  void add(std::uint8_t byte) {
    if (byte == line_feed) push(carriage_return);
    push(byte);
  }

  bool finish() {
    flush();
    return ok_;
  }

 private:
  void push(std::uint8_t byte) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = byte;
  }

  void flush() {
    if (used_ == 0) return;
    if (!platform_.write(std::span<const std::uint8_t>(buffer_, used_))) ok_ = false;
    used_ = 0;
  }

  Platform& platform_;
  std::uint8_t buffer_[512];
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace

bool put(Platform& platform, std::span<const std::uint8_t> bytes) {
  Expander out(platform);
  for (std::uint8_t byte : bytes) out.add(byte);
  return out.finish();
}

bool put(Platform& platform, std::string_view text) {
  Expander out(platform);
  for (char c : text) out.add(static_cast<std::uint8_t>(c));
  return out.finish();
}

bool put_number(Platform& platform, std::int16_t value) {
  return put(platform, Text<6>().append_signed(value).view());  // -32768
}

namespace {

// A control sequence: ESC [, then its numbers and final byte. Long enough for
// two 16-bit numbers at their longest: ESC [ -32768 ; -32768 H.
using Sequence = Text<16>;

}  // namespace

bool cursor_to(Platform& platform, std::int16_t x, std::int16_t y) {
  // ESC[y;xH: cursor position, row first.
  return put(platform,
             Sequence("\x1B[").append_signed(y).append(';').append_signed(x).append('H').view());
}

bool cursor_left(Platform& platform, std::int16_t amount) {
  // ESC[nD: cursor back n columns.
  return put(platform, Sequence("\x1B[").append_signed(amount).append('D').view());
}

bool clear(Platform& platform) {
  return put(platform, "\x1B[2J");  // ESC[2J: erase the whole display
}

}  // namespace korvane
