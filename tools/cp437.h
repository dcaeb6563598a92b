// Code page 437, the IBM PC character set the door writes, as Unicode.
#pragma once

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

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// CP437 bytes as UTF-8 text.
inline std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char byte : bytes) {
    auto code = static_cast<unsigned char>(byte);
    if (code < 0x80)
      out += byte;
    else
      append_utf8(out, cp437_high_half[code - 0x80]);
  }
  return out;
}

}  // namespace korvane
