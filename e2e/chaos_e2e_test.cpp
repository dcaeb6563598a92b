// A few hundred random runs of the real door, several at a time, each on a
// copy of the sample BBS: every run's script comes from its own seed, and
// every run must keep the rules of chaos_judge.cpp.
//
//   KORVANE_CHAOS_SEED  the first run's seed (run i has seed + i); a fresh
//                       one by default, printed at the start
//   KORVANE_CHAOS_RUNS  how many runs (300)
//   KORVANE_CHAOS_JOBS  how many at a time (8)
//
// A failed run is reported with the line that replays it alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "e2e/chaos.h"
#include "e2e/wire.h"

namespace korvane::e2e::chaos {
namespace {

namespace fs = std::filesystem;

std::uint64_t from_environment(const char* name, std::uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::stoull(text, nullptr, 0) : otherwise;
}

// A copy of the sample BBS in a fresh directory, broken as the start asks.
// For a socket named by DOOR32.SYS it holds Mystic's caller: DOOR32.SYS and
// DOOR.SYS.
class BbsCopy {
 public:
  explicit BbsCopy(const Script& script) {
    const Start start = script.start;
    std::string pattern = (fs::temp_directory_path() / "korvane-chaos-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::copy(sample_bbs(), dir_, fs::copy_options::recursive);
    if (start == Start::user_list_missing) fs::remove(dir_ / "data" / "user.lst");
    if (start == Start::template_missing) fs::remove(dir_ / "KORV.IDX");
    if (script.line == LineKind::socket_descriptor) {
      std::ofstream(dir_ / "DOOR32.SYS", std::ios::binary)
          << mystic_door32_sys("2", std::to_string(door_socket_descriptor));
      std::ofstream(dir_ / "DOOR.SYS", std::ios::binary) << mystic_door_sys();
      if (start == Start::no_ansi) set_line("DOOR32.SYS", 10, "0");  // the emulation
    } else if (start == Start::no_ansi) {
      set_line("chain.txt", 14, "0");
    }
  }
  ~BbsCopy() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  BbsCopy(const BbsCopy&) = delete;
  BbsCopy& operator=(const BbsCopy&) = delete;

  Launch launch(const Script& script) const {
    Launch launch;
    if (script.start == Start::drop_file_missing)
      launch.args = {std::string(missing_drop_file)};
    else if (script.line == LineKind::socket_descriptor)
      launch.args = {"DOOR32.SYS", std::string(mystic_board_name)};
    else if (script.start != Start::no_argument)
      launch.args = {"chain.txt"};
    launch.cwd = dir_;
    launch.line = script.line;
    launch.controlling_terminal = script.controlling_terminal;
    if (script.line == LineKind::pty)
      launch.settings =
          script.scrambled_settings ? scrambled_pty_settings() : default_pty_settings();
    launch.small_line_buffer = script.stops_reading_at.has_value();
    if (script.start == Start::stdin_closed) launch.closed = {0};
    if (script.start == Start::stdout_closed) launch.closed = {1};
    return launch;
  }

 private:
  // Replaces the text of one line of the drop file (from 1), keeping its end.
  void set_line(const char* file, int number, std::string_view text) const {
    const fs::path path = dir_ / file;
    std::string chain;
    {
      std::ifstream in(path, std::ios::binary);
      chain.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t start = 0;
    for (int line = 1; line < number; ++line) start = chain.find('\n', start) + 1;
    const std::size_t end = chain.find_first_of("\r\n", start);
    chain.replace(start, end - start, text);
    std::ofstream(path, std::ios::binary) << chain;
  }

  fs::path dir_;
};

void hang_up(Door& door, Hangup form) {
  switch (form) {
    case Hangup::none:
      break;
    case Hangup::line_closed:
      door.hang_up();
      break;
    case Hangup::sighup:
      door.signal(SIGHUP);
      break;
    case Hangup::input_ended:
      door.end_input();
      break;
    case Hangup::socket_shut_down:
      door.shut_down();
      break;
  }
}

// Reads the output until `moment`, looking every few milliseconds whether the
// door has ended, so that its end is timed as closely; from `stop` on (when
// the caller stops reading) the time only passes.
void read_until(Door& door, Clock::time_point moment,
                std::optional<Clock::time_point> stop = std::nullopt) {
  for (auto now = Clock::now(); now < moment && door.running(); now = Clock::now()) {
    if (stop && now >= *stop) door.stop_reading();
    auto until = stop && *stop > now ? std::min(moment, *stop) : moment;
    door.read_for(std::min(std::chrono::ceil<Milliseconds>(until - now), Milliseconds(5)));
  }
}

void await_first_output(Door& door, Observed& seen) {
  const Clock::time_point deadline = seen.started + 5s;
  while (door.output().empty() && Clock::now() < deadline && door.running()) door.read_for(5ms);
  door.read_waiting();
  if (!door.arrivals().empty()) seen.anchor = door.arrivals().front().at;
}

// The keys as the caller's terminal sends them: on a telnet socket the
// client escapes each 0xFF key as IAC IAC.
std::string as_typed(const Script& script, const std::string& keys) {
  if (script.line != LineKind::socket_descriptor) return keys;
  std::string sent;
  for (char c : keys) {
    sent += c;
    if (c == '\xFF') sent += c;
  }
  return sent;
}

// Plays the script: its keys and its hangup at their moments, for as long as
// the door runs; then waits for the end.
Observed play(const Script& script) {
  BbsCopy bbs(script);
  const Launch launch = bbs.launch(script);
  Door door(launch);
  Observed seen;
  seen.started = seen.anchor = door.started();
  if (launch.settings) seen.settings_before = e2e::describe(*launch.settings);

  std::size_t next = 0;
  if (script.typed_ahead && !script.keys.empty()) {
    seen.keys_sent.push_back(Clock::now());
    door.send(as_typed(script, script.keys[next++].bytes));
  }
  if (writes_output(script.start)) await_first_output(door, seen);

  bool hangup_due = script.hangup != Hangup::none;
  std::optional<Clock::time_point> stop;
  if (script.stops_reading_at) stop = seen.anchor + *script.stops_reading_at;
  while (next < script.keys.size() || hangup_due) {
    const bool key =
        next < script.keys.size() && (!hangup_due || script.keys[next].at <= script.hangup_at);
    read_until(door, seen.anchor + (key ? script.keys[next].at : script.hangup_at), stop);
    if (!door.running()) break;  // nothing is sent to a door that has gone
    if (key) {
      seen.keys_sent.push_back(Clock::now());
      door.send(as_typed(script, script.keys[next++].bytes));
    } else {
      if (stop) door.stop_reading();
      door.read_waiting();
      seen.hung_up = Clock::now();
      hang_up(door, script.hangup);
      hangup_due = false;
    }
  }

  seen.ending = door.wait(20s);
  seen.output = door.output();
  seen.arrivals = door.arrivals();
  const bool pty_survives =
      script.line == LineKind::pty && !(seen.hung_up && script.hangup == Hangup::line_closed);
  if (seen.ending && pty_survives) seen.settings_after = e2e::describe(door.settings());
  return seen;
}

// The report of one run: empty when it kept every rule.
std::string judge_run(std::uint64_t seed, std::uint64_t first_seed) {
  const Script script = draw_script(seed);
  std::ostringstream report;
  try {
    const Observed seen = play(script);
    const std::vector<std::string> broken = broken_rules(script, seen);
    if (broken.empty()) return "";
    report << describe(script) << describe(script, seen) << "  broke:\n";
    for (const std::string& rule : broken) report << "  - " << rule << "\n";
  } catch (const std::exception& error) {
    report << describe(script) << "  the harness failed: " << error.what() << "\n";
  }
  return "run " + std::to_string(seed - first_seed) +
         ", replay alone with KORVANE_CHAOS_SEED=" + std::to_string(seed) +
         " KORVANE_CHAOS_RUNS=1\n" + report.str();
}

TEST(RandomRuns, EveryRunKeepsTheRules) {
  const std::uint64_t first_seed = from_environment("KORVANE_CHAOS_SEED", std::random_device{}());
  const std::uint64_t runs = from_environment("KORVANE_CHAOS_RUNS", 300);
  const std::uint64_t jobs = std::max<std::uint64_t>(1, from_environment("KORVANE_CHAOS_JOBS", 8));
  std::cout << "random runs: KORVANE_CHAOS_SEED=" << first_seed << " KORVANE_CHAOS_RUNS=" << runs
            << ", " << jobs << " at a time" << std::endl;

  std::atomic<std::uint64_t> next{0};
  std::mutex reports_lock;
  std::vector<std::string> reports;
  std::vector<std::thread> workers;
  for (std::uint64_t j = 0; j < std::min(jobs, runs); ++j) {
    workers.emplace_back([&] {
      for (std::uint64_t run = next++; run < runs; run = next++) {
        std::string report = judge_run(first_seed + run, first_seed);
        if (report.empty()) continue;
        std::lock_guard<std::mutex> hold(reports_lock);
        reports.push_back(std::move(report));
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  for (const std::string& report : reports) ADD_FAILURE() << report;
  EXPECT_TRUE(reports.empty()) << reports.size() << " of " << runs
                               << " runs broke a rule; the first seed was " << first_seed;
}

}  // namespace
}  // namespace korvane::e2e::chaos
