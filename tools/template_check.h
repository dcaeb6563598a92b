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

// One thing wrong with a template, at the screen position it shows at.
struct Finding {
  int row;
  int column;
  std::string what;
};

// The largest template the door takes: 65,535 bytes less its block's
// 1,024-byte reserve.
inline constexpr std::size_t largest_template = 64511;

// Every finding in a template's bytes, the value areas first, in the order
// the screen writes them.
std::vector<Finding> check_template(std::span<const std::uint8_t> bytes);

// A note, apart from the findings and the status: what the template draws
// on row 25, which a caller's screen of 24 rows does not show (the door
// leaves it out for such a caller), at the first such character.
std::optional<Finding> past_row_24(std::span<const std::uint8_t> bytes);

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

// One finding as a line of the report: "PATH: row R, column C: WHAT".
void report(const std::string& path, const Finding& finding, std::ostream& out);

// Reads the file at `path` and writes one line for each finding, or one line
// saying it has none, to `out`, and then the note on row 25 when there is one. Returns the exit
// status: 0 without findings, 1 with findings, 2 when the file cannot be read (said on `err`).
int run_check(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace korvane::templates
