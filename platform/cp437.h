// Code page 437, the IBM PC character set the door writes, as Unicode: the
// one table that the hosts' UTF-8 line, the demo's relay and the tests'
// terminal all convert by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// The characters of bytes 0x80 to 0xFF. Bytes below 0x80 are ASCII, and the
// control characters of the escape sequences stay as they are.
inline constexpr char32_t cp437_high_half[] =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof cp437_high_half / sizeof cp437_high_half[0] == 128 + 1);

// One CP437 byte as UTF-8: one byte below 0x80, two or three above.
struct Utf8Character {
  std::uint8_t bytes[3] = {};
  std::uint8_t length = 0;
};

// A character of the Basic Multilingual Plane (all that CP437 has) as UTF-8.
constexpr Utf8Character utf8_of(char32_t c) {
  if (c < 0x80) return {{static_cast<std::uint8_t>(c)}, 1};
  if (c < 0x800)
    return {
        {static_cast<std::uint8_t>(0xC0 | c >> 6), static_cast<std::uint8_t>(0x80 | (c & 0x3F))},
        2};
  return {
      {static_cast<std::uint8_t>(0xE0 | c >> 12), static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)),
       static_cast<std::uint8_t>(0x80 | (c & 0x3F))},
      3};
}

constexpr Utf8Character cp437_as_utf8(std::uint8_t byte) {
  return byte < 0x80 ? utf8_of(byte) : utf8_of(cp437_high_half[byte - 0x80]);
}

inline void append_utf8(std::string& out, Utf8Character c) {
  out.append(reinterpret_cast<const char*>(c.bytes), c.length);
}
inline void append_utf8(std::string& out, char32_t c) { append_utf8(out, utf8_of(c)); }

// CP437 bytes as UTF-8 text.
inline std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char byte : bytes) append_utf8(out, cp437_as_utf8(static_cast<std::uint8_t>(byte)));
  return out;
}

}  // namespace korvane
