// The BBS drop file CHAIN.TXT, read by line position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"

namespace korvane {

// A NUL-terminated text of at most N - 1 characters in a fixed array.
template <std::size_t N>
struct CText {
  char bytes[N] = {};
  std::string_view view() const { return {bytes, length_to_nul(bytes)}; }
};

// A value's line in the drop file, and the most characters that one line read
// takes on the way to it (a line's text and its line feed). A longer line is
// split over two reads, which moves every later value down a line.
struct DropLine {
  int number;
  std::size_t read_limit;
};
inline constexpr DropLine user_number_line{1, 5};
inline constexpr DropLine ansi_flag_line{14, 79};  // its first character, after 13 reads
inline constexpr DropLine data_directory_line{18, 80};
inline constexpr DropLine speed_line{20, 22};
inline constexpr DropLine system_name_line{22, 50};
inline constexpr int screen_rows_line = 10;  // the caller's screen lines, such as "24"
inline constexpr int time_left_line = 16;    // seconds, such as "598.00"
inline constexpr int com_port_line = 21;     // 0 for a local caller, else the COM port
inline constexpr int com_speed_line = 31;    // the rate the port is opened at

// The values taken from the drop file; zero and empty until it is read.
struct DropValues {
  std::int16_t usernum = 0;  // line 1: the caller's record in the user list
  CText<81> data_directory;  // line 18: the user list's directory
  CText<23> curspeed;        // line 20: the connection speed
  CText<51> systemname;      // line 22: the BBS's name
  // Line 16: the caller's time left on the board in seconds, which caps the
  // idle limit; 0 when blank, zero, negative or not a number (no cap).
  std::uint32_t time_left_seconds = 0;
  // Line 10: the rows of the caller's screen, 1 to 24; 0 for 25 and for
  // anything else.
  std::uint8_t screen_rows = 0;
  SerialLine serial;  // lines 21 and 31
};

enum class AnsiCheck { no_ansi, ansi, cannot_open };

// Reads the ANSI flag (the first character of line 14); cannot_open, with
// nothing written, when the file cannot be opened.
AnsiCheck test_user_ansi(Platform& platform, std::string_view path);

// Fills `values` from the drop file; false, with nothing changed and nothing
// written, when the file cannot be opened.
bool read_chain_txt(Platform& platform, std::string_view path, DropValues& values);

// Reads what the door needs before the question, each line taken whole, in a
// pass of its own: the user number (line 1, for the run's log before the
// caller answers), the screen's rows (line 10), the time left (line 16), the
// com port (line 21: 1 to 4, any other text local) and its rate (line 31).
// Leaves them 0 when the file cannot be opened or ends first.
void read_chain_before_question(Platform& platform, std::string_view path, DropValues& values);

// A screen length as a drop file writes it: blanks, 1 to 24 in decimal
// digits, blanks. 0 for 25 rows, more, none, or anything else.
std::uint8_t short_screen_rows(std::string_view text);

// A time left in seconds as a drop file writes it: leading blanks, decimal
// digits, and a fraction that rounds up ("598.00" is 598, "0.5" is 1); 0 for
// a blank, zero, negative or malformed text. Held at 2^32 - 1 at most.
std::uint32_t seconds_left(std::string_view text);

// The user number in line 1's text: leading white space, an optional sign and
// decimal digits, formed as a 32-bit value of which the low 16 bits count.
std::int16_t user_number(std::string_view text);

}  // namespace korvane
