#include "door/options.h"

namespace korvane {
namespace {

// The most --idle takes: a day. Beyond that no caller is left to wait for.
constexpr std::uint32_t most_idle_seconds = 86400;

// A whole number of at most `most`, in decimal digits and nothing else.
bool whole_number(std::string_view text, std::uint32_t most, std::uint32_t& value) {
  if (text.empty()) return false;
  std::uint32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
    if (number > most) return false;
  }
  value = number;
  return true;
}

bool take_idle(Options& options, std::string_view value) {
  return whole_number(value, most_idle_seconds, options.idle_seconds);
}

bool take_rows(Options& options, std::string_view value) {
  std::uint32_t rows = 0;
  if (!whole_number(value, 25, rows) || rows == 0) return false;
  options.rows = static_cast<std::uint8_t>(rows);
  return true;
}

bool take_charset(Options& options, std::string_view value) {
  if (value == "cp437") {
    options.charset = Charset::cp437;
  } else if (value == "utf8") {
    options.charset = Charset::utf8;
  } else if (value == "auto") {
    options.charset = Charset::automatic;
  } else {
    return false;
  }
  return true;
}

bool take_log(Options& options, std::string_view value) {
  options.log_file = value;
  return !value.empty();
}

// The most --node takes: more nodes than any board runs.
constexpr std::uint32_t most_node = 65535;

bool take_node(Options& options, std::string_view value) {
  options.node_given = whole_number(value, most_node, options.node);
  return options.node_given;
}

bool take_telnet(Options& options, std::string_view value) {
  if (value == "yes") {
    options.telnet = TelnetChoice::yes;
  } else if (value == "no") {
    options.telnet = TelnetChoice::no;
  } else {
    return false;
  }
  return true;
}

bool take_stdio(Options& options, std::string_view) {
  options.stdio = true;
  return true;
}

// One option: its name, how it takes its value, and what it needs, for the
// sysop's line when the value is missing or malformed. An option without a
// value is taken alone.
struct OptionRule {
  std::string_view name;
  bool (*take)(Options& options, std::string_view value);
  std::string_view needs;
  bool takes_value = true;
};

constexpr OptionRule option_rules[] = {
    {"--idle", take_idle, "a number of seconds from 0 to 86400"},
    {"--charset", take_charset, "cp437, utf8 or auto"},
    {"--log", take_log, "a file name"},
    {"--node", take_node, "a node number from 0 to 65535"},
    {"--stdio", take_stdio, "", false},
    {"--rows", take_rows, "a number of screen rows from 1 to 25"},
    {"--telnet", take_telnet, "yes or no"},
};

std::string_view argument(const char* text) { return {text, unbounded_length_to_nul(text)}; }

const OptionRule* rule_for(std::string_view name) {
  for (const OptionRule& rule : option_rules)
    if (rule.name == name) return &rule;
  return nullptr;
}

// "--idle needs a number of seconds from 0 to 86400", and the value given.
OptionProblem problem_with(const OptionRule& rule, const char* value) {
  OptionProblem problem;
  problem.append(rule.name).append(" needs ").append(rule.needs);
  if (value != nullptr) problem.append(", not \"").append(argument(value)).append('"');
  return problem;
}

}  // namespace

ParsedOptions parse_options(int argc, const char* const* argv) {
  ParsedOptions parsed;
  while (parsed.first_argument < argc) {
    const OptionRule* rule = rule_for(argument(argv[parsed.first_argument]));
    if (rule == nullptr) break;
    if (!rule->takes_value) {
      rule->take(parsed.options, {});
      ++parsed.first_argument;
      continue;
    }
    const int at_value = parsed.first_argument + 1;
    const char* value = at_value < argc ? argv[at_value] : nullptr;
    if (value == nullptr || !rule->take(parsed.options, argument(value))) {
      parsed.malformed = true;
      parsed.problem = problem_with(*rule, value);
      return parsed;
    }
    parsed.first_argument += 2;
  }
  return parsed;
}

}  // namespace korvane
