// The options a sysop may give before the drop file, such as
// `korvane --idle 120 --charset auto DOOR.SYS "Board"`. Each takes a value
// but --stdio, which stands alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace korvane {

// What the caller's terminal is sent: the door's CP437 as it stands, UTF-8,
// or whichever of the two the terminal shows it takes (looked at once, before
// the question).
enum class Charset : std::uint8_t { cp437, utf8, automatic };

// Whether a socket line carries telnet: as the board is known to hand it
// over (none on Synchronet's relay, telnet on every other socket), or as
// --telnet says.
enum class TelnetChoice : std::uint8_t { by_board, yes, no };

// What the options set; each field holds its default until an option says
// otherwise.
struct Options {
  Charset charset = Charset::cp437;
  // The longest the caller may leave the door without a key (0: no limit).
  std::uint32_t idle_seconds = 300;
  // The file each run appends its line to (--log; empty: none), in argv.
  std::string_view log_file;
  // The node the run's line names (--node), in place of the drop file's.
  bool node_given = false;
  std::uint32_t node = 0;
  // --stdio: the caller is on standard input and output, whatever port or
  // socket the drop file names.
  bool stdio = false;
  // The rows of the caller's screen, 1 to 25 (0: as the drop file says).
  std::uint8_t rows = 0;
  TelnetChoice telnet = TelnetChoice::by_board;
};

// A malformed option, in one line for the sysop: the option and what it needs.
using OptionProblem = Text<120>;

struct ParsedOptions {
  Options options;
  int first_argument = 1;  // argv's first argument after the options
  bool malformed = false;
  OptionProblem problem;  // set when malformed
};

// Takes the options from argv[1] on. The first argument that names no option
// ends them (a drop file, --help, --version, or nothing at all).
ParsedOptions parse_options(int argc, const char* const* argv);

}  // namespace korvane
