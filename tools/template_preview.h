// The template preview: runs the door on a sample board with a template and
// draws what the caller sees into a PNG with ansilove.
#pragma once

#include <iosfwd>
#include <string>

namespace korvane::templates {

// Runs `door` on the sample board with the template at `path` as its
// KORV.IDX, answers its question, presses a key once the prompt spins, and
// has ansilove draw the door's whole output into `picture`. Returns 0 when
// the picture is written; 1, with the finding on `out` as the checker words
// it, for a template the door refuses; else 2 with the reason on `err` (a
// file that is not a regular one, a door that does not draw its screen).
int run_preview(const std::string& path, const std::string& picture, const std::string& door,
                std::ostream& out, std::ostream& err);

}  // namespace korvane::templates
