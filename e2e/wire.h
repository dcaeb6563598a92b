// What the door sends down the caller's line, byte for byte, and the sample
// BBS of examples/ with the screen its caller 1 is shown.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "door/lines_expected.h"
#include "e2e/harness.h"

namespace korvane::e2e {

// The banner and the opening question.
inline const std::string& question = lines_expected::asked;
// What a refusal adds.
using lines_expected::refusal;
// "Slap Any Key" in bright white, and the cursor back to its start.
extern const std::string prompt;
// One pass of the spinner over the prompt, in bright blue.
extern const std::string spinner_pass;
// The cursor back to the prompt's start after a pass.
extern const std::string back_to_prompt;
// The last thing a completed screen writes.
using lines_expected::colour_reset;

// The cursor move to column x, row y.
std::string at(int x, int y);
// A template's bytes as the door sends them: each line feed as CR LF.
std::string as_sent(std::string_view template_bytes);
// The output with the clock text (11 characters after the cursor move to
// column 65 of row 2) replaced by clock_mask, when it looks like a clock.
extern const std::string clock_mask;
std::string mask_clock(std::string output);
// The text of the clock in the output, or empty when there is none.
std::string clock_in(const std::string& output);
// Where two outputs first differ, with the bytes around it made readable.
std::string first_difference(const std::string& found, const std::string& expected);
// Bytes with control characters and bytes above 127 written as escapes.
std::string printable(std::string_view bytes);

// The sample BBS as examples/ builds it: chain.txt for caller 1, data/user.lst
// and the default template as KORV.IDX.
std::filesystem::path sample_bbs();
// The door started there on chain.txt.
Launch sample_caller(LineKind line = LineKind::pty);
// Everything caller 1 is sent from the erase of the screen to the start of
// the key wait, the clock masked.
std::string sample_screen();

// Mystic's caller of the sample BBS as a DOOR32 door: its DOOR32.SYS (on the
// line `comm_type` and `handle` name) and its DOOR.SYS beside it, the files
// a node directory holds, and the board's name the door is given.
std::string mystic_door32_sys(const std::string& comm_type, const std::string& handle);
std::string mystic_door_sys();
inline constexpr std::string_view mystic_board_name = "Driftwood Cove BBS";
// Everything that caller is sent from the erase of the screen to the start of
// the key wait, the clock masked: the DOOR.SYS caller's screen.
std::string mystic_screen();

}  // namespace korvane::e2e
