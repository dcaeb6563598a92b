// Shared pieces of the fuzz targets: checks that stop the run loudly with a
// readable difference, the fixed sample BBS the targets run against, and the
// door's fixed texts as the caller's line carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbs/test_board.h"
#include "door/lines_expected.h"
#include "platform/fake/fake_platform.h"

namespace korvane::fuzz {

// Stops the run (an abort, which libFuzzer reports as a finding).
[[noreturn]] void fail(std::string_view what);
inline void check(bool ok, std::string_view what) {
  if (!ok) fail(what);
}
// Fails with the first differing byte and the bytes around it on both sides.
void check_equal(std::string_view got, std::string_view want, std::string_view what);

// The text as the output channel sends it: each LF as CR LF.
std::string crlf(std::string_view text);
// A value from a data file as the caller's screen shows it: every control
// byte (below 0x20, and 0x7F) a blank, every other byte itself.
std::string as_shown(std::string_view value);
// True when `sent` is exactly crlf() of some prefix of `file` (the empty one
// included): no byte the file does not hold, no line end cut in half.
bool is_sent_prefix(std::string_view sent, std::string_view file);

// The fixed sample BBS, the test board's (bbs/test_board.h): its drop file
// names the caller, data directory "/bbs/data/", speed "38400" and system
// name "Test BBS".
inline constexpr const char* drop_path = "CHAIN.TXT";
inline constexpr const char* user_list_path = "/bbs/data/USER.LST";
inline constexpr const char* template_path = "KORV.IDX";
inline constexpr std::string_view system_name = test_board::system_name;
inline constexpr std::string_view speed = test_board::speed;

// A fake machine holding the sample BBS, with a user list and a template.
void install_bbs(FakePlatform& fake, int usernum, std::string user_list, std::string korv_idx);
// Runs the door as the BBS starts it: korvane CHAIN.TXT.
void run_door(FakePlatform& fake);

// The door's own lines, as sent.
using lines_expected::asked;
using lines_expected::colour_reset;
using lines_expected::erase_screen;
using lines_expected::missing_template;
using lines_expected::no_memory;
using lines_expected::refusal;

// Every run must leave the machine tidy: no open file, no held block, exactly
// one end of the process.
void check_tidy(const FakePlatform& fake);

}  // namespace korvane::fuzz
