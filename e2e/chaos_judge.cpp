// The rules every run keeps, whatever its script: the door ends within its
// bound with the status the guide documents, writes only what a run of this
// kind writes (the whole screen when a yes came before any hangup, the spinner
// until the key that ends it), nothing once it has seen the caller go, gives
// a surviving pty its settings back, and never spins the processor.
#include <algorithm>
#include <set>
#include <sstream>

#include "door/usage_expected.h"
#include "e2e/chaos.h"
#include "e2e/wire.h"

namespace korvane::e2e::chaos {
namespace {

using namespace std::chrono_literals;

// A hangup is seen within this, at whatever the door waits for.
constexpr Milliseconds seen_within = 100ms;
// Bytes written before the end are given this long to reach the caller.
constexpr Milliseconds last_bytes_grace = 250ms;
// One pass of the spinner: 72 steps of 18 ms, and the writes between them.
constexpr Milliseconds pass_length = 1320ms;
// What a loaded machine may add to any moment, the door's start included.
constexpr Milliseconds slack = 200ms;
// A door that writes nothing ends within this of its start.
constexpr Milliseconds silent_end = 1000ms;

// The data directory on line 18 of the sample BBS's drop file, as the door
// names it in its message.
constexpr std::string_view sample_data_directory = "data";

enum class Outcome {
  usage,
  drop_file_missing,
  no_ansi,
  no_line,  // started with a standard descriptor closed
  asked,    // the question, not answered (yet)
  refused,
  user_list_missing,
  template_missing,
  screen,
};

// What a run of one outcome writes: the head, then the cycle any number of
// times, then the tail; a run cut short by a hangup writes a prefix of that.
struct Shape {
  std::string head;
  std::string cycle;
  std::string tail;
  std::size_t clock_at = std::string::npos;  // where the head's clock text lies
};

Shape shape_of(Outcome outcome, LineKind line) {
  const std::string user_list_error =
      "\r\nError:  Can not read from " + std::string(sample_data_directory) + "USER.LST. \r\n";
  switch (outcome) {
    case Outcome::usage:
      return {usage_expected::screen(false), "", ""};
    case Outcome::drop_file_missing:
      return {"\r\nError:  Can not read from " + std::string(missing_drop_file) + ". \r\n", "", ""};
    case Outcome::no_ansi:
    case Outcome::no_line:
      return {};
    case Outcome::asked:
      return {question, "", ""};
    case Outcome::refused:
      return {question + refusal, "", ""};
    case Outcome::user_list_missing:
      return {question + user_list_error, "", ""};
    case Outcome::template_missing:
      return {question + lines_expected::erase_screen + lines_expected::missing_template, "", ""};
    case Outcome::screen: {
      // On a socket named by DOOR32.SYS, Mystic's caller.
      const std::string screen =
          line == LineKind::socket_descriptor ? mystic_screen() : sample_screen();
      Shape shape{question + screen, prompt + spinner_pass + back_to_prompt, colour_reset};
      shape.clock_at = shape.head.find(clock_mask);
      return shape;
    }
  }
  return {};
}

// How far the output follows a shape.
struct Fit {
  bool fits = false;
  bool head_whole = false;
  bool complete = false;
  std::size_t cycles = 0;
  std::size_t tail_at = std::string::npos;
  std::string difference;  // when it does not fit
  std::string next;        // when it fits: what would come next (some of it)
};

bool same_head(const Shape& shape, const std::string& found, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const bool clock = shape.clock_at != std::string::npos && i >= shape.clock_at &&
                       i < shape.clock_at + clock_mask.size();
    if (!clock && found[i] != shape.head[i]) return false;
  }
  return true;
}

Fit fit(const Shape& shape, const std::string& found) {
  Fit fit;
  const std::size_t head = std::min(found.size(), shape.head.size());
  if (!same_head(shape, found, head)) {
    fit.difference = first_difference(mask_clock(found), mask_clock(shape.head));
    return fit;
  }
  fit.head_whole = found.size() >= shape.head.size();
  if (!fit.head_whole) fit.next = shape.head.substr(found.size(), 60);
  std::size_t at = head;
  while (!shape.cycle.empty() && found.compare(at, shape.cycle.size(), shape.cycle) == 0) {
    at += shape.cycle.size();
    ++fit.cycles;
  }
  const std::string rest = found.substr(at);
  fit.fits = shape.cycle.starts_with(rest) || shape.tail.starts_with(rest);
  fit.complete = fit.head_whole && rest == shape.tail;
  if (fit.complete) fit.tail_at = at;
  if (fit.head_whole && !fit.complete && fit.fits)
    fit.next = (shape.tail.starts_with(rest) ? shape.tail : shape.cycle).substr(rest.size(), 60);
  if (!fit.fits)
    fit.difference = first_difference(found, found.substr(0, at) + shape.tail) + "\n  (after " +
                     std::to_string(fit.cycles) + " whole passes)";
  return fit;
}

std::uint8_t status_of(Outcome outcome) {
  switch (outcome) {
    case Outcome::usage:
    case Outcome::no_ansi:
      return 1;
    case Outcome::drop_file_missing:
    case Outcome::user_list_missing:
    case Outcome::template_missing:
      return 2;
    default:
      return 0;
  }
}

class Judge {
 public:
  Judge(const Script& script, const Observed& seen) : script_(script), seen_(seen) {
    if (asks(script.start)) reading_ = read_keys(script.keys, seen.keys_sent.size());
    if (reading_.answer_write) answer_sent_ = seen.keys_sent[*reading_.answer_write];
    if (reading_.ending_write) ending_sent_ = seen.keys_sent[*reading_.ending_write];
    outcome_ = outcome();
    output_ =
        outcome_ == Outcome::usage ? usage_expected::mark_build_line(seen.output) : seen.output;
    fit_ = fit(shape_of(outcome_, script.line), output_);
  }

  std::vector<std::string> broken() {
    if (!ended()) return broken_;
    check_status();
    check_output();
    check_spinner();
    check_end_time();
    check_quiet_after_hangup();
    check_settings();
    check_processor_time();
    return broken_;
  }

 private:
  Outcome outcome() const {
    switch (script_.start) {
      case Start::no_argument:
        return Outcome::usage;
      case Start::drop_file_missing:
        return Outcome::drop_file_missing;
      case Start::no_ansi:
        return Outcome::no_ansi;
      case Start::stdin_closed:
      case Start::stdout_closed:
        return Outcome::no_line;
      default:
        break;
    }
    if (reading_.answer == Reading::Answer::none) return Outcome::asked;
    if (reading_.answer == Reading::Answer::no) return Outcome::refused;
    if (script_.start == Start::user_list_missing) return Outcome::user_list_missing;
    if (script_.start == Start::template_missing) return Outcome::template_missing;
    return Outcome::screen;
  }

  // Sent early enough before any hangup that the door had it for sure.
  bool surely_before_hangup(Clock::time_point sent) const {
    return !seen_.hung_up || sent + slack <= *seen_.hung_up;
  }

  long at(Clock::time_point moment) const {
    return static_cast<long>(
        std::chrono::duration_cast<Milliseconds>(moment - seen_.anchor).count());
  }

  std::string when(Clock::time_point moment) const {
    const long ms = at(moment);
    return (ms < 0 ? "" : "+") + std::to_string(ms) + " ms";
  }

  void broke(const std::string& rule) { broken_.push_back(rule); }

  bool ended() {
    if (!seen_.ending) {
      broke("the door runs on: killed 20 s after the script's last step");
      return false;
    }
    if (!seen_.ending->exited) {
      broke("the door was ended by signal " + std::to_string(seen_.ending->signal));
      return false;
    }
    return true;
  }

  void check_status() {
    std::set<int> allowed{status_of(outcome_)};
    // An answer sent just before the hangup may or may not have been read.
    if (answer_sent_ && !surely_before_hangup(*answer_sent_)) allowed.insert(0);
    if (!allowed.contains(seen_.ending->status))
      broke("ended with status " + std::to_string(seen_.ending->status) + ", not " +
            std::to_string(*allowed.begin()));
  }

  bool whole_run_required() const {
    if (script_.stops_reading_at) return false;  // what was not read is not seen
    if (!seen_.hung_up) return true;
    if (outcome_ == Outcome::screen)
      return ending_sent_ && *ending_sent_ + pass_length + slack <= *seen_.hung_up;
    return false;
  }

  void check_output() {
    if (!fit_.fits) {
      broke("wrote what no run of this kind writes: " + fit_.difference);
      return;
    }
    if (whole_run_required() && !fit_.complete) {
      broke("stopped writing before the run was done, with \"" + printable(fit_.next) +
            "\" still to come");
    } else if (answer_sent_ && surely_before_hangup(*answer_sent_) && !fit_.head_whole &&
               !script_.stops_reading_at) {
      broke("the answer sent at " + when(*answer_sent_) + " came before the hangup at " +
            when(*seen_.hung_up) + ", but what it leads to was not written whole");
    }
  }

  Clock::time_point arrival_of(std::size_t offset) const {
    for (const Arrival& arrival : seen_.arrivals)
      if (arrival.size > offset) return arrival.at;
    return seen_.arrivals.back().at;
  }

  // The screen ends only on a key the caller sent, within a pass of it.
  void check_spinner() {
    if (outcome_ != Outcome::screen || !fit_.complete) return;
    const Clock::time_point reset = arrival_of(fit_.tail_at);
    if (!ending_sent_) {
      broke("the screen ended at " + when(reset) + " with no key sent to end it");
    } else if (reset < *ending_sent_) {
      broke("the screen ended at " + when(reset) + ", before the key that ends it was sent at " +
            when(*ending_sent_));
    } else if (reset > *ending_sent_ + pass_length + slack) {
      broke("the screen ended at " + when(reset) + ", more than a pass after its key at " +
            when(*ending_sent_));
    }
  }

  struct Bound {
    Clock::time_point by;
    std::string why;
  };

  std::vector<Bound> end_bounds() const {
    std::vector<Bound> bounds;
    const Clock::time_point first = seen_.anchor;
    // A door whose caller stopped reading may be held by the full line until
    // the hangup: only the hangup bounds its end.
    switch (script_.stops_reading_at ? Outcome::asked : outcome_) {
      case Outcome::no_ansi:
      case Outcome::no_line:
        bounds.push_back(
            {seen_.started + silent_end, "a second after a start with nothing to say"});
        break;
      case Outcome::usage:
        bounds.push_back({first + 12s + last_bytes_grace + slack, "the usage screen's 12 s"});
        break;
      case Outcome::drop_file_missing:
        bounds.push_back({first + last_bytes_grace + slack, "the grace after its message"});
        break;
      case Outcome::refused:
      case Outcome::user_list_missing:
      case Outcome::template_missing:
        bounds.push_back({*answer_sent_ + last_bytes_grace + slack, "the grace after the answer"});
        break;
      case Outcome::screen:
        if (fit_.complete)
          bounds.push_back({arrival_of(fit_.tail_at) + last_bytes_grace + slack,
                            "the grace after the colour reset"});
        if (ending_sent_)
          bounds.push_back({*ending_sent_ + pass_length + last_bytes_grace + slack,
                            "a pass and the grace after the last key"});
        break;
      case Outcome::asked:
        break;
    }
    if (seen_.hung_up)
      bounds.push_back({*seen_.hung_up + seen_within +
                            (seen_.output.empty() ? Milliseconds(0) : last_bytes_grace) + slack,
                        "the hangup"});
    return bounds;
  }

  void check_end_time() {
    const Clock::time_point end = seen_.ending->at;
    for (const Bound& bound : end_bounds()) {
      if (end > bound.by)
        broke("ended at " + when(end) + ", " + std::to_string(at(end) - at(bound.by)) +
              " ms after its bound at " + when(bound.by) + " (" + bound.why + ")");
    }
    if (outcome_ == Outcome::usage && !seen_.hung_up && end < seen_.anchor + 11900ms)
      broke("the usage screen ended at " + when(end) + ", before its 12 s of pauses");
  }

  // Where the harness still reads the line after a hangup, the door writes
  // nothing once it could have seen it.
  void check_quiet_after_hangup() {
    if (!seen_.hung_up || seen_.arrivals.empty()) return;
    if (script_.hangup != Hangup::sighup && script_.hangup != Hangup::input_ended) return;
    const Clock::time_point seen_by = *seen_.hung_up + seen_within + slack;
    std::size_t before = 0;
    for (const Arrival& arrival : seen_.arrivals)
      if (arrival.at <= seen_by) before = arrival.size;
    if (before < seen_.output.size())
      broke("wrote " + std::to_string(seen_.output.size() - before) + " bytes (the last at " +
            when(seen_.arrivals.back().at) + ") after the hangup at " + when(*seen_.hung_up) +
            ": \"" + printable(seen_.output.substr(before, 80)) + "\"");
  }

  void check_settings() {
    if (seen_.settings_before && seen_.settings_after &&
        *seen_.settings_before != *seen_.settings_after)
      broke("the pty's settings were not given back:\n    before " + *seen_.settings_before +
            "\n    after  " + *seen_.settings_after);
  }

  void check_processor_time() {
    const double wall = std::chrono::duration<double>(seen_.ending->at - seen_.started).count();
    if (seen_.ending->cpu_seconds > 0.1 + 0.05 * wall)
      broke("used " + std::to_string(seen_.ending->cpu_seconds) + " s of processor time in " +
            std::to_string(wall) + " s");
  }

  const Script& script_;
  const Observed& seen_;
  Reading reading_;
  std::optional<Clock::time_point> answer_sent_;
  std::optional<Clock::time_point> ending_sent_;
  Outcome outcome_ = Outcome::asked;
  std::string output_;
  Fit fit_;
  std::vector<std::string> broken_;
};

}  // namespace

std::vector<std::string> broken_rules(const Script& script, const Observed& seen) {
  return Judge(script, seen).broken();
}

std::string describe(const Script& script, const Observed& seen) {
  auto when = [&](Clock::time_point moment) {
    const long ms =
        static_cast<long>(std::chrono::duration_cast<Milliseconds>(moment - seen.anchor).count());
    return (ms < 0 ? "" : "+") + std::to_string(ms) + " ms";
  };
  std::ostringstream text;
  text << "  seen: started at " << when(seen.started);
  for (std::size_t i = 0; i < seen.keys_sent.size(); ++i)
    text << ", keys " << i + 1 << " sent at " << when(seen.keys_sent[i]);
  if (seen.keys_sent.size() < script.keys.size())
    text << ", " << script.keys.size() - seen.keys_sent.size() << " writes not sent (door gone)";
  if (seen.hung_up) text << ", hung up at " << when(*seen.hung_up);
  if (seen.ending) {
    text << ", ended at " << when(seen.ending->at);
    if (seen.ending->exited)
      text << " with status " << seen.ending->status;
    else
      text << " by signal " << seen.ending->signal;
    text << " after " << seen.ending->cpu_seconds << " s of processor time";
  }
  text << "\n  output: " << seen.output.size() << " bytes";
  if (!seen.arrivals.empty())
    text << ", from " << when(seen.arrivals.front().at) << " to " << when(seen.arrivals.back().at);
  const std::size_t shown = std::min<std::size_t>(seen.output.size(), 240);
  text << ", ending \"" << printable(seen.output.substr(seen.output.size() - shown)) << "\"\n";
  return text.str();
}

}  // namespace korvane::e2e::chaos
