#include "tools/template_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "screen/sauce_fixture.h"
#include "screen/value_areas.h"
#include "tools/template_preview.h"

namespace korvane::templates {
namespace {

// Every value area blank on its background, the colours reset, and the cursor
// left at the start of row 24, where the findings about the end point.
std::string clean_template() {
  std::string bytes;
  for (const ValueArea& area : value_areas) {
    bytes += "\x1B[" + std::to_string(area.y) + ";" + std::to_string(area.x) + "H";
    bytes += "\x1B[0;" + std::to_string(40 + area.background) + "m";  // ESC[0;4nm: on its colour
    bytes += std::string(static_cast<std::size_t>(area.cells), ' ');
  }
  return bytes + "\x1B[0m\x1B[24;1H";  // ESC[0m: reset; ESC[24;1H: row 24
}

std::string sized(std::string bytes, std::size_t size) {
  bytes.resize(size, '\0');  // NUL bytes draw nothing
  return bytes;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> findings;  // the report's lines after "FILE: "
  std::string note = "";              // and the note on row 25 after them
};

// The note on what a 24-row caller's screen does not show.
std::string row_25_note(int column, const std::string& characters) {
  return "row 25, column " + std::to_string(column) +
         ": note: a caller's screen of 24 rows does not show row 25: the door leaves out the " +
         characters + " the template draws there for such a caller";
}

const Case cases[] = {
    {"clean", clean_template(), {"no findings"}},
    {"line_feed_on_row_24", "\x1B[24;1H\n" + clean_template(), {"no findings"}},
    {"text_to_column_79_of_row_25",
     "\x1B[25;1H" + std::string(79, '=') + clean_template(),
     {"no findings"},
     row_25_note(1, "79 characters")},
    {"largest_template", sized(clean_template(), 64511), {"no findings"}},
    {"blink_turned_off_again", clean_template() + "\x1B[5m\x1B[25m", {"no findings"}},

    {"art_in_an_area",
     clean_template() + "\x1B[8;20H\x1B[46mX\x1B[0m\x1B[24;1H",
     {"1 finding: it hides or spoils the values",
      "row 8, column 20: art in the security level area: 'X'"}},
    {"block_character_in_an_area",
     clean_template() + "\x1B[22;40H\xDB\x1B[24;1H",
     {"1 finding: it hides or spoils the values",
      "row 22, column 40: art in the key prompt area: 0xDB"}},
    {"area_on_another_background",
     clean_template() + "\x1B[13;30H\x1B[44m \x1B[0m\x1B[24;1H",
     {"1 finding: it hides or spoils the values",
      "row 13, column 30: the street area is on blue; its value is written on cyan"}},
    {"too_big",
     sized(clean_template(), 64512),
     {"1 finding: it breaks the screen",
      "row 24, column 1: 64512 bytes: the door refuses a template of 64512 bytes or more "
      "(byte 64512 is here)"}},
    {"line_feed_on_the_last_row",
     "\x1B[25;1H\n" + clean_template(),
     {"1 finding: it moves the values",
      "row 25, column 1: a line feed on the last row scrolls the screen up a row"}},
    {"last_cell_written",
     "\x1B[25;80HX" + clean_template(),
     {"1 finding: it moves the values",
      "row 25, column 80: a character in the screen's last cell: a terminal that wraps at once "
      "scrolls the screen up a row"},
     row_25_note(80, "1 character")},
    {"no_reset_at_the_end",
     clean_template() + "\x1B[1;37;44m",
     {"1 finding: it hides or spoils the values",
      "row 24, column 1: no colour reset (ESC[0m) at the end"}},
    {"blink_left_on",
     clean_template() + "\x1B[24;5H\x1B[5mX\x1B[24;1H",
     {"2 findings: the first hides or spoils the values",
      "row 24, column 5: blink is turned on here and left on: every value would blink",
      "row 24, column 1: no colour reset (ESC[0m) at the end"}},
    {"underline_left_on",
     clean_template() + "\x1B[4m",
     {"2 findings: the first hides or spoils the values",
      "row 24, column 1: underline is turned on here and left on: every value would be "
      "underlined",
      "row 24, column 1: no colour reset (ESC[0m) at the end"}},
    {"telnet_command_bytes",
     clean_template() + "\x1B[24;5H\xFF\xFF\x1B[24;1H",
     {"1 finding: it breaks the screen",
      "row 24, column 5: 2 bytes 0xFF, the first here: a telnet caller's client reads 0xFF as "
      "a command"}},
};

// Where the art goes after a move of each kind: into a value's area, with
// the cursor then back at row 24 where the findings about the end point.
std::string after_clean(std::string_view moves) {
  return clean_template() + std::string(moves) + "\x1B[24;1H";
}
const std::string art_in_security_level = "row 8, column 20: art in the security level area: 'X'";
const std::string art_in_handle = "row 6, column 25: art in the handle and user number area: 'X'";
const std::string after_last_column =
    ": terminals differ on a move or shift along the row right after a character in the last "
    "column: some start the next row with the next character, others do not";
const std::string rows_note = ": the labels there no longer meet their values";
// Byte 1 of a template, and the byte just past the clean template.
const std::string past_clean = std::to_string(clean_template().size() + 1);

const Case moves[] = {
    {"cursor_to_column", after_clean("\x1B[8;1H\x1B[20GX"), {art_in_security_level}},
    {"cursor_to_row", after_clean("\x1B[1;20H\x1B[8dX"), {art_in_security_level}},
    {"column_absolute", after_clean("\x1B[8;1H\x1B[20`X"), {art_in_security_level}},
    {"column_relative", after_clean("\x1B[8;1H\x1B[19aX"), {art_in_security_level}},
    {"row_relative", after_clean("\x1B[6;20H\x1B[2eX"), {art_in_security_level}},
    {"next_line", after_clean("\x1B[7;40H\x1B[E\x1B[19CX"), {art_in_security_level}},
    {"previous_line", after_clean("\x1B[9;40H\x1B[F\x1B[19CX"), {art_in_security_level}},
    {"position_as_hvp", after_clean("\x1B[8;20fX"), {art_in_security_level}},
    {"tabs", after_clean("\x1B[6;1H\t\t\tX"), {art_in_handle}},
    {"tabs_forward", after_clean("\x1B[6;1H\x1B[3IX"), {art_in_handle}},
    {"tabs_back", after_clean("\x1B[6;40H\x1B[2ZX"), {art_in_handle}},
    {"tab_stop_set", after_clean("\x1B[3g\x1B[6;25H\x1BH\x1B[6;1H\tX"), {art_in_handle}},
    {"cursor_restored",
     after_clean("\x1B[6;25H\x1B"
                 "7\x1B[24;1H\x1B"
                 "8X"),
     {art_in_handle}},
    {"cursor_restored_by_csi", after_clean("\x1B[6;25H\x1B[s\x1B[24;1H\x1B[uX"), {art_in_handle}},
    {"index_down",
     after_clean("\x1B[5;25H\x1B"
                 "DX"),
     {art_in_handle}},
    {"reverse_index_up", after_clean("\x1B[7;25H\x1BMX"), {art_in_handle}},
    {"characters_inserted",
     after_clean("\x1B[6;10HHandle:X\x1B[6;10H\x1B[5@"),
     {"row 6, column 18: art in the handle and user number area: 'd'"}},
    {"insert_mode",
     after_clean("\x1B[6;10HHandle:X\x1B[6;10H\x1B[4h     \x1B[4l"),
     {"row 6, column 18: art in the handle and user number area: 'd'"}},
    {"characters_deleted",
     after_clean("\x1B[6;56HX\x1B[6;30H\x1B[10P"),
     {"row 6, column 46: art in the handle and user number area: 'X'"}},
    {"characters_erased",
     after_clean("\x1B[6;20H\x1B[44m\x1B[2X\x1B[0m"),
     {"row 6, column 20: the handle and user number area is on blue; its value is written on "
      "cyan"}},
    {"origin_mode",
     after_clean("\x1B[5;20r\x1B[?6h\x1B[4;20HX\x1B[?6l\x1B[r"),
     {art_in_security_level}},
    {"no_autowrap",
     after_clean("\x1B[?7l\x1B[5;60H" + std::string(40, 'X') + "\x1B[?7h"),
     {"no findings"}},
    {"autowrap",
     after_clean("\x1B[5;60H" + std::string(40, 'X')),
     {"row 6, column 18: art in the handle and user number area: 'X'"}},

    {"index_on_the_last_row",
     "\x1B[25;1H\x1B"
     "D" +
         clean_template(),
     {"row 25, column 1: ESC D at byte 8 moves rows 2 to 25 up 1 row" + rows_note}},
    {"next_line_on_the_last_row",
     "\x1B[25;1H\x1B"
     "E" +
         clean_template(),
     {"row 25, column 1: ESC E at byte 8 moves rows 2 to 25 up 1 row" + rows_note}},
    {"reverse_index_on_the_first_row",
     "\x1BM" + clean_template(),
     {"row 1, column 1: ESC M at byte 1 moves rows 1 to 24 down 1 row" + rows_note}},
    {"scroll_up",
     "\x1B[2S" + clean_template(),
     {"row 1, column 1: ESC[2S at byte 1 moves rows 3 to 25 up 2 rows" + rows_note}},
    {"scroll_down",
     "\x1B[T" + clean_template(),
     {"row 1, column 1: ESC[T at byte 1 moves rows 1 to 24 down 1 row" + rows_note}},
    {"line_inserted",
     "\x1B[5;1H\x1B[L" + clean_template(),
     {"row 5, column 1: ESC[L at byte 7 moves rows 5 to 24 down 1 row" + rows_note}},
    {"lines_deleted",
     "\x1B[5;1H\x1B[2M" + clean_template(),
     {"row 5, column 1: ESC[2M at byte 7 moves rows 7 to 25 up 2 rows" + rows_note}},
    {"line_feed_at_a_margin",
     "\x1B[5;10r\x1B[10;1H\n\x1B[r" + clean_template(),
     {"row 10, column 1: 0x0A at byte 15 moves rows 6 to 10 up 1 row" + rows_note}},

    {"unknown_sequence",
     "\x1B[5i" + clean_template(),
     {"row 1, column 1: cannot follow ESC[5i at byte 1"}},
    {"other_screen",
     "\x1B[?1049h" + clean_template(),
     {"row 1, column 1: cannot follow ESC[?1049h at byte 1"}},
    {"line_drawing_characters",
     "\x1B(0" + clean_template(),
     {"row 1, column 1: cannot follow ESC(0 at byte 1"}},
    {"palette_changed",
     "\x1B]4;1;rgb:ff/00/00\x1B\\" + clean_template(),
     {"row 1, column 1: cannot follow ESC]4;1;rgb:ff/00/00ESC\\ at byte 1"}},
    {"answer_asked",
     "\x1B[6n" + clean_template(),
     {"row 1, column 1: cannot follow ESC[6n at byte 1: it asks the caller's terminal for an "
      "answer, which comes back as a key and ends the screen"}},
    {"control_byte",
     "\x01" + clean_template(),
     {"row 1, column 1: cannot follow 0x01 at byte 1: terminals differ on this control byte: "
      "some draw it, others act on it or skip it"}},
    {"left_and_right_margins_or_a_save",
     "\x1B[3;s" + clean_template(),
     {"row 1, column 1: cannot follow ESC[3;s at byte 1"}},
    {"more_numbers_than_terminals_take",
     "\x1B[0" + std::string(16, ';') + "1m" + clean_template(),
     {"row 1, column 1: cannot follow ESC[0;;;;;;;;;;;;;;;;1m at byte 1"}},
    {"as_many_numbers_as_terminals_take",
     "\x1B[0" + std::string(15, ';') + "1m\x1B[0m" + clean_template(),
     {"no findings"}},
    {"restored_before_any_save",
     "\x1B[u\x1B"
     "8" +
         clean_template(),
     {"row 1, column 1: cannot follow ESC[u at byte 1: nothing was saved before it: terminals "
      "differ on where it goes",
      "row 1, column 1: cannot follow ESC 8 at byte 4: nothing was saved before it: terminals "
      "differ on where it goes"}},
    {"tab_after_the_last_column",
     after_clean("\x1B[5;80HX\tY"),
     {"row 5, column 80: cannot follow 0x09 at byte " +
      std::to_string(clean_template().size() + 9) + after_last_column}},
    {"insert_after_the_last_column",
     after_clean("\x1B[5;80HX\x1B[2@Y"),
     {"row 5, column 80: cannot follow ESC[2@ at byte " +
      std::to_string(clean_template().size() + 9) + after_last_column}},
    {"colours_restored_or_not",
     "\x1B[s\x1B[44m\x1B[u\x1B[0m" + clean_template(),
     {"row 1, column 1: cannot follow ESC[u at byte 9: terminals differ on whether it restores "
      "the colours saved with the place (ESC 7 and ESC 8 restore both on every terminal)"}},
    {"file_ends_in_a_sequence",
     clean_template() + "\x1B[0;3",
     {"row 24, column 1: cannot follow ESC[0;3 at byte " + past_clean +
      ": the file ends inside it: the door's first value would be taken into it"}},

    {"insert_mode_left_on",
     clean_template() + "\x1B[4h",
     {"row 24, column 1: insert mode (ESC[4h) is turned on here and left on: every value would "
      "push the art after it to the right"}},
    {"origin_mode_left_on",
     clean_template() + "\x1B[3;25r\x1B[?6h\x1B[24;1H",
     {"row 1, column 1: origin mode (ESC[?6h) is turned on here and left on: every value "
      "would be written below its place"}},
    {"followed_and_harmless",
     "\x1B]0;My BBS\x07\x1B[?25l\x1B(B\x1B[1;25r\x1B[2 q" + clean_template() + "\x1B[?25h",
     {"no findings"}},
};

// A screen as ANSI editors save one: row after row of cells from column 1,
// each value area on its background and the rest on black, a colour sequence
// where the colour changes (ESC[0;4nm), the rows joined by CR LF.
std::string editor_rows(int rows, int width, std::string_view blank = " ") {
  std::string bytes;
  for (int row = 1; row <= rows; ++row) {
    int drawn = -1;
    for (int column = 1; column <= width; ++column) {
      int background = 0;
      for (const ValueArea& area : value_areas)
        if (area.y == row && column >= area.x && column < area.x + area.cells)
          background = area.background;
      if (background != drawn) bytes += "\x1B[0;" + std::to_string(40 + background) + "m";
      drawn = background;
      bool in_area = background != 0 || (row == 22 && column >= 34 && column < 46);
      bytes += in_area ? " " : std::string(blank);
    }
    if (row < rows) bytes += "\r\n";
  }
  return bytes + "\x1B[0m";  // ESC[0m: reset
}

const std::string full_rows_note =
    "by a line end: terminals that wrap as soon as the last column is written (the DOS console "
    "with ANSI.SYS, and viewers that draw as it does) start a row there and then another, so the "
    "rows below are double-spaced; xterm, PuTTY and other VT100-style terminals wrap only at the "
    "next character, as this check draws";
const std::string sauce_line = "SAUCE record: \"Stats\" by Sysop (the door leaves it out)";

// Templates as ANSI editors save them, with and without a SAUCE record: the
// report's lines, the summary and the record's line first.
const Case saved_by_editors[] = {
    {"rows_of_79_cells", editor_rows(24, 79) + "\r\n", {"no findings"}},
    {"rows_of_79_cells_and_sauce",
     editor_rows(24, 79) + "\r\n" + sauce::trailer({.title = "Stats", .author = "Sysop"}),
     {sauce_line, "no findings"}},
    {"rows_of_79_cells_and_sauce_with_comments",
     editor_rows(24, 79) + "\r\n" +
         sauce::trailer({.title = "Stats", .author = "Sysop", .comments = {"for the board"}}),
     {sauce_line, "no findings"}},
    {"full_rows_joined_by_cr_lf",
     editor_rows(25, 80),
     {"2 findings: the first moves the values",
      "row 25, column 80: a character in the screen's last cell: a terminal that wraps at once "
      "scrolls the screen up a row",
      "row 1, column 80: 24 full rows are followed, the first here, " + full_rows_note},
     row_25_note(1, "80 characters")},
    {"one_full_row",
     "\x1B[3;1H" + std::string(80, '-') + "\n" + clean_template(),
     {"1 finding: it moves the values",
      "row 3, column 80: a full row is followed " + full_rows_note}},
    {"ice_colours_used",
     editor_rows(24, 79) + "\x1B[24;1H\x1B[5;41m \x1B[0m\r\n" +
         sauce::trailer({.title = "Stats", .author = "Sysop", .flags = sauce::ice_colours}),
     {"1 finding: it hides or spoils the values", sauce_line,
      "row 24, column 1: the SAUCE record asks for iCE colours, and blink (ESC[5m) is turned on "
      "here: the editor shows a bright background, most callers' terminals blinking "
      "characters"}},
    {"ice_colours_unused",
     editor_rows(24, 79) + "\r\n" +
         sauce::trailer({.title = "Stats", .author = "Sysop", .flags = sauce::ice_colours}),
     {sauce_line, "no findings"}},
    {"another_canvas_and_font",
     editor_rows(24, 79) + "\r\n" +
         sauce::trailer({.title = "Stats",
                         .author = "Sysop",
                         .width = 132,
                         .height = 50,
                         .font = "Amiga Topaz 2+"}),
     {"3 findings: the first moves the values", sauce_line,
      "row 1, column 1: the SAUCE record gives a canvas 132 columns wide: the caller's screen "
      "is 80, and art drawn for a wider one wraps onto the rows below",
      "row 25, column 1: the SAUCE record gives a canvas 50 rows high: the caller's screen has "
      "25, and a row past them scrolls the screen",
      "row 1, column 1: the SAUCE record names the font \"Amiga Topaz 2+\": callers' terminals "
      "draw the IBM PC's characters (code page 437), not that font's"}},
    {"ibm_fonts",
     editor_rows(24, 79) + "\r\n" + sauce::trailer({.font = "IBM VGA 437"}),
     {"SAUCE record: \"\" by no author named (the door leaves it out)", "no findings"}},
    {"utf8_box_drawing",
     editor_rows(24, 79, "\xE2\x94\x80") + "\r\n",  // U+2500, a horizontal line
     {"1 finding: it breaks the screen",
      "row 1, column 1: the file is UTF-8 text (this box-drawing or block character is byte 8): "
      "the door sends CP437, so each such character shows as two or three others; "
      "korvane-template convert FILE NEW-FILE writes it in CP437"},
     row_25_note(1, "3324 characters")},  // each of the UTF-8 bytes a character
    {"utf8_without_art", "caf\xC3\xA9 " + clean_template(), {"no findings"}},
    {"worst_first",
     "\x1B[25;1H\n" + clean_template() + "\x1B[13;30H\x1B[44m \x1B[0m\x1B[24;1H\x1B[0;3",
     {"3 findings: the first breaks the screen",
      "row 24, column 1: cannot follow ESC[0;3 at byte " +
          std::to_string(clean_template().size() + 34) +
          ": the file ends inside it: the door's first value would be taken into it",
      "row 25, column 1: a line feed on the last row scrolls the screen up a row",
      "row 13, column 30: the street area is on blue; its value is written on cyan"}},
};

TEST(TemplateCheck, FollowsEveryMoveAndScrollATerminalMakes) {
  for (const Case& c : moves) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.bytes;
    std::vector<std::string> lines;
    std::vector<Finding> found = check_template(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    for (const Finding& f : found)
      lines.push_back("row " + std::to_string(f.row) + ", column " + std::to_string(f.column) +
                      ": " + f.what);
    if (lines.empty()) lines.push_back("no findings");
    EXPECT_EQ(lines, c.findings);
  }
}

std::string write_template(const Case& c) {
  std::string path = testing::TempDir() + c.name + ".ans";
  std::ofstream(path, std::ios::binary) << c.bytes;
  return path;
}

TEST(TemplateCheck, ReportsTheWorstFindingFirst) {
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(saved_by_editors), std::end(saved_by_editors));
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    std::string path = write_template(c);
    std::string expected;
    for (const std::string& line : c.findings) expected += path + ": " + line + "\n";
    if (!c.note.empty()) expected += path + ": " + c.note + "\n";
    std::ostringstream out, err;
    int status = run_check(path, out, err);
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(status, c.findings.back() == "no findings" ? 0 : 1);
  }
}

// A UTF-8 template converted: the CP437 file the checker passes, its SAUCE
// record kept as it was; what is not UTF-8, or has no CP437 character, is
// refused with the byte it stands at.
TEST(TemplateConvert, WritesTheCp437FileOrSaysWhyNot) {
  const std::string record = sauce::trailer({.title = "Stats", .author = "Sysop"});
  struct Convert {
    const char* name;
    std::string bytes;
    std::string written;  // or the reason it is not
  } cases[] = {
      {"utf8_rows", editor_rows(24, 79, "\xE2\x94\x80") + "\r\n" + record,  // U+2500
       editor_rows(24, 79, "\xC4") + "\r\n" + record},
      {"utf8_latin_and_blocks", "caf\xC3\xA9 \xE2\x96\x88\xC2\xA0", "caf\x82 \xDB\xFF"},
      {"cp437_already", "\x1B[0m\xC4\xC4",
       "byte 5 is not UTF-8 (a CP437 template needs no conversion)"},
      {"no_cp437_character", "ab\xE2\x86\x92",
       "byte 3 is U+2192, a character code page 437 does not have"},
  };
  for (const Convert& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = write_template({c.name, c.bytes, {}});
    std::string out_path = testing::TempDir() + c.name + ".idx";
    std::filesystem::remove(out_path);
    std::ostringstream out, err;
    int status = run_convert(in, out_path, out, err);
    if (c.written.starts_with("byte ")) {
      EXPECT_EQ(status, 2);
      EXPECT_EQ(err.str(), "korvane-template: cannot convert " + in + ": " + c.written + "\n");
      EXPECT_FALSE(std::filesystem::exists(out_path));
      continue;
    }
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str(), "wrote " + out_path + "\n");
    std::ifstream converted(out_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(converted), {}), c.written);
  }
  std::ostringstream out, err;
  std::string rows =
      write_template({"converted_rows", editor_rows(24, 79, "\xE2\x94\x80") + "\r\n", {}});
  ASSERT_EQ(run_convert(rows, rows + ".idx", out, err), 0);
  EXPECT_EQ(run_check(rows + ".idx", out, err), 0) << out.str();
}

// Files no template can be: each is refused at once, by check and preview
// alike, without a read that waits or a read of the whole file.
TEST(TemplateCheck, AFileItCannotReadIsStatusTwoAtOnce) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / "unreadable-templates";
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::ofstream(dir / "sparse").close();
  fs::resize_file(dir / "sparse", std::uintmax_t{2} << 30);  // 2 GiB, nearly all holes
  const std::string paths[] = {(dir / "missing.ans").string(), dir.string(),
                               (dir / "fifo").string(), "/dev/zero", (dir / "sparse").string()};
  for (const std::string& path : paths) {
    for (bool preview : {false, true}) {
      SCOPED_TRACE(path + (preview ? " preview" : " check"));
      std::ostringstream out, err;
      auto started = std::chrono::steady_clock::now();
      int status = preview ? run_preview(path, (dir / "p.png").string(), "/bin/false", out, err)
                           : run_check(path, out, err);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
      EXPECT_EQ(status, 2);
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(err.str().rfind("korvane-template: cannot read " + path + ": ", 0), 0u)
          << err.str();
    }
  }
  fs::remove_all(dir);
}

// A template the door refuses: the preview gives the checker's finding and
// draws nothing.
TEST(TemplatePreview, ATemplateTheDoorRefusesIsTheCheckersFinding) {
  Case too_big{"preview_too_big", sized(clean_template(), 64512), {}};
  std::string path = write_template(too_big);
  std::ostringstream checked, check_err, out, err;
  EXPECT_EQ(run_check(path, checked, check_err), 1);
  std::string picture = testing::TempDir() + "refused.png";
  EXPECT_EQ(run_preview(path, picture, "/bin/false", out, err), 1);
  EXPECT_EQ(out.str(), checked.str());
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(std::filesystem::exists(picture));
}

// A door that writes on its standard error and ends without its screen: the
// preview says so, and nothing of the door's stderr comes out with it.
TEST(TemplatePreview, ADoorThatFailsIsReportedAndItsStderrKeptOut) {
  std::string door = testing::TempDir() + "failing-door.sh";
  std::ofstream(door) << "#!/bin/sh\necho DOOR-STDERR >&2\nexit 2\n";
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  Case clean{"preview_clean", clean_template(), {}};
  std::string picture = testing::TempDir() + "failed.png";
  std::ostringstream out, err;
  testing::internal::CaptureStderr();
  int status = run_preview(write_template(clean), picture, door, out, err);
  std::string leaked = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_EQ(leaked, "");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "korvane-template: the door did not draw its screen over the template (it ended "
            "with status 2)\n");
  EXPECT_FALSE(std::filesystem::exists(picture));
}

}  // namespace
}  // namespace korvane::templates
