// The one line the Linux and Windows hosts write to the sysop's log for a
// The one line the Linux and Windows hosts write to the sysop's log for a
// file that failed: "korvane: cannot open PATH: REASON" and its line feed
// (or "cannot allocate memory for", "cannot take the caller's socket named
// in", "cannot append to the log"); and the line for a malformed command
// line: "korvane: PROBLEM".
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvane {

// Control characters in the path (which may come from a drop file) are
// written as '?', so that the line stays one plain line in the log.
std::string sysop_line(FileTrouble trouble, std::string_view directory, std::string_view name,
                       std::string_view reason);

// The problem with the command line, control characters written as '?'.
std::string sysop_usage_line(std::string_view problem);

}  // namespace korvane
