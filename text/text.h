// Text in fixed arrays, for the logic, which has no heap: the length of a
// NUL-terminated text, and a small text that is built by appending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane {

// The characters before the first NUL, never past the end of `bytes`.
constexpr std::size_t length_to_nul(std::span<const char> bytes) {
  std::size_t length = 0;
  while (length < bytes.size() && bytes[length] != '\0') ++length;
  return length;
}

// The same for a text whose only bound is its NUL (a command-line argument).
// Named apart so that an array never takes this form by decaying to a pointer.
constexpr std::size_t unbounded_length_to_nul(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Up to `Capacity` characters, always followed by a NUL. What does not fit
// is dropped, so that no append can write past the array.
template <std::size_t Capacity>
class Text {
 public:
  static constexpr std::size_t capacity = Capacity;

  constexpr Text() { bytes_[0] = '\0'; }
  constexpr explicit Text(std::string_view part) : Text() { append(part); }

  constexpr Text& append(std::string_view part) {
    for (char c : part) append(c);
    return *this;
  }

  constexpr Text& append(char c) {
    if (length_ < Capacity) {
      bytes_[length_++] = c;
      bytes_[length_] = '\0';
    }
    return *this;
  }

  // The value in decimal, without leading zeros.
  constexpr Text& append_decimal(std::uint64_t value) {
    char reversed[20];  // 18446744073709551615
    std::size_t count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) append(reversed[--count]);
    return *this;
  }

  // The value in decimal, with a minus sign when it is negative.
  constexpr Text& append_signed(std::int64_t value) {
    if (value < 0) append('-');
    // The magnitude in unsigned arithmetic, so that the most negative value
    // has one.
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    return append_decimal(value < 0 ? 0 - magnitude : magnitude);
  }

  constexpr std::size_t size() const { return length_; }
  constexpr std::string_view view() const { return {bytes_, length_}; }
  // The characters and the NUL after them.
  constexpr const char* c_str() const { return bytes_; }

 private:
  char bytes_[Capacity + 1];
  std::size_t length_ = 0;
};

}  // namespace korvane
