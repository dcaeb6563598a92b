// Drop files, user records and user lists as the tests build them, in one
// place: the unit tests and the fuzz targets all make their boards here. The
// layout is written from the BBS's side (line numbers, record bytes), apart
// from the readers' own code, so that a reader that looks in the wrong place
// shows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/dropfile.h"
#include "bbs/userrec.h"

namespace korvane::test_board {

// A drop file line by line: the lines given (numbered from 1), every other
// line filler(n), each followed by line_end.
struct DropFile {
  std::map<int, std::string> lines;
  int count = 22;
  std::string (*filler)(int line) = [](int) { return std::string("x"); };
  std::string line_end = "\r\n";

  std::string text() const;
};

// "line n": a filler that shows which line a value came from.
std::string numbered_line(int line);

// The board the door's runs are tested on: caller `usernum` with ANSI, data
// directory "/bbs/data/", speed "38400" and system name "Test BBS", in 22
// lines.
inline constexpr std::string_view data_directory = "/bbs/data/";
inline constexpr std::string_view speed = "38400";
inline constexpr std::string_view system_name = "Test BBS";
DropFile drop_file(int usernum = 1);

// A record's fields as the BBS stores them: text cut at the field's width
// and padded with NULs, numbers little-endian.
template <std::size_t N>
void set_text(Bytes<N>& field, std::string_view text) {
  field.fill(0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), N));
}
void set16(Bytes<2>& field, std::uint16_t value);
void set32(Bytes<4>& field, std::uint32_t value);

// A drop-file value as the reader leaves it: NUL-terminated within its array.
template <std::size_t N>
void set_text(CText<N>& value, std::string_view text) {
  std::memset(value.bytes, 0, N);
  std::memcpy(value.bytes, text.data(), std::min(text.size(), N - 1));
}

// USER.LST holding these records in order, record n at byte n * 1024.
std::string user_list(const std::vector<userrec>& records);

// A DOOR.SYS as a board writes it, of `lines` lines (52, or 31 for the old
// form), with some lines replaced: a caller's values on the lines the door
// reads (speed 38400, name "Jane Harbor", alias "JANE", ...), "line n" on
// every other line.
std::string door_sys_file(const std::map<int, std::string>& changed = {}, int lines = 52,
                          const std::string& line_end = "\r\n");

// A DOOR32.SYS as a board writes it, of `lines` lines (11, or 12 with an
// empty last one), with some lines replaced: the caller of door_sys_file() on
// a telnet socket, handle 5, with 45 minutes left, ANSI, node 1.
std::string door32_sys_file(const std::map<int, std::string>& changed = {}, int lines = 11,
                            const std::string& line_end = "\r\n");

// --- Golden drop files: files with the values a reader must take from them,
// worked out by hand from the file's layout. The unit tests hold the readers
// to them, and the drop-file fuzz target its model of the readers.

// The values of numbered_drop_file() where the door looks for them.
inline constexpr std::int16_t golden_usernum = 42;
inline constexpr const char* golden_data = "/bbs/data/";
inline constexpr const char* golden_speed = "38400";
inline constexpr const char* golden_system = "Korvane Test BBS";
inline constexpr const char* ctrl_z = "\x1A";

// A well-formed drop file of `lines` lines, with some lines replaced: the
// golden values where the door looks for them, "line n" everywhere else.
std::string numbered_drop_file(const std::map<int, std::string>& changed = {}, int lines = 25,
                               const std::string& line_end = "\r\n");

struct GoldenValues {
  const char* name;
  std::string file;
  std::int16_t usernum;
  std::string data;
  std::string curspeed;
  std::string systemname;
};
std::vector<GoldenValues> golden_values();

struct GoldenAnsiFlag {
  const char* name;
  std::string file;
  AnsiCheck expected;
};
std::vector<GoldenAnsiFlag> golden_ansi_flags();

}  // namespace korvane::test_board
