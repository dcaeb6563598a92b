// A DOOR.SYS for tests, as a board writes it, with any line changed: shared
// by the reader's, the run's and the fuzz target's tests.
#pragma once

#include <map>
#include <string>

namespace korvane::doorsys_fixture {

// Line n of the file: the lines the door reads hold a caller's values, every
// other line its number ("line n").
inline std::string standard_line(int n) {
  static const std::map<int, std::string> used = {
      {1, "COM1:"},         {2, "38400"},         {10, "Jane Harbor"}, {11, "Lakeside, ON"},
      {12, "613-555-0100"}, {13, "613-555-0199"}, {14, "SECRET"},      {15, "90"},
      {16, "120"},          {17, "04/05/95"},     {20, "GR"},          {26, "7"},
      {28, "25"},           {29, "40"},           {36, "JANE"},        {52, "13"},
  };
  auto line = used.find(n);
  return line != used.end() ? line->second : "line " + std::to_string(n);
}

// The file of `lines` lines (52, or 31 for the old form), with some replaced.
inline std::string file(const std::map<int, std::string>& changed = {}, int lines = 52,
                        const std::string& line_end = "\r\n") {
  std::string text;
  for (int n = 1; n <= lines; ++n) {
    auto line = changed.find(n);
    text += (line != changed.end() ? line->second : standard_line(n)) + line_end;
  }
  return text;
}

}  // namespace korvane::doorsys_fixture
