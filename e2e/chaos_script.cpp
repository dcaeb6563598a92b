// Drawing a run's script from its seed, and writing it out.
#include <algorithm>
#include <initializer_list>
#include <sstream>

#include "e2e/chaos.h"
#include "e2e/wire.h"

namespace korvane::e2e::chaos {
namespace {

// A small generator of our own (splitmix64), so that a seed gives the same
// script with any standard library.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // low to high, both included
  int between(int low, int high) {
    return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
  }
  bool chance(int percent) { return between(1, 100) <= percent; }
  // The index of one weight, each drawn as often as its share of the sum.
  std::size_t weighted(std::initializer_list<int> weights) {
    int sum = 0;
    for (int w : weights) sum += w;
    int roll = between(0, sum - 1);
    std::size_t index = 0;
    for (int w : weights) {
      if (roll < w) return index;
      roll -= w;
      ++index;
    }
    return index - 1;
  }

 private:
  std::uint64_t state_;
};

Milliseconds ms(int count) { return Milliseconds(count); }

void draw_line(Dice& dice, Script& script) {
  switch (dice.weighted({25, 15, 10, 25, 25, 20})) {
    case 0:
      script.line = LineKind::pty;
      break;
    case 1:
      script.line = LineKind::pty;
      script.scrambled_settings = true;
      break;
    case 2:
      script.line = LineKind::pty;
      script.controlling_terminal = false;
      script.scrambled_settings = dice.chance(50);
      break;
    case 3:
      script.line = LineKind::pipes;
      break;
    case 4:
      script.line = LineKind::socket;
      break;
    default:
      script.line = LineKind::socket_descriptor;
      break;
  }
}

Start draw_start(Dice& dice) {
  constexpr Start starts[] = {
      Start::caller,       Start::no_argument,       Start::drop_file_missing,
      Start::no_ansi,      Start::user_list_missing, Start::template_missing,
      Start::stdin_closed, Start::stdout_closed};
  return starts[dice.weighted({700, 30, 40, 40, 60, 60, 35, 35})];
}

// A socket named by DOOR32.SYS: the usage screen and the messages that come
// before the drop file is read go to standard output, /dev/null there, and
// DOOR32.SYS needs no user list; a closed standard input is no line of the
// caller's, who is on the socket: those starts are the sample caller's.
Start on_the_line(Start start, LineKind line) {
  if (line != LineKind::socket_descriptor) return start;
  const bool seen_elsewhere = start == Start::no_argument || start == Start::drop_file_missing ||
                              start == Start::user_list_missing || start == Start::stdin_closed;
  return seen_elsewhere ? Start::caller : start;
}

// Starts after which the door ends on its own at once: a key sent to a pty
// after the door has given the terminal back would come back as its echo.
bool ends_at_once(Start start) {
  return start == Start::drop_file_missing || !writes_output(start);
}

// One key, or a few bytes that a terminal sends for one key.
std::string draw_key(Dice& dice) {
  switch (dice.weighted({16, 14, 9, 7, 8, 5, 5, 10, 10, 10, 3, 3})) {
    case 0:
      return dice.chance(50) ? "y" : "Y";
    case 1:
      return "\r";
    case 2:
      return "\r\n";  // Enter from many telnet clients
    case 3:
      return std::string("\r\0", 2);  // Enter from others
    case 4:
      return dice.chance(50) ? "n" : "N";
    case 5:
      return "\n";
    case 6:
      return std::string(1, '\0');
    case 7: {
      const char letters[] = "abcdefghijklmopqrstuvwxzABCDEFGHIJKLMOPQRSTUVWXZ";
      return std::string(1, letters[dice.between(0, sizeof letters - 2)]);
    }
    case 8: {
      int control = dice.between(1, 31);
      if (control == '\r' || control == '\n') control = 0x03;
      return std::string(1, static_cast<char>(control));
    }
    case 9:
      return std::string(1, static_cast<char>(dice.between(0x80, 0xFF)));
    case 10:
      return "\x1B[A";  // cursor up, as a terminal sends it
    default:
      return std::string(1, " 0123456789"[dice.between(0, 10)]);
  }
}

// The time from one write of keys to the next.
Milliseconds draw_gap(Dice& dice) {
  switch (dice.weighted({25, 10, 40, 25})) {
    case 0:
      return ms(dice.between(0, 20));  // typed fast, or a terminal's sequence split
    case 1:
      return ms(50);
    case 2:
      return ms(dice.between(50, 500));
    default:
      return ms(dice.between(500, 2000));  // more than one pass of the spinner
  }
}

void draw_keys(Dice& dice, Script& script) {
  if (script.line == LineKind::pty && ends_at_once(script.start)) return;
  script.typed_ahead = script.line != LineKind::pty && dice.chance(20);
  const std::size_t writes = dice.weighted({5, 20, 30, 25, 12, 8});
  Milliseconds at = ms(dice.between(0, 400));
  for (std::size_t i = 0; i < writes; ++i) {
    if (dice.chance(8)) {
      // Enter as CR and then its LF or NUL in a write of its own.
      script.keys.push_back({at, "\r"});
      at += ms(dice.weighted({30, 40, 30}) == 1 ? 50 : dice.between(0, 150));
      script.keys.push_back({at, dice.chance(50) ? "\n" : std::string(1, '\0')});
    } else {
      std::string bytes;
      for (std::size_t n = 1 + dice.weighted({70, 20, 10}); n > 0; --n) bytes += draw_key(dice);
      script.keys.push_back({at, bytes});
    }
    at += draw_gap(dice);
  }
  if (script.start == Start::no_argument) {
    // The usage screen ends after 12 s; keys after that would meet a pty
    // given back.
    std::erase_if(script.keys, [](const Keys& keys) { return keys.at > ms(11000); });
  }
}

std::vector<Hangup> hangups_for(LineKind line, bool signal_too) {
  std::vector<Hangup> forms{Hangup::line_closed};
  if (signal_too) forms.push_back(Hangup::sighup);
  if (line != LineKind::pty) forms.push_back(Hangup::input_ended);
  if (line == LineKind::socket || line == LineKind::socket_descriptor)
    forms.push_back(Hangup::socket_shut_down);
  return forms;
}

void draw_hangup(Dice& dice, Script& script) {
  if (!writes_output(script.start)) {
    // Nothing shows when the door has taken the line, so neither a signal nor
    // a pty's hangup (which signals too) can be timed after it.
    if (script.line == LineKind::pty || !dice.chance(50)) return;
    std::vector<Hangup> forms = hangups_for(script.line, false);
    script.hangup = forms[dice.between(0, static_cast<int>(forms.size()) - 1)];
    script.hangup_at = ms(dice.between(0, 300));
    return;
  }
  if (dice.chance(40)) return;
  std::vector<Hangup> forms = hangups_for(script.line, true);
  script.hangup = forms[dice.between(0, static_cast<int>(forms.size()) - 1)];
  if (script.start == Start::no_argument) {
    script.hangup_at = ms(dice.between(0, 12500));
  } else if (!script.keys.empty() && dice.chance(35)) {
    // Close to a key: the hangup and the key race.
    const Keys& near = script.keys[dice.between(0, static_cast<int>(script.keys.size()) - 1)];
    script.hangup_at = std::max(ms(0), near.at + ms(dice.between(-20, 60)));
  } else if (dice.chance(25)) {
    script.hangup_at = ms(dice.between(0, 200));  // at the question
  } else {
    script.hangup_at = ms(dice.between(0, 3500));
  }
}

// Sometimes, on a pipe or a socket, the caller stops reading before the
// hangup; the door must still see the hangup within a step.
void draw_stop_reading(Dice& dice, Script& script) {
  if (script.hangup == Hangup::none || script.line == LineKind::pty || !dice.chance(20)) return;
  script.stops_reading_at = ms(dice.between(0, static_cast<int>(script.hangup_at.count())));
}

// The write after which the caller has nothing more to say: the answer, or
// after a yes to a whole screen the key that ends it.
std::optional<std::size_t> last_needed_write(const Script& script) {
  if (!asks(script.start)) return std::nullopt;
  Reading reading = read_keys(script.keys, script.keys.size());
  if (script.start == Start::caller && reading.answer == Reading::Answer::yes)
    return reading.ending_write;
  return reading.answer_write;
}

// A CR or LF that is the first byte after a Y answer and comes near the end
// of the second in which it is the answer's own Enter could fall on either
// side of it; it is moved well inside.
void keep_clear_of_the_enter_window(Script& script) {
  for (std::size_t write = 0; write < script.keys.size(); ++write) {
    const std::string& bytes = script.keys[write].bytes;
    if (bytes.empty() || (bytes.back() != 'y' && bytes.back() != 'Y')) continue;
    if (write + 1 >= script.keys.size()) continue;
    const char next = script.keys[write + 1].bytes[0];
    if (next != '\r' && next != '\n') continue;
    Milliseconds& at = script.keys[write + 1].at;
    const Milliseconds gap = at - script.keys[write].at;
    if (gap > answer_enter_window - ms(300) && gap < answer_enter_window + ms(400))
      at = script.keys[write].at + answer_enter_window / 2;
  }
}

// Keys the door cannot need are not sent: none after the hangup, and none
// later than 100 ms after the key that settles the run (the door is still
// there then, sending its last bytes); a run without a hangup gets the keys it
// needs to end.
void settle(Dice& dice, Script& script) {
  if (script.hangup != Hangup::none)
    std::erase_if(script.keys, [&](const Keys& keys) { return keys.at > script.hangup_at; });
  keep_clear_of_the_enter_window(script);
  if (script.hangup == Hangup::none && asks(script.start)) {
    for (int more = 0; more < 20 && !last_needed_write(script); ++more) {
      Milliseconds at = script.keys.empty() ? ms(dice.between(0, 400))
                                            : script.keys.back().at + ms(dice.between(20, 1500));
      const bool answered =
          read_keys(script.keys, script.keys.size()).answer != Reading::Answer::none;
      const char* answers[] = {"y", "Y", "\r", "\r\n", "n"};
      script.keys.push_back(
          {at, answered ? draw_key(dice) : std::string(answers[dice.between(0, 4)])});
      keep_clear_of_the_enter_window(script);
    }
  }
  if (std::optional<std::size_t> last = last_needed_write(script)) {
    const Milliseconds until = script.keys[*last].at + ms(100);
    script.keys.erase(
        std::remove_if(script.keys.begin() + static_cast<long>(*last) + 1, script.keys.end(),
                       [&](const Keys& keys) { return keys.at > until; }),
        script.keys.end());
  }
}

const char* name_of(Start start) {
  switch (start) {
    case Start::caller:
      return "the sample caller";
    case Start::no_argument:
      return "no argument";
    case Start::drop_file_missing:
      return "a drop file that is not there";
    case Start::no_ansi:
      return "a caller without ANSI";
    case Start::user_list_missing:
      return "the sample caller, the user list missing";
    case Start::template_missing:
      return "the sample caller, the template missing";
    case Start::stdin_closed:
      return "the sample caller, stdin closed";
    case Start::stdout_closed:
      return "the sample caller, stdout closed";
  }
  return "?";
}

const char* name_of(Hangup hangup, LineKind line) {
  switch (hangup) {
    case Hangup::none:
      return "none";
    case Hangup::line_closed:
      return line == LineKind::pty ? "the pty's master closed" : "the caller's descriptors closed";
    case Hangup::sighup:
      return "SIGHUP, the line left open";
    case Hangup::input_ended:
      return line == LineKind::pipes ? "the pipe to stdin closed"
                                     : "the socket shut down for writing";
    case Hangup::socket_shut_down:
      return "the socket shut down both ways";
  }
  return "?";
}

}  // namespace

bool writes_output(Start start) {
  return start != Start::no_ansi && start != Start::stdin_closed && start != Start::stdout_closed;
}

bool asks(Start start) {
  return start == Start::caller || start == Start::user_list_missing ||
         start == Start::template_missing;
}

Reading read_keys(const std::vector<Keys>& keys, std::size_t count) {
  Reading reading;
  bool after_enter = false;       // the last byte taken was a CR: its LF or NUL may follow
  bool answer_enter_due = false;  // a Y answered: its own Enter may follow
  Milliseconds answered_at{};
  for (std::size_t write = 0; write < count && write < keys.size(); ++write) {
    for (char c : keys[write].bytes) {
      const bool rest_of_enter = after_enter && (c == '\n' || c == '\0');
      after_enter = false;
      if (rest_of_enter) continue;
      if (answer_enter_due) {
        answer_enter_due = false;
        if ((c == '\r' || c == '\n') && keys[write].at - answered_at <= answer_enter_window) {
          after_enter = true;
          continue;
        }
      }
      if (reading.answer == Reading::Answer::yes) {
        reading.ending_write = write;
        return reading;
      }
      if (c == '\r' || c == 'y' || c == 'Y') {
        reading.answer = Reading::Answer::yes;
        reading.answer_write = write;
        after_enter = c == '\r';
        answer_enter_due = c != '\r';
        answered_at = keys[write].at;
      } else if (c == 'n' || c == 'N') {
        reading.answer = Reading::Answer::no;
        reading.answer_write = write;
        return reading;
      }
    }
  }
  return reading;
}

Script draw_script(std::uint64_t seed) {
  Dice dice(seed);
  Script script;
  script.seed = seed;
  draw_line(dice, script);
  script.start = on_the_line(draw_start(dice), script.line);
  draw_keys(dice, script);
  draw_hangup(dice, script);
  draw_stop_reading(dice, script);
  settle(dice, script);
  return script;
}

std::string describe(const Script& script) {
  std::ostringstream text;
  text << "  line: " << name_of(script.line);
  if (script.line == LineKind::pty)
    text << (script.controlling_terminal ? ", the door's controlling terminal"
                                         : ", not controlling")
         << (script.scrambled_settings ? ", scrambled settings" : ", default settings");
  text << "\n  start: " << name_of(script.start) << "\n";
  for (std::size_t i = 0; i < script.keys.size(); ++i) {
    text << "  keys ";
    if (i == 0 && script.typed_ahead)
      text << "as the door starts";
    else
      text << "at +" << script.keys[i].at.count() << " ms";
    text << ": \"" << printable(script.keys[i].bytes) << "\"\n";
  }
  text << "  hangup: " << name_of(script.hangup, script.line);
  if (script.hangup != Hangup::none) text << " at +" << script.hangup_at.count() << " ms";
  if (script.stops_reading_at)
    text << "\n  the caller stops reading at +" << script.stops_reading_at->count()
         << " ms, the line holding 4 KiB";
  text << "\n  (times after the door's first output)\n";
  return text.str();
}

}  // namespace korvane::e2e::chaos
