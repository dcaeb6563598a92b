#include "door/about.h"

#include "ansi/output.h"

namespace korvane {
namespace {

// Plain lines for a person at a shell: no colour, no cursor movement, no bell.
constexpr std::string_view help_text =
    "Korvane 3.50, a door for WWIV-family bulletin-board systems: it shows a\n"
    "caller the statistics of their own account on one screen.\n"
    "\n"
    "A board starts it for a caller who is online, with the drop file:\n"
    "   korvane /path/to/CHAIN.TXT\n"
    "   korvane /path/to/DOOR.SYS \"Board Name\"\n"
    "   korvane /path/to/DOOR32.SYS \"Board Name\"   (on the socket it names)\n"
    "\n"
    "--idle SECONDS, before the drop file, is the longest it waits for a key\n"
    "(300 when not given, 0 for no limit), cut to the caller's time left.\n"
    "It draws the screen template KORV.IDX from the current directory, or from\n"
    "beside the program, or from its data directory (share/korvane).\n"
    "\n"
    "--charset cp437|utf8|auto, before the drop file: the screen's characters\n"
    "in code page 437 (the default), in UTF-8, or in UTF-8 only when the\n"
    "caller's terminal shows it takes it (auto). Use auto on WWIV 5, on boards\n"
    "that hand the door the caller's own socket, and on Magicka unless the\n"
    "door has stdio = true and codepage = CP437; leave it out where the board\n"
    "converts the door's CP437 itself (Synchronet with Translate Character Set,\n"
    "ENiGMA 1/2, Magicka as said). Never utf8 where the board converts.\n"
    "\n"
    "--telnet yes|no: whether the socket DOOR32.SYS names carries telnet (by\n"
    "default no on Synchronet, whose socket is its own relay, yes elsewhere).\n"
    "--stdio: the caller is on standard input and output whatever DOOR32.SYS\n"
    "names (Magicka with stdio = true), or, on DOS, whatever serial port the\n"
    "drop file names (a board that carries the door's DOS I/O itself).\n"
    "\n"
    "--log FILE, before the drop file, appends one line for each run to FILE:\n"
    "the date and time, node, user, drop file, how the run ended and its exit\n"
    "status. --node N names the node in it (on WWIV: --node %N) in place of\n"
    "the drop file's. The door's troubles go to standard error, or, where that\n"
    "is the caller's line, to the system log (journalctl -t korvane; on\n"
    "Windows the Application event log).\n"
    "\n"
    "--rows N, before the drop file: the caller's screen has N rows (1 to 25).\n"
    "The screen is drawn for 25; on fewer, what falls below the last row is\n"
    "left out. Without it the door takes DOOR.SYS's screen length (line 21)\n"
    "or CHAIN.TXT's line 10 when they say 1 to 24 (DOOR32.SYS has none).\n"
    "\n"
    "Started with no argument it shows its usage screen: 12 seconds, with a\n"
    "mock disk alarm. --version prints the version.\n"
    "\n"
    "Documentation: man korvane, and the sysop's guide among the package's\n"
    "documents (/usr/share/doc/korvane, or docs\\ beside korvane.exe).\n";

constexpr std::string_view version_text =
    "Korvane 3.50\n"
    "Copyright the Korvane authors, under the MIT licence.\n";

}  // namespace

bool show_about(Platform& platform, std::string_view argument) {
  if (argument == "--help") {
    put(platform, help_text);
  } else if (argument == "--version") {
    put(platform, version_text);
  } else {
    return false;
  }
  return true;
}

}  // namespace korvane
