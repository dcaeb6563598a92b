#include "bbs/dropfile.h"

#include <span>

#include "bbs/text_file.h"
#include "screen/output.h"

namespace korvane {
namespace {

constexpr std::uint8_t line_feed = 0x0A;

// Takes up to `limit` characters, stopping after a line feed, which stays in
// the text. Stores them NUL-terminated in `into`; stores nothing, leaving
// `into` as it was, when the input had already ended. Never writes past
// `into`, whatever the limit.
void read_line(TextFile& file, std::span<char> into, std::size_t limit) {
  if (limit > into.size() - 1) limit = into.size() - 1;
  std::size_t taken = 0;
  while (taken < limit) {
    int c = file.next();
    if (c == end_of_file) break;
    into[taken++] = static_cast<char>(c);
    if (c == line_feed) break;
  }
  if (taken > 0) into[taken] = '\0';
}

template <std::size_t N>
void read_line(TextFile& file, CText<N>& into, std::size_t limit) {
  read_line(file, std::span<char>(into.bytes), limit);
}

// Drops the last character of the text (its line feed, when the line fitted).
template <std::size_t N>
void remove_last_character(CText<N>& text) {
  std::size_t length = text.view().size();
  if (length > 0) text.bytes[length - 1] = '\0';
}

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int16_t user_number(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_white_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint32_t value = 0;  // unsigned, so that any run of digits wraps instead of overflowing
  while (at < text.size() && text[at] >= '0' && text[at] <= '9')
    value = value * 10 + static_cast<std::uint32_t>(text[at++] - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

AnsiCheck test_user_ansi(Platform& platform, std::string_view path) {
  TextFile file(platform, path);
  if (!file.is_open()) {
    put(platform, "\nError:  Can not read from ");
    put(platform, path);
    put(platform, ". \n");
    return AnsiCheck::cannot_open;
  }
  char buffer[81];
  for (int line = 1; line <= 13; ++line) read_line(file, buffer, 79);
  return file.next() == '0' ? AnsiCheck::no_ansi : AnsiCheck::ansi;
}

bool see_chaintxt(Platform& platform, std::string_view path, DropValues& values) {
  TextFile file(platform, path);
  if (!file.is_open()) return false;

  CText<7> temp;
  read_line(file, temp, 5);
  values.usernum = user_number(temp.view());

  for (int line = 2; line <= 18; ++line) read_line(file, values.data, 80);
  remove_last_character(values.data);
  for (int line = 19; line <= 20; ++line) read_line(file, values.curspeed, 22);
  remove_last_character(values.curspeed);
  for (int line = 21; line <= 22; ++line) read_line(file, values.systemname, 50);
  remove_last_character(values.systemname);
  return true;
}

}  // namespace korvane
