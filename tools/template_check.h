// The template checker: draws a screen template on an 80x25 screen as a
// caller's terminal would once the door has sent it, and reports what would
// spoil the statistics screen drawn over it.
#pragma once

#include <cstdint>
#include <iosfwd>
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

// Every finding in a template's bytes, the value areas first, in the order
// the screen writes them.
std::vector<Finding> check_template(std::span<const std::uint8_t> bytes);

// Reads the file at `path` and writes one line for each finding, or one line
// saying it has none, to `out`. Returns the exit status: 0 without findings,
// 1 with findings, 2 when the file cannot be read (said on `err`).
int run_check(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace korvane::templates
