#include "bbs/doorsys.h"

#include <span>

#include "bbs/text_file.h"

namespace korvane {
namespace {

constexpr int line_feed = 0x0A;
constexpr int last_line = 52;

char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

template <std::size_t N>
bool read_text(TextFile& file, CText<N>& into) {
  return read_whole_line(file, into.bytes);
}

bool read_number(TextFile& file, std::uint32_t& into) {
  CText<24> text;  // more digits than any 32-bit value has
  if (!read_text(file, text)) return false;
  into = door_sys_number(text.view());
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// MM-DD-YYYY or MM/DD/YYYY, with nothing but blanks after it.
bool has_four_digit_year(std::string_view date) {
  constexpr std::size_t length = 10;
  if (date.size() < length) return false;
  for (std::size_t at = length; at < date.size(); ++at)
    if (!is_blank(date[at])) return false;
  const char separator = date[2];
  if ((separator != '-' && separator != '/') || date[5] != separator) return false;
  constexpr std::size_t digits[] = {0, 1, 3, 4, 6, 7, 8, 9};
  for (std::size_t at : digits)
    if (!is_digit(date[at])) return false;
  return true;
}

// The last call's date as its area shows it: a four-digit year as its last
// two digits ("01-01-1971" as "01-01-71"), every other text cut to the area.
template <std::size_t N>
bool read_last_call(TextFile& file, CText<N>& into) {
  CText<16> date;
  if (!read_text(file, date)) return false;
  const std::string_view text = date.view();
  const bool century_dropped = has_four_digit_year(text);
  std::size_t kept = 0;
  for (std::size_t at = 0; at < text.size() && kept + 1 < N; ++at) {
    if (century_dropped && (at == 6 || at == 7)) continue;
    into.bytes[kept++] = text[at];
  }
  into.bytes[kept] = '\0';
  return true;
}

// NG (no graphics) and 7E (7-bit ASCII) are the modes without ANSI.
bool is_ansi_mode(std::string_view mode) {
  std::size_t at = 0;
  while (at < mode.size() && is_blank(mode[at])) ++at;
  if (mode.size() - at < 2) return true;
  char first = upper_case(mode[at]);
  char second = upper_case(mode[at + 1]);
  return !((first == 'N' && second == 'G') || (first == '7' && second == 'E'));
}

// "COM1:" to "COM4:" (or without the colon) name a port; anything else is a
// local caller.
std::uint8_t com_port(std::string_view text) {
  if (text.size() > 0 && text.back() == ':') text.remove_suffix(1);
  if (text.size() != 4 || upper_case(text[0]) != 'C' || upper_case(text[1]) != 'O' ||
      upper_case(text[2]) != 'M' || text[3] < '1' || text[3] > '0' + last_com_port)
    return 0;
  return static_cast<std::uint8_t>(text[3] - '0');
}

// Reads line `line` into its value, or past it when the screen does not use
// it. False once the file has no more lines.
bool take_line(TextFile& file, int line, DoorSysValues& values) {
  switch (line) {
    case 1: {
      CText<8> port;
      if (!read_text(file, port)) return false;
      values.serial.port = com_port(port.view());
      return true;
    }
    case 2:
      return read_text(file, values.speed);
    case 4:
      return read_number(file, values.node);
    case 5:
      return read_number(file, values.serial.rate);
    case 10:
      return read_text(file, values.user_name);
    case 11:
      return read_text(file, values.location);
    case 12:
      return read_text(file, values.home_phone);
    case 13:
      return read_text(file, values.data_phone);
    case 15:
      return read_number(file, values.security);
    case 16:
      return read_number(file, values.logons);
    case 17:
      return read_last_call(file, values.last_on);
    case 18: {
      CText<24> seconds;  // a longer line is cut, and then no number
      if (!read_text(file, seconds)) return false;
      values.time_left_seconds = seconds_left(seconds.view());
      return true;
    }
    case 20: {
      CText<8> mode;
      if (!read_text(file, mode)) return false;
      values.ansi = is_ansi_mode(mode.view());
      return true;
    }
    case 21: {
      CText<24> rows;  // a longer line is cut, and then no number
      if (!read_text(file, rows)) return false;
      values.screen_rows = short_screen_rows(rows.view());
      return true;
    }
    case 26:
      return read_number(file, values.record);
    case 28:
      return read_number(file, values.uploads);
    case 29:
      return read_number(file, values.downloads);
    case 36:
      return read_text(file, values.alias);
    case 48:
      return read_number(file, values.kb_uploaded);
    case 49:
      values.has_kilobytes = read_number(file, values.kb_downloaded);
      return values.has_kilobytes;
    default: {
      char skipped[1];
      return read_whole_line(file, skipped);
    }
  }
}

}  // namespace

bool read_whole_line(TextFile& file, std::span<char> into) {
  int c = file.next();
  if (c == end_of_file) return false;
  std::size_t kept = 0;
  for (; c != end_of_file && c != line_feed; c = file.next())
    if (kept + 1 < into.size()) into[kept++] = static_cast<char>(c);
  into[kept] = '\0';
  return true;
}

std::string_view drop_file_directory(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\' && path[start - 1] != ':')
    --start;
  return {path.data(), start};
}

bool names_door_sys(std::string_view path) { return names_drop_file(path, "DOOR.SYS"); }

bool names_drop_file(std::string_view path, std::string_view name) {
  const std::size_t start = drop_file_directory(path).size();
  std::string_view last(path.data() + start, path.size() - start);
  if (last.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (upper_case(last[i]) != name[i]) return false;
  return true;
}

bool names_unread_drop_file(std::string_view path) {
  static constexpr std::string_view names[] = {"CALLINFO.BBS", "PCBOARD.SYS", "SFDOORS.DAT",
                                               "EXITINFO.BBS"};
  for (std::string_view name : names)
    if (names_drop_file(path, name)) return true;
  // DORINFO*.DEF: DORINFO1.DEF for node 1, DORINFOA.DEF for node 10 and so on.
  constexpr std::string_view head = "DORINFO", tail = ".DEF";
  const std::size_t start = drop_file_directory(path).size();
  std::string_view last(path.data() + start, path.size() - start);
  if (last.size() < head.size() + tail.size()) return false;
  auto same = [](std::string_view text, std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i)
      if (upper_case(text[i]) != name[i]) return false;
    return true;
  };
  return same(last, head) && same({last.data() + last.size() - tail.size(), tail.size()}, tail);
}

bool read_door_sys(Platform& platform, std::string_view path, DoorSysValues& values) {
  TextFile file(platform, path, door_sys_reads);
  if (!file.is_open()) return false;
  for (int line = 1; line <= last_line && take_line(file, line, values); ++line) {
  }
  return true;
}

std::string_view door_sys_handle(const DoorSysValues& values) {
  std::string_view alias = values.alias.view();
  for (char c : alias)
    if (!is_blank(c)) return alias;
  return values.user_name.view();
}

std::uint32_t door_sys_number(std::string_view text) {
  constexpr std::uint32_t most = 0xFFFFFFFF;
  std::size_t at = 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  std::uint32_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    auto digit = static_cast<std::uint32_t>(text[at] - '0');
    value = value > (most - digit) / 10 ? most : value * 10 + digit;
  }
  return value;
}

}  // namespace korvane
