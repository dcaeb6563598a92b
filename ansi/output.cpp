#include "ansi/output.h"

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

NumberText format_number(std::int16_t value) {
  NumberText text{};
  // Work in 32 bits so that -32768 has a positive counterpart.
  std::int32_t n = value;
  bool negative = n < 0;
  if (negative) n = -n;
  char reversed[6];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (negative) text.digits[text.length++] = '-';
  while (count > 0) text.digits[text.length++] = reversed[--count];
  text.digits[text.length] = '\0';
  return text;
}

bool put_number(Platform& platform, std::int16_t value) {
  return put(platform, format_number(value).view());
}

namespace {

// A control sequence "ESC[" with its numbers and final byte, built in a
// buffer long enough for two 16-bit numbers at their longest.
class Sequence {
 public:
  Sequence() { append("\x1B["); }
  Sequence& append(std::string_view part) {
    for (char c : part) bytes_[used_++] = c;
    return *this;
  }
  Sequence& number(std::int16_t value) { return append(format_number(value).view()); }
  std::string_view view() const { return {bytes_, used_}; }

 private:
  char bytes_[16];  // ESC [ -32768 ; -32768 H
  std::size_t used_ = 0;
};

}  // namespace

bool cursor_to(Platform& platform, std::int16_t x, std::int16_t y) {
  // ESC[y;xH: cursor position, row first.
  return put(platform, Sequence().number(y).append(";").number(x).append("H").view());
}

bool cursor_left(Platform& platform, std::int16_t amount) {
  // ESC[nD: cursor back n columns.
  return put(platform, Sequence().number(amount).append("D").view());
}

bool clear(Platform& platform) {
  return put(platform, "\x1B[2J");  // ESC[2J: erase the whole display
}

}  // namespace korvane
