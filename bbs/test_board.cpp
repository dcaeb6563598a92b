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

std::string numbered_line(int line) { return "line " + std::to_string(line); }

DropFile drop_file(int usernum) {
  return {.lines = {{1, std::to_string(usernum)},
                    {14, "1"},
                    {18, std::string(data_directory)},
                    {20, std::string(speed)},
                    {22, std::string(system_name)}}};
}

void set16(Bytes<2>& field, std::uint16_t value) {
  field = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

void set32(Bytes<4>& field, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(value >> 8 * i);
}

std::string user_list(const std::vector<userrec>& records) {
  std::string file;
  for (userrec record : records)
    file.append(reinterpret_cast<const char*>(record.bytes().data()), record.bytes().size());
  return file;
}

}  // namespace korvane::test_board
