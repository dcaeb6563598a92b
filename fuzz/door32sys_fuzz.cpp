// Any bytes as DOOR32.SYS, through its reader, with the test board's DOOR.SYS
// beside it.
//
// The reader's line, names and numbers are checked against a plain model of
// the file (a DOS text stream cut into whole lines); the values it lacks must
// come from DOOR.SYS exactly when a name there is the caller's, and stay
// unset otherwise. The reader may write nothing and must close every file.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/door32sys.h"
#include "fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

constexpr const char* door32_path = "/mystic/temp1/DOOR32.SYS";
constexpr const char* beside_path = "/mystic/temp1/DOOR.SYS";

std::vector<std::string> lines_of(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c != '\r') text += c;
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Line n (from 1) as kept in an array of `size` bytes, ended at its first NUL.
std::string line_in(const std::vector<std::string>& lines, std::size_t n, std::size_t size) {
  if (n > lines.size()) return "";
  std::string line = lines[n - 1].substr(0, size - 1);
  return line.substr(0, line.find('\0'));
}

// Equal in any case without the blanks around them, and not blank.
bool same_name(std::string a, std::string b) {
  auto trim = [](std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && blank(s[start])) ++start;
    s.erase(0, start);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  a = trim(a);
  return !a.empty() && a == trim(b);
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  std::string file(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = lines_of(file);

  FakePlatform fake;
  fake.files[door32_path] = file;
  fake.files[beside_path] = test_board::door_sys_file();
  Door32Line line;
  DoorSysValues v;
  check(read_door32_sys(fake, door32_path, line, v), "a DOOR32.SYS that opens is read");
  check(!v.has_counts, "DOOR32.SYS alone holds no counts");
  check(line.comm_type == door_sys_number(line_in(lines, 1, 24)), "line 1 as a number");
  check(line.handle == door32_handle(line_in(lines, 2, 24)), "line 2 as a handle");
  check(v.record == door_sys_number(line_in(lines, 5, 24)), "line 5 as a number");
  check(v.security == door_sys_number(line_in(lines, 8, 24)), "line 8 as a number");
  check_equal(v.speed.view(), line_in(lines, 3, sizeof v.speed), "speed");
  check_equal(v.user_name.view(), line_in(lines, 6, sizeof v.user_name), "real name");
  check_equal(v.alias.view(), line_in(lines, 7, sizeof v.alias), "alias");
  check(v.time_left_seconds % 60 == 0, "the time left in whole minutes");

  add_door_sys_beside(fake, door32_path, v);
  bool same = false;
  for (std::string_view name : {"Jane Harbor", "JANE"})
    same = same || same_name(std::string(v.user_name.view()), std::string(name)) ||
           same_name(std::string(v.alias.view()), std::string(name));
  check(v.has_counts == same, "the values beside it exactly when it is the same caller's");
  check(v.has_counts ? v.logons == 120 : v.logons == 0, "logons from DOOR.SYS or none");
  check(v.has_counts == (v.location.view() == "Lakeside, ON"), "the city from DOOR.SYS or none");
  std::string_view handle = door_sys_handle(v);
  check(handle == v.alias.view() || handle == v.user_name.view(), "the handle is one of the names");

  check(fake.output.empty(), "the reader writes nothing");
  check(fake.open_files() == 0, "the reader closes its files");
  return 0;
}
