/*
 * Builds the drop files and user lists that tests read back, and the tables of files with their
 * expected results. The drop-file builders fill a DropFile with values by line number, lay the
 * caller's changes over them where they take any, and let text() join the lines. The golden tables
 * are made from numbered_drop_file(), so their expected values follow from line positions and read
 * limits.
 */
#include "bbs/test_board.h"

namespace korvane::test_board {

std::string DropFile::text() const {
  std::string file;
  for (int n = 1; n <= count; ++n) {
    auto line = lines.find(n);
    file += (line != lines.end() ? line->second : filler(n)) + line_end;
  }
  return file;
}

// DropFile::filler is a plain function pointer, so a filler has this signature and captures
// nothing.
std::string numbered_line(int line) { return "line " + std::to_string(line); }

DropFile drop_file(int usernum) {
  return {.lines = {{1, std::to_string(usernum)},
                    {14, "1"},
                    {18, std::string(data_directory)},
                    {20, std::string(speed)},
                    {22, std::string(system_name)}}};
}

// Low byte first: 0x1234 is stored as 34 12.
void set16(Bytes<2>& field, std::uint16_t value) {
  field = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

void set32(Bytes<4>& field, std::uint32_t value) {
  // The product binds before the shift, so the shifts are 0, 8, 16 and 24 bits: 0x12345678 is
  // stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(value >> 8 * i);
}

// Records are appended with an explicit length because they may contain NULs. The first is record
// 0, so a caller with usernum 1 is found in the second.
std::string user_list(const std::vector<userrec>& records) {
  std::string file;
  for (userrec record : records)
    file.append(reinterpret_cast<const char*>(record.bytes().data()), record.bytes().size());
  return file;
}

std::string numbered_drop_file(const std::map<int, std::string>& changed, int lines,
                               const std::string& line_end) {
  DropFile file{.lines = {{1, std::to_string(golden_usernum)},
                          {14, "1"},
                          {18, golden_data},
                          {20, golden_speed},
                          {22, golden_system}},
                .count = lines,
                .filler = numbered_line,
                .line_end = line_end};
  // Assignment replaces a golden value already on that line, where insert() would keep it. A
  // change to a line above `lines` has no effect.
  for (const auto& [line, text] : changed) file.lines[line] = text;
  return file.text();
}

std::vector<GoldenValues> golden_values() {
  const std::string x100(100, 'x');
  const std::string d80 = "/" + std::string(78, 'd') + "/";
  // Cuts off the final CR LF, so the character dropped from the system name is its last "S".
  const std::string last_without_end =
      numbered_drop_file({}, 22).substr(0, numbered_drop_file({}, 22).size() - 2);
  return {
      {"CR LF line ends", numbered_drop_file(), golden_usernum, golden_data, golden_speed,
       golden_system},
      {"LF line ends", numbered_drop_file({}, 25, "\n"), golden_usernum, golden_data, golden_speed,
       golden_system},
      {"stray carriage returns are dropped",
       numbered_drop_file({{18, "/bbs/\r\rdata/"}, {20, "\r38400"}}, 25, "\r\r\n"), golden_usernum,
       golden_data, golden_speed, golden_system},
      {"lines that just fit keep the layout",
       numbered_drop_file({{1, "1234"}, {5, std::string(79, 'x')}, {20, std::string(21, 's')}}),
       1234, golden_data, std::string(21, 's'), golden_system},
      {"five digits leave line 1's newline to the next read", numbered_drop_file({{1, "12345"}}),
       12345, "line 17", "line 19", "line 21"},
      {"40000 wraps to 16 bits", numbered_drop_file({{1, "40000"}}), -25536, "line 17", "line 19",
       "line 21"},
      {"a long line among 2 to 18 shifts every later value", numbered_drop_file({{5, x100}}),
       golden_usernum, "line 17", "line 19", "line 21"},
      {"line 18 of 80 characters loses its last", numbered_drop_file({{18, d80}}), golden_usernum,
       d80.substr(0, 79), "line 19", "line 21"},
      {"line 20 longer than its read", numbered_drop_file({{20, std::string(30, 's')}}),
       golden_usernum, golden_data, std::string(21, 's'), "line 21"},
      {"line 22 longer than its read", numbered_drop_file({{22, std::string(60, 'n')}}),
       golden_usernum, golden_data, golden_speed, std::string(49, 'n')},
      {"a last line without line end loses a real character", last_without_end, golden_usernum,
       golden_data, golden_speed, "Korvane Test BB"},
      {"20 lines", numbered_drop_file({}, 20), golden_usernum, golden_data, golden_speed, ""},
      {"19 lines", numbered_drop_file({}, 19), golden_usernum, golden_data, "line 19", ""},
      {"10 lines", numbered_drop_file({}, 10), golden_usernum, "line 10", "", ""},
      {"a single line", numbered_drop_file({}, 1), golden_usernum, "", "", ""},
      {"an empty file", "", 0, "", "", ""},
      {"Ctrl-Z at the start of line 19 ends the input",
       numbered_drop_file({}, 18) + ctrl_z +
           numbered_drop_file({}, 25).substr(numbered_drop_file({}, 18).size()),
       golden_usernum, golden_data, "", ""},
      {"Ctrl-Z inside line 18", numbered_drop_file({{18, std::string("/bbs/da") + ctrl_z + "ta/"}}),
       golden_usernum, "/bbs/d", "", ""},
  };
}

std::vector<GoldenAnsiFlag> golden_ansi_flags() {
  const std::string x100(100, 'x');
  return {
      {"line 14 is 0", numbered_drop_file({{14, "0"}}), AnsiCheck::no_ansi},
      {"line 14 is 0 with LF ends", numbered_drop_file({{14, "0"}}, 25, "\n"), AnsiCheck::no_ansi},
      {"line 14 begins with 0", numbered_drop_file({{14, "0 and more"}}), AnsiCheck::no_ansi},
      {"a carriage return before the 0 is dropped", numbered_drop_file({{14, "\r0"}}),
       AnsiCheck::no_ansi},
      {"line 14 is 1", numbered_drop_file(), AnsiCheck::ansi},
      {"line 14 is empty", numbered_drop_file({{14, ""}}), AnsiCheck::ansi},
      {"a space before the 0", numbered_drop_file({{14, " 0"}}), AnsiCheck::ansi},
      {"13 lines", numbered_drop_file({}, 13), AnsiCheck::ansi},
      {"an empty file", "", AnsiCheck::ansi},
      {"Ctrl-Z before line 14",
       numbered_drop_file({{10, ctrl_z + std::string("line 10")}, {14, "0"}}), AnsiCheck::ansi},
      {"a line of 78 keeps the layout", numbered_drop_file({{3, std::string(78, 'x')}, {14, "0"}}),
       AnsiCheck::no_ansi},
      {"a long line makes line 13 the one tested", numbered_drop_file({{3, x100}, {13, "0"}}),
       AnsiCheck::no_ansi},
      {"a long line moves line 14 out of reach", numbered_drop_file({{3, x100}, {14, "0"}}),
       AnsiCheck::ansi},
  };
}

std::string door_sys_file(const std::map<int, std::string>& changed, int lines,
                          const std::string& line_end) {
  // Built once and copied into each DropFile, so one call's changes never reach the next. With 31
  // lines the entries from 36 on are not written.
  static const std::map<int, std::string> used = {
      {1, "COM1:"},         {2, "38400"},         {10, "Jane Harbor"}, {11, "Lakeside, ON"},
      {12, "613-555-0100"}, {13, "613-555-0199"}, {14, "SECRET"},      {15, "90"},
      {16, "120"},          {17, "04/05/95"},     {20, "GR"},          {26, "7"},
      {28, "25"},           {29, "40"},           {36, "JANE"},        {48, "3200"},
      {49, "1600"},         {52, "13"},
  };
  DropFile file{.lines = used, .count = lines, .filler = numbered_line, .line_end = line_end};
  for (const auto& [line, text] : changed) file.lines[line] = text;
  return file.text();
}

std::string door32_sys_file(const std::map<int, std::string>& changed, int lines,
                            const std::string& line_end) {
  static const std::map<int, std::string> used = {
      {1, "2"},  {2, "5"},           {3, "38400"}, {4, "Mystic 1.12 A48"},
      {5, "7"},  {6, "Jane Harbor"}, {7, "JANE"},  {8, "90"},
      {9, "45"}, {10, "1"},          {11, "1"},
  };
  DropFile file{.lines = used, .count = lines, .filler = numbered_line, .line_end = line_end};
  for (const auto& [line, text] : changed) file.lines[line] = text;
  return file.text();
}

}  // namespace korvane::test_board
