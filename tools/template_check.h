// The template checker: draws a screen template on an 80x25 screen as a
// caller's terminal would once the door has sent it, and reports what would
// spoil the statistics screen drawn over it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::templates {

// What a finding is about. The report lists findings in the order of
// `finding_order` (template_check.cpp), what spoils the caller's screen most
// first.
enum class Kind : std::uint8_t {
  too_big,        // the door refuses the file
  utf8,           // UTF-8 text where the door sends CP437
  cannot_follow,  // a byte or sequence the check cannot follow
  telnet_iac,     // 0xFF, which a telnet client takes as a command
  sauce_width,    // a SAUCE canvas other than 80 columns
  scroll,         // rows moved: a scroll, the last cell written
  sauce_height,   // a SAUCE canvas taller than the screen
  full_row,       // a full row and a line end after it
  origin_mode,    // left on: values below their places
  insert_mode,    // left on: values push the art
  area,           // art or another colour in a value's area
  blink,          // left on
  underline,      // left on
  ice_colours,    // SAUCE asks for bright backgrounds where blink is used
  sauce_font,     // SAUCE names a font other than the IBM PC's
  no_reset,       // no colour reset at the end
};

// What the worst finding of a kind does to the screen, for the summary line.
enum class Harm : std::uint8_t { breaks, moves, hides };

// One thing wrong with a template, at the screen position it shows at.
struct Finding {
  int row;
  int column;
  std::string what;
  Kind kind = Kind::area;
};

// The largest template the door takes: 65,535 bytes less its block's
// 1,024-byte reserve.
inline constexpr std::size_t largest_template = 64511;

// Every finding in a template's bytes, in the order of what spoils the screen
// most: what the check cannot follow, then what moves the values, then what
// hides them; the value areas in the order the screen writes them.
std::vector<Finding> check_template(std::span<const std::uint8_t> bytes);

// A note, apart from the findings and the status: what the template draws
// on row 25, which a caller's screen of 24 rows does not show (the door
// leaves it out for such a caller), at the first such character.
std::optional<Finding> past_row_24(std::span<const std::uint8_t> bytes);

// What a finding's kind does to the screen.
Harm harm_of(Kind kind);

// The line about a SAUCE record that ends the template ("SAUCE record:
// "TITLE" by AUTHOR"), when it has one.
std::optional<std::string> sauce_line(std::span<const std::uint8_t> bytes);

// The door's output drawn on the checker's screen, as ANSI text that draws the
// same 80x25 cells on any terminal or viewer: each row placed by a cursor
// move, so that how a terminal wraps at the right edge plays no part.
std::string drawn_screen(std::span<const std::uint8_t> sent);

// UTF-8 text as CP437, through the one CP437 table: ASCII as it stands, each
// other character as its CP437 byte. Nothing, with the first character that
// has no CP437 byte and its place, when one has none or the bytes are not
// UTF-8.
struct Conversion {
  std::vector<std::uint8_t> bytes;
  std::string failure;  // empty when the conversion worked
};
Conversion utf8_to_cp437(std::span<const std::uint8_t> text);

// A template as read for checking.
struct TemplateFile {
  std::vector<std::uint8_t> bytes;
};

// Reads a regular file of at most one byte past the largest template (the
// size the door refuses is a finding; a larger file is not read at all). A
// directory, a FIFO, a device or a larger file is refused at once, with
// "korvane-template: cannot read PATH: REASON" on `err`.
std::optional<TemplateFile> read_template(const std::string& path, std::ostream& err);

// The finding that says the door refuses the template, when it does.
std::optional<Finding> refusal(const TemplateFile& file);

// The report's first line: how many findings, and what the first does to the
// screen ("3 findings: the first breaks the screen"). `findings` is not empty.
std::string summary(const std::vector<Finding>& findings);

// One finding as a line of the report: "PATH: row R, column C: WHAT".
void report(const std::string& path, const Finding& finding, std::ostream& out);

// Reads the file at `path` and writes a summary line, the SAUCE record's line,
// and one line for each finding (or one line saying it has none) to `out`,
// and then the note on row 25 when there is one. Returns the exit status: 0
// without findings, 1 with findings, 2 when the file cannot be read (said on
// `err`).
int run_check(const std::string& path, std::ostream& out, std::ostream& err);

// Writes the CP437 form of the UTF-8 template at `in` to `out_path`. Returns 0
// when written; 2, with the reason on `err`, when `in` cannot be read, is not
// UTF-8, holds a character CP437 lacks, is the same file as `out_path`, or
// `out_path` cannot be written.
int run_convert(const std::string& in, const std::string& out_path, std::ostream& out,
                std::ostream& err);

}  // namespace korvane::templates
