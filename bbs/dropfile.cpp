#include "bbs/dropfile.h"

#include <span>

#include "bbs/doorsys.h"
#include "bbs/text_file.h"

namespace korvane {
namespace {

constexpr std::uint8_t line_feed = 0x0A;

// Every value's array holds its longest read and the NUL after it.
static_assert(sizeof DropValues{}.data_directory.bytes > data_directory_line.read_limit);
static_assert(sizeof DropValues{}.curspeed.bytes > speed_line.read_limit);
static_assert(sizeof DropValues{}.systemname.bytes > system_name_line.read_limit);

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

// Drops the last character of the text (its line feed, when the line fitted).
template <std::size_t N>
void remove_last_character(CText<N>& text) {
  std::size_t length = text.view().size();
  if (length > 0) text.bytes[length - 1] = '\0';
}

// Reads the lines after `previous` up to and including `line` into `value`,
// each overwriting the one before, then drops the last character (the line
// feed, when the line fitted).
template <std::size_t N>
void read_value(TextFile& file, CText<N>& value, DropLine previous, DropLine line) {
  for (int n = previous.number + 1; n <= line.number; ++n)
    read_line(file, std::span<char>(value.bytes), line.read_limit);
  remove_last_character(value);
}

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::uint32_t seconds_left(std::string_view text) {
  constexpr std::uint32_t most = 0xFFFFFFFF;
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  std::uint32_t whole = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    auto digit = static_cast<std::uint32_t>(text[at] - '0');
    whole = whole > (most - digit) / 10 ? most : whole * 10 + digit;
  }
  bool part = false;  // a fraction above zero
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
      part = part || text[at] != '0';
  }
  if (digits == 0) return 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at != text.size()) return 0;  // something other than a number
  return part && whole < most ? whole + 1 : whole;
}

namespace {

// The rest of the line, its line feed taken: true when it fits `text`
// (which then holds it), false when it is longer; `ended` once the file has.
bool read_short_line(TextFile& file, CText<24>& text, bool& ended) {
  std::size_t length = 0;
  int c = file.next();
  for (; c != end_of_file && c != line_feed; c = file.next()) {
    if (length + 1 < sizeof text.bytes) text.bytes[length] = static_cast<char>(c);
    ++length;
  }
  ended = c == end_of_file;
  if (length + 1 >= sizeof text.bytes) return false;
  text.bytes[length] = '\0';
  return true;
}

}  // namespace

void read_chain_before_question(Platform& platform, std::string_view path, DropValues& values) {
  TextFile file(platform, path);
  if (!file.is_open()) return;
  bool ended = false;
  for (int line = 1; line <= com_speed_line && !ended; ++line) {
    CText<24> text;  // as much of a line as a number needs; a longer one is no number
    if (!read_short_line(file, text, ended)) continue;
    if (line == user_number_line.number) values.usernum = user_number(text.view());
    if (line == screen_rows_line) values.screen_rows = short_screen_rows(text.view());
    if (line == time_left_line) values.time_left_seconds = seconds_left(text.view());
    if (line == com_port_line) {
      std::uint32_t port = door_sys_number(text.view());
      values.serial.port = port <= last_com_port ? static_cast<std::uint8_t>(port) : 0;
    }
    if (line == com_speed_line) values.serial.rate = door_sys_number(text.view());
  }
}

std::uint8_t short_screen_rows(std::string_view text) {
  constexpr std::uint8_t most_short = 24;
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  unsigned rows = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3; ++at, ++digits)
    rows = rows * 10 + static_cast<unsigned>(text[at] - '0');
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (digits == 0 || at != text.size() || rows > most_short) return 0;
  return static_cast<std::uint8_t>(rows);
}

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
  if (!file.is_open()) return AnsiCheck::cannot_open;
  char buffer[81];
  for (int line = 1; line < ansi_flag_line.number; ++line)
    read_line(file, buffer, ansi_flag_line.read_limit);
  return file.next() == '0' ? AnsiCheck::no_ansi : AnsiCheck::ansi;
}

bool read_chain_txt(Platform& platform, std::string_view path, DropValues& values) {
  TextFile file(platform, path);
  if (!file.is_open()) return false;

  CText<7> temp;
  read_line(file, std::span<char>(temp.bytes), user_number_line.read_limit);
  values.usernum = user_number(temp.view());

  read_value(file, values.data_directory, user_number_line, data_directory_line);
  read_value(file, values.curspeed, data_directory_line, speed_line);
  read_value(file, values.systemname, speed_line, system_name_line);
  return true;
}

}  // namespace korvane
