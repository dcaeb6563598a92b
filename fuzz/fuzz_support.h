// Shared pieces of the fuzz targets: checks that stop the run loudly with a
// readable difference, the fixed sample BBS the targets run against, and the
// door's fixed texts as the caller's line carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
// True when `sent` is exactly crlf() of some prefix of `file` (the empty one
// included): no byte the file does not hold, no line end cut in half.
bool is_sent_prefix(std::string_view sent, std::string_view file);

// The fixed sample BBS: a drop file naming `usernum`, data directory
// "/bbs/data/", speed "38400" and system name "Test BBS".
inline constexpr const char* drop_path = "CHAIN.TXT";
inline constexpr const char* user_list_path = "/bbs/data/USER.LST";
inline constexpr const char* template_path = "KORV.IDX";
inline constexpr std::string_view system_name = "Test BBS";
inline constexpr std::string_view speed = "38400";
std::string drop_file(int usernum);

// A fake machine holding the sample BBS, with a user list and a template.
void install_bbs(FakePlatform& fake, int usernum, std::string user_list, std::string korv_idx);
// Runs the door as the BBS starts it: korvane CHAIN.TXT.
void run_door(FakePlatform& fake);

// The banner, question and choice, as sent.
extern const std::string asked;
inline constexpr std::string_view erase_screen = "\x1B[2J";
inline constexpr std::string_view refusal = "\r\n\r\n";
inline constexpr std::string_view colour_reset = "\x1B[0;0;40m";
inline constexpr std::string_view no_memory = "\r\nCan't allocate memory\r\n";
extern const std::string missing_template;

// Every run must leave the machine tidy: no open file, no held block, exactly
// one end of the process.
void check_tidy(const FakePlatform& fake);

}  // namespace korvane::fuzz
