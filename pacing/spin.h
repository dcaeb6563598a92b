// The spinning retype of a prompt.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace korvane {

// Retypes `text` at the cursor in bright blue, one character at a time, with
// a turning bar in each cell before its character lands. Gives up the time
// slice once per character. Returns false, at once, when the caller is gone.
bool spin(Platform& platform, std::int16_t multitasker, std::string_view text);

}  // namespace korvane
