#include "bbs/door32sys.h"

#include "bbs/text_file.h"
#include "text/text.h"

namespace korvane {
namespace {

constexpr int last_line = 12;
constexpr std::uint32_t seconds_per_minute = 60;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// The text without the blanks around it.
std::string_view trimmed(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && is_blank(text[start])) ++start;
  while (end > start && is_blank(text[end - 1])) --end;
  return {text.data() + start, end - start};
}

// Two names that are the same caller's: equal in any case once trimmed, and
// not blank.
bool same_name(std::string_view one, std::string_view other) {
  one = trimmed(one);
  other = trimmed(other);
  if (one.empty() || one.size() != other.size()) return false;
  for (std::size_t i = 0; i < one.size(); ++i)
    if (upper_case(one[i]) != upper_case(other[i])) return false;
  return true;
}

// Whether the text begins with `start` (in capitals), in any case.
bool begins_in_any_case(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (upper_case(text[i]) != start[i]) return false;
  return true;
}

// Whether two files' times are known and no more than beside_seconds apart.
bool written_together(FileTime one, FileTime other) {
  if (!one.known || !other.known) return false;
  const std::int64_t apart = one.seconds - other.seconds;
  return apart <= beside_seconds && apart >= -beside_seconds;
}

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

// The emulation line: 0 is plain ASCII; a blank line says nothing, so ANSI.
bool read_emulation(TextFile& file, bool& ansi) {
  CText<24> text;
  if (!read_text(file, text)) return false;
  std::string_view mode = trimmed(text.view());
  ansi = mode.empty() || mode[0] < '0' || mode[0] > '9' || door_sys_number(mode) != 0;
  return true;
}

bool take_line(TextFile& file, int line, Door32Line& door32, DoorSysValues& values) {
  switch (line) {
    case 1:
      return read_number(file, door32.comm_type);
    case 2: {
      CText<24> text;
      if (!read_text(file, text)) return false;
      door32.handle = door32_handle(text.view());
      door32.handle_is_number = door32_handle_is_number(text.view());
      return true;
    }
    case 3:
      return read_text(file, values.speed);
    case 4: {
      CText<24> software;
      if (!read_text(file, software)) return false;
      door32.synchronet = begins_in_any_case(trimmed(software.view()), "SYNCHRONET");
      return true;
    }
    case 5:
      return read_number(file, values.record);
    case 6:
      return read_text(file, values.user_name);
    case 7:
      return read_text(file, values.alias);
    case 8:
      return read_number(file, values.security);
    case 9: {
      std::uint32_t minutes = 0;
      if (!read_number(file, minutes)) return false;
      constexpr std::uint32_t most_minutes = 0xFFFFFFFF / seconds_per_minute;
      values.time_left_seconds =
          (minutes < most_minutes ? minutes : most_minutes) * seconds_per_minute;
      return true;
    }
    case 10:
      return read_emulation(file, values.ansi);
    case 11:
      return read_number(file, values.node);
    default: {
      char skipped[1];
      return read_whole_line(file, skipped);
    }
  }
}

}  // namespace

bool names_door32_sys(std::string_view path) { return names_drop_file(path, "DOOR32.SYS"); }

bool uses_socket(const Door32Line& line) {
  return line.comm_type == comm_type_telnet && line.handle > 0;
}

bool may_use_socket(const Door32Line& line) {
  return line.comm_type == comm_type_local && line.handle > 0;
}

bool names_no_handle(const Door32Line& line) {
  return line.comm_type == comm_type_telnet && !line.handle_is_number;
}

bool read_door32_sys(Platform& platform, std::string_view path, Door32Line& line,
                     DoorSysValues& values) {
  TextFile file(platform, path, door_sys_reads);
  if (!file.is_open()) return false;
  values.has_counts = false;
  for (int number = 1; number <= last_line && take_line(file, number, line, values); ++number) {
  }
  return true;
}

void add_door_sys_beside(Platform& platform, std::string_view path, DoorSysValues& values) {
  std::string_view directory = drop_file_directory(path);
  Text<260> beside;
  beside.append(directory).append("DOOR.SYS");
  if (beside.size() != directory.size() + 8) return;  // too long a directory to name it
  DoorSysValues other;
  if (!read_door_sys(platform, beside.view(), other)) return;
  const std::string_view names[] = {other.user_name.view(), other.alias.view()};
  bool same_caller = false;
  for (std::string_view name : names)
    same_caller = same_caller || same_name(name, values.user_name.view()) ||
                  same_name(name, values.alias.view());
  if (!same_caller ||
      !written_together(platform.file_modified(path), platform.file_modified(beside.view())))
    return;
  values.has_counts = true;
  values.logons = other.logons;
  values.last_on = other.last_on;
  values.uploads = other.uploads;
  values.downloads = other.downloads;
  values.has_kilobytes = other.has_kilobytes;
  values.kb_uploaded = other.kb_uploaded;
  values.kb_downloaded = other.kb_downloaded;
  values.location = other.location;
  values.home_phone = other.home_phone;
  values.data_phone = other.data_phone;
  values.screen_rows = other.screen_rows;
}

std::int64_t door32_handle(std::string_view text) {
  constexpr std::uint64_t most = 0x7FFFFFFFFFFFFFFF;
  std::size_t at = 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  // Held at `most` by comparisons with constants only: the 16-bit DOS build
  // has no 64-bit division.
  constexpr std::uint64_t most_tens = most / 10;
  constexpr std::uint64_t most_units = most % 10;
  std::uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    auto digit = static_cast<std::uint64_t>(text[at] - '0');
    const bool over = value > most_tens || (value == most_tens && digit > most_units);
    value = over ? most : value * 10 + digit;
  }
  const auto magnitude = static_cast<std::int64_t>(value);
  return negative ? -magnitude : magnitude;
}

bool door32_handle_is_number(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return true;
  if (text[0] == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace korvane
