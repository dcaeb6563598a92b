// The door's own lines as the tests expect them on the caller's line, byte
// for byte: shared by the unit tests, the fuzz targets and the end-to-end
// tests, and written here apart from the code that sends them.
#pragma once

#include <string>

namespace korvane::lines_expected {

// --charset auto's look at the terminal before the banner: CR, U+2591 in
// UTF-8, ESC[6n (where is the cursor?); then CR and ESC[K (erase to the
// line's end) once it is answered or the time is up.
inline const std::string terminal_look = "\r\xE2\x96\x91\x1B[6n";
inline const std::string look_tidied = "\r\x1B[K";
// Cursor position reports, row 1: the cursor one cell on (a UTF-8
// terminal), and three cells on (a CP437 terminal or a converting host).
inline const std::string report_utf8 = "\x1B[1;2R";
inline const std::string report_cp437 = "\x1B[1;4R";

// The banner and the opening question, waiting for the answer.
inline const std::string asked =
    "\r\n\x1B[0;34m\xB1 \x1B[0;1;34mKor\x1B[0;1mvane\x1B[0;1;34m v3.50 "
    "\x1B[0;34m\xB0 \x1B[0;35mWould you like to view your Stats \x1B[0;1;34m"
    "(\x1B[0;1;33mY\x1B[0;1;34m/\x1B[0;1;33mn\x1B[0;1;34m)\x1B[0;1;33m: ";
// What a no adds.
inline const std::string refusal = "\r\n\r\n";
// ESC[2J: the erase that a yes starts the screen with.
inline const std::string erase_screen = "\x1B[2J";
inline const std::string missing_template =
    "\r\nError:  \xFE Can not find KORV.IDX \xFE \r\n\r\n"
    "        Make sure it is in the same \r\n"
    "        directory as KORVANE.EXE \r\n";
inline const std::string no_memory = "\r\nCan't allocate memory\r\n";
// ESC[0;0;40m: the last thing a completed screen sends.
inline const std::string colour_reset = "\x1B[0;0;40m";

}  // namespace korvane::lines_expected
