// Random runs of the real door: each run is a script drawn from its own seed
// (the line, how the door is started, the caller's keys at their moments, a
// hangup at its moment or none), played against the door, and judged by the
// rules every run must keep whatever the script.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"

namespace korvane::e2e::chaos {

using Clock = std::chrono::steady_clock;

// The drop file named when the start is drop_file_missing.
inline constexpr std::string_view missing_drop_file = "gone.txt";

// How the door is started.
enum class Start {
  caller,             // the sample caller's drop file
  no_argument,        // no drop file named: the usage screen
  drop_file_missing,  // a drop file that is not there
  no_ansi,            // a drop file that says the caller has no ANSI
  user_list_missing,
  template_missing,
  stdin_closed,  // started without a standard input
  stdout_closed,
};

// How the caller goes.
enum class Hangup {
  none,
  line_closed,       // the pty's master, or the pipes or the socket, closed
  sighup,            // the host sends SIGHUP and keeps the line open
  input_ended,       // the pipe to stdin closed, or the socket shut down for writing
  socket_shut_down,  // both ways
};

// One write of the caller's keys.
struct Keys {
  Milliseconds at{};  // after the door's first output (see Script)
  std::string bytes;
};

struct Script {
  std::uint64_t seed = 0;
  LineKind line = LineKind::pty;
  bool controlling_terminal = true;  // for a pty
  bool scrambled_settings = false;   // for a pty: handed over cooked oddly
  Start start = Start::caller;
  // Whether the first keys are sent as the door starts, before its first
  // output (on pipes and sockets; a pty takes keys only once raw).
  bool typed_ahead = false;
  std::vector<Keys> keys;  // in order of time
  Hangup hangup = Hangup::none;
  Milliseconds hangup_at{};  // after the first output
  // When the caller stops reading, before the hangup, on a line that holds
  // about 4 KiB (pipes and sockets): from then on the door's writes stall.
  std::optional<Milliseconds> stops_reading_at;
};

// The script for one seed: the same seed always gives the same script.
Script draw_script(std::uint64_t seed);
// The script as lines of text that read as a reproduction.
std::string describe(const Script& script);
// Whether the door writes anything at all when started this way.
bool writes_output(Start start);
// Whether it asks its question.
bool asks(Start start);

// How long after a Y answer a CR is the answer's own Enter.
inline constexpr Milliseconds answer_enter_window{1000};

// How the door takes the caller's keys, write by write: the answer to its
// question, and after a yes the key that ends the statistics screen. A LF or
// NUL straight after a CR is the rest of a telnet Enter, and no key of its
// own; so is a CR or LF that is the first byte after a Y answer and comes
// within answer_enter_window of it (with its own LF or NUL).
struct Reading {
  enum class Answer { none, yes, no };
  Answer answer = Answer::none;
  std::optional<std::size_t> answer_write;  // the write that holds the answer
  std::optional<std::size_t> ending_write;  // the write that holds the key ending the screen
};
// The first `count` writes of `keys`, read.
Reading read_keys(const std::vector<Keys>& keys, std::size_t count);

// What one run of a script showed.
struct Observed {
  Clock::time_point started;                 // the door's start
  Clock::time_point anchor;                  // its first output, or its start if it writes none
  std::vector<Clock::time_point> keys_sent;  // for each write sent, in script order
  std::optional<Clock::time_point> hung_up;  // when the hangup was made, the door still running
  std::string output;
  std::vector<Arrival> arrivals;
  std::optional<Ending> ending;  // none: the door ran on and was killed
  // The pty's settings before the run and after it, where the pty survives.
  std::optional<std::string> settings_before;
  std::optional<std::string> settings_after;
};

// What the run showed, as lines of text, times after the first output.
std::string describe(const Script& script, const Observed& seen);
// Every rule the run broke, one line each; empty when it kept them all.
std::vector<std::string> broken_rules(const Script& script, const Observed& seen);

}  // namespace korvane::e2e::chaos
