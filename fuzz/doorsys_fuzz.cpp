// Any bytes as DOOR.SYS, through its reader.
//
// The reader's values are checked against a plain model of the file: a DOS
// text stream cut into whole lines, each value its line cut to its array,
// each number its leading digits held at 2^32 - 1. Every text must stay
// NUL-terminated within its array; the reader may write nothing and must
// close the file.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/doorsys.h"
#include "fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

constexpr const char* door_sys_path = "/SBBS/NODE1/DOOR.SYS";

// The file's lines as a text-mode read sees them: no more than its first
// 64 KiB, carriage returns dropped, a Ctrl-Z ends the input, a last line
// without its line feed still a line.
std::vector<std::string> lines_of(std::string_view bytes) {
  std::string text;
  for (char c : bytes.substr(0, 65536)) {
    if (c == '\x1A') break;
    if (c != '\r') text += c;
  }
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Line n (from 1) as a C string in an array of `size` bytes: cut to size - 1,
// and ended at its first NUL; empty when the file lacks it.
std::string line_in(const std::vector<std::string>& lines, std::size_t n, std::size_t size) {
  if (n > lines.size()) return "";
  std::string text = lines[n - 1].substr(0, size - 1);
  return text.substr(0, text.find('\0'));
}

std::uint32_t number_in(const std::vector<std::string>& lines, std::size_t n) {
  std::string text = line_in(lines, n, 24);
  std::size_t at = text.find_first_not_of(" \t");
  unsigned long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = std::min<unsigned long long>(value * 10 + (text[at] - '0'), 0xFFFFFFFF);
  return static_cast<std::uint32_t>(value);
}

bool ansi_in(const std::vector<std::string>& lines) {
  std::string mode = line_in(lines, 20, 8);
  std::size_t at = mode.find_first_not_of(" \t");
  if (at == std::string::npos || mode.size() - at < 2) return true;
  std::string first_two = mode.substr(at, 2);
  for (char& c : first_two) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return first_two != "NG" && first_two != "7E";
}

template <std::size_t N>
void check_text(const CText<N>& text, const std::string& wanted, const char* name) {
  const void* nul = std::memchr(text.bytes, '\0', N);
  check(nul != nullptr, std::string(name) + " is NUL-terminated within its array");
  std::size_t length = static_cast<const char*>(nul) - text.bytes;
  check_equal(std::string_view(text.bytes, length), wanted, name);
}

template <std::size_t N>
void check_text(const CText<N>& text, const std::vector<std::string>& lines, std::size_t n,
                const char* name) {
  check_text(text, line_in(lines, n, N), name);
}

// Line 17 as the last call's area of `size` bytes shows it: a date
// MM-DD-YYYY or MM/DD/YYYY (blanks after it) without its century, any other
// text as it stands. The door looks at the line's first 15 characters.
std::string last_call_in(const std::vector<std::string>& lines, std::size_t size) {
  std::string date = line_in(lines, 17, 16);
  static const std::regex four_digit_year(R"(\d\d([-/])\d\d\1\d{4}[ \t]*)");
  if (std::regex_match(date, four_digit_year)) date.erase(6, 2);
  return date.substr(0, size - 1);
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  std::string file(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = lines_of(file);

  FakePlatform fake;
  fake.files[door_sys_path] = file;
  DoorSysValues v;
  check(read_door_sys(fake, door_sys_path, v), "a DOOR.SYS that opens is read");
  check(v.ansi == ansi_in(lines), "ANSI unless line 20 begins with NG or 7E");
  check_text(v.speed, lines, 2, "speed");
  check_text(v.user_name, lines, 10, "user's name");
  check_text(v.location, lines, 11, "location");
  check_text(v.home_phone, lines, 12, "home phone");
  check_text(v.data_phone, lines, 13, "data phone");
  check_text(v.last_on, last_call_in(lines, sizeof v.last_on.bytes), "last on");
  check_text(v.alias, lines, 36, "alias");
  const std::pair<std::uint32_t, std::size_t> numbers[] = {
      {v.security, 15},  {v.logons, 16},      {v.record, 26},       {v.uploads, 28},
      {v.downloads, 29}, {v.kb_uploaded, 48}, {v.kb_downloaded, 49}};
  for (auto [value, line] : numbers)
    check(value == number_in(lines, line), "line " + std::to_string(line) + " as a number");
  check(v.has_kilobytes == (lines.size() >= 49), "kilobytes exactly when line 49 is there");
  std::string_view handle = door_sys_handle(v);
  check(handle == v.alias.view() || handle == v.user_name.view(), "the handle is one of the names");

  check(fake.output.empty(), "the reader writes nothing");
  check(fake.open_files() == 0, "the reader closes the file");
  return 0;
}
