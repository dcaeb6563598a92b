// The run's line in the sysop's log file (--log): when, on which node, for
// which caller, from which drop file, and how the run ended.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"

namespace korvane {

// How a run ended. idle and time_up are a question left unanswered: time_up
// when the caller's time on the board, shorter than the sysop's idle limit,
// ran out first. The rest after no_ansi are the troubles that end a run.
enum class RunEnd : std::uint8_t {
  viewed,
  declined,
  caller_gone,
  idle,
  time_up,
  no_ansi,
  bad_option,
  unreadable_drop_file,
  unreadable_user_list,
  missing_template,
  no_memory,
  no_socket_line,
};

// The drop file the run was started with.
enum class DropKind : std::uint8_t { none, chain_txt, door_sys, door32_sys };

struct RunRecord {
  LocalDateTime at;
  std::uint32_t node = 0;
  std::uint32_t user = 0;   // the caller's record number (0: not known)
  std::string_view handle;  // empty when not known
  DropKind kind = DropKind::none;
  RunEnd end = RunEnd::viewed;
  std::uint8_t status = 0;
};

// The most a line takes, its line feed included: one write of it is never
// cut into by another door's.
inline constexpr std::size_t most_log_line = 512;
using LogLine = Text<most_log_line>;

// "2027-01-04 05:13:24 node=3 user=17 drop=DOOR.SYS end=viewed status=0
// handle=Blue Heron" and a line feed: the handle last, as it may hold blanks,
// each control byte of it a blank, cut so that the line feed always fits.
LogLine log_line(const RunRecord& record);

// The word for `end` in the line, such as "time-up".
std::string_view run_end_word(RunEnd end);

// Appends the run's line to `log_file`; when that fails, the sysop is told
// once, and the run goes on as before.
void log_run(Platform& platform, std::string_view log_file, const RunRecord& record);

}  // namespace korvane
