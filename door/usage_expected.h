// The usage screen as the tests expect it, shared by the unit test and the
// end-to-end test of the real program.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

namespace korvane::usage_expected {

constexpr std::string_view title = "\n\nKorvane v3.50\n";

// What a failed match leaves in place of the build line.
constexpr std::string_view build_line_mark = "[build line]";

// The text after the build line, cut at each pause; pauses[i] follows parts[i].
constexpr std::string_view parts[] = {
    "   Originally written by the door's first two authors\n"
    "   Spinning pause courtesy of its original author\n"
    "   Updated to Korvane by its author, with thanks to those above\n"
    "\n"
    "Command Syntax is:\n"
    "   KORVANE <chain.txt>\n"
    "\n"
    "Example: \n"
    "   KORVANE C:\\WWIV\\CHAIN.TXT \n"
    "\n",
    "\n\n\a\aFdisk Error:  Error reading hard disk C:\n",
    "\n\n"
    "WARNING! All data will be lost...\n"
    "Format drive C: now (Y/n)? ",
    "Yes\n",
    "\n\n\n"
    "Now formatting drive C:\n"
    "\n",
    "Just kidding. But had ya worried didn't I? <grin>\n"
    "\n"
    "Just follow the Example mentioned above...\n",
};
constexpr std::uint16_t pauses[] = {3, 3, 2, 2, 2};

inline std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline std::string pause_mark(std::uint16_t seconds) {
  return "[pause " + std::to_string(seconds) + "s]";
}

// The screen's bytes on the line, with a mark where each pause falls if asked.
inline std::string screen(bool mark_pauses) {
  std::string out = crlf(title) + std::string(build_line_mark);
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    out += crlf(parts[i]);
    if (mark_pauses && i < std::size(pauses)) out += pause_mark(pauses[i]);
  }
  return out;
}

// Replaces the first build line, the compiler with its version, a date like
// "Aug 26 1995" and the author, followed by an empty line, with the mark.
inline std::string mark_build_line(const std::string& bytes) {
  static const std::regex build_line(
      R"(Compiled with (GNU C\+\+|clang) [^\r\n]*[0-9][^\r\n]*[^ \r\n] )"
      R"(on [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} by the author of Korvane\r\n\r\n)");
  return std::regex_replace(bytes, build_line, std::string(build_line_mark),
                            std::regex_constants::format_first_only);
}

}  // namespace korvane::usage_expected
