// The two options a person may give the door by hand: --help and --version.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace korvane {

// Writes the help or the version text when the argument is exactly "--help"
// or "--version" and returns true; any other argument is a drop file's path,
// and nothing is written.
bool show_about(Platform& platform, std::string_view argument);

}  // namespace korvane
