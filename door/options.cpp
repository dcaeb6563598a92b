#include "door/options.h"

namespace korvane {
namespace {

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

// One option: its name, how it takes its value, and what it needs, for the
// sysop's line when the value is missing or malformed.
struct OptionRule {
  std::string_view name;
  bool (*take)(Options& options, std::string_view value);
  std::string_view needs;
};

constexpr OptionRule option_rules[] = {
    {"--charset", take_charset, "cp437, utf8 or auto"},
};

std::string_view argument(const char* text) { return {text, unbounded_length_to_nul(text)}; }

const OptionRule* rule_for(std::string_view name) {
  for (const OptionRule& rule : option_rules)
    if (rule.name == name) return &rule;
  return nullptr;
}

// "--charset needs cp437, utf8 or auto", and the value given.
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
