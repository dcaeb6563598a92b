// A caller who walks away: no key for the idle limit (--idle, or the caller's
// time left when the drop file gives less) ends the question as a no and the
// key wait as a key would, with status 0. --idle 0 waits on; a malformed
// --idle is the sysop's error, told on standard error and not to the caller.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const std::string kDoorSys = "DOOR.SYS";
constexpr int kChainTimeLeftLine = 16;
constexpr int kDoorSysTimeLeftLine = 18;

// How an idle limit of 2 s comes about.
struct Limit {
  const char* name;
  std::vector<std::string> options;  // before the drop file
  int time_left_line = 0;            // CHAIN.TXT's line 16 or DOOR.SYS's line 18, set to 2 s
  bool door_sys = false;
};

const Limit limits[] = {
    {"IdleOption", {"--idle", "2"}},
    {"ChainTxtTimeLeft", {}, kChainTimeLeftLine},
    {"DoorSysTimeLeft", {}, kDoorSysTimeLeftLine, true},
};

// Where the caller walks away.
enum class Where { question, spinner };

using Case = std::tuple<Line, Limit, Where>;

void PrintTo(const Limit& limit, std::ostream* out) { *out << limit.name; }
void PrintTo(Where where, std::ostream* out) {
  *out << (where == Where::question ? "question" : "spinner");
}

class WalkedAway : public ::testing::TestWithParam<Case> {};

Launch launch_for(const SampleBbs& bbs, const Line& line, const Limit& limit) {
  Launch launch = bbs.launch(line.kind);
  if (line.settings) launch.settings = line.settings();
  if (limit.door_sys) {
    std::string door_sys = read_file(sample_bbs() / "synchronet" / "DOOR.SYS");
    bbs.write(kDoorSys, with_line(door_sys, limit.time_left_line, "2"));
    launch.args = {kDoorSys, "Midnight Harbor BBS"};
  } else if (limit.time_left_line != 0) {
    const std::string chain = read_file(bbs.dir() / "CHAIN.TXT");
    bbs.write("CHAIN.TXT", with_line(chain, limit.time_left_line, "2.00"));
  }
  launch.args.insert(launch.args.begin(), limit.options.begin(), limit.options.end());
  return launch;
}

TEST_P(WalkedAway, EndsAtTheLimitWithStatusZero) {
  const auto& [line, limit, where] = GetParam();
  SampleBbs bbs;
  Door door(launch_for(bbs, line, limit));
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  Clock::time_point last_key = Clock::now();
  if (where == Where::spinner) {
    door.send("y");
    last_key = Clock::now();
  }
  std::optional<Ending> ending = door.wait(8s);
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  const double after = seconds(ending->at - last_key);
  if (where == Where::question) {
    EXPECT_EQ(door.output(), question + refusal) << printable(door.output());
    EXPECT_GT(after, 1.9);
    EXPECT_LT(after, 2.6);
  } else {
    EXPECT_TRUE(door.output().ends_with(back_to_prompt + colour_reset)) << printable(door.output());
    EXPECT_GT(after, 1.9);
    EXPECT_LT(after, 2.0 + 1.5);  // the limit, and the rest of the pass it falls in
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, WalkedAway,
                         ::testing::Combine(::testing::ValuesIn(every_line),
                                            ::testing::ValuesIn(limits),
                                            ::testing::Values(Where::question, Where::spinner)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name +
                                  (std::get<2>(info.param) == Where::question ? "_AtTheQuestion"
                                                                              : "_AtTheSpinner");
                         });

TEST(IdleLimit, ZeroWaitsAsLongAsTheCallerStays) {
  SampleBbs bbs;
  Launch launch = bbs.launch();
  launch.args.insert(launch.args.begin(), {"--idle", "0"});
  Door door(launch);
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  door.read_for(3s);
  EXPECT_TRUE(door.running());
  door.send("n");
  std::optional<Ending> ending = door.wait(5s);
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->status, 0);
  EXPECT_EQ(door.output(), question + refusal);
}

TEST(IdleLimit, AMalformedOptionIsTheSysopsErrorAlone) {
  const std::vector<std::vector<std::string>> forms = {{"--idle"},       {"--idle", "x"},
                                                       {"--idle", "-5"}, {"--idle", "99999999999"},
                                                       {"--idle", ""},   {"--idle", "2s"}};
  for (const std::vector<std::string>& form : forms) {
    SampleBbs bbs;
    Launch launch = bbs.launch();
    launch.sysop_log = bbs.dir() / "sysop.log";
    launch.args.insert(launch.args.begin(), form.begin(), form.end());
    if (form.size() == 1) launch.args = form;  // nothing after the option at all
    std::string context = form.size() > 1 ? "--idle \"" + form[1] + "\"" : "--idle alone";
    Door door(launch);
    std::optional<Ending> ending = door.wait(5s);
    ASSERT_TRUE(ending) << context;
    EXPECT_TRUE(ending->exited) << context;
    EXPECT_EQ(ending->status, 1) << context;
    EXPECT_EQ(door.output(), "") << context;
    const std::string expected = "korvane: --idle needs a number of seconds from 0 to 86400" +
                                 (form.size() > 1 ? ", not \"" + form[1] + "\"" : std::string()) +
                                 "\n";
    EXPECT_EQ(read_file(launch.sysop_log), expected) << context;
  }
}

}  // namespace
}  // namespace korvane::e2e
