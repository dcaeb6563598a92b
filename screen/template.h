// The sysop's screen template KORV.IDX, sent unchanged under the values.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "screen/cursor_track.h"

namespace korvane {

// The template's file name.
inline constexpr std::string_view template_name = "KORV.IDX";

enum class TemplateResult { sent, cannot_open, cannot_allocate, caller_gone };

// Sends the file's bytes (each LF as CR LF) through the template block, for a
// caller's screen of `rows` rows (1 to 25): below 25, what would land past
// its last row is left out (screen/row_clip.h). cannot_allocate, with
// nothing written, when the block cannot be had; caller_gone when the line
// dropped while the bytes were going out.
TemplateResult copy_template(Platform& platform, std::string_view filename,
                             std::int16_t rows = template_rows);

// Looks for KORV.IDX in the current directory, then beside the program, then
// in the installed data directory, and sends the first one found.
TemplateResult show_template(Platform& platform, std::int16_t rows = template_rows);

}  // namespace korvane
