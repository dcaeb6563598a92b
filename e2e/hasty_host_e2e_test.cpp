// A hasty host: it looks at the door only every 50 ms, and the moment it finds
// the door's process ended it stops relaying the line, as one real host does.
// The last bytes of every ending must still reach the caller through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

#include "e2e/harness.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

class HastyHost {
 public:
  explicit HastyHost(Door& door) : door_(door) {}

  // Relays until the output holds `text`; false when the door ends first or
  // the time runs out.
  bool relay_until(std::string_view text, Milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    while (door_.output().find(text) == std::string::npos) {
      if (Clock::now() > deadline || !look()) return false;
    }
    return true;
  }

  // Relays until the door's process has ended; false when it runs on.
  bool relay_to_the_end(Milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    while (look()) {
      if (Clock::now() > deadline) return false;
    }
    return true;
  }

 private:
  // One look: has the process ended? If not, take what the line holds.
  bool look() {
    std::this_thread::sleep_for(50ms);
    if (!door_.running()) return false;
    door_.read_waiting();
    return true;
  }

  Door& door_;
};

std::string missing_drop_file(const SampleBbs& bbs) { return (bbs.dir() / "GONE.TXT").string(); }

// One way a run ends, and the bytes it ends with.
struct HostEnding {
  const char* name;
  void (*before_start)(const SampleBbs&, Launch&);  // or none
  const char* answer;                               // none: no question is asked
  void (*at_the_question)(const SampleBbs&);        // or none
  bool key_during_the_spinner;
  std::string (*last_bytes)(const SampleBbs&);
  int status;
};

void PrintTo(const HostEnding& ending, std::ostream* out) { *out << ending.name; }

void remove_file(const SampleBbs& bbs, const char* name) {
  std::filesystem::remove(bbs.dir() / name);
}

const HostEnding endings[] = {
    {"Refusal", nullptr, "n", nullptr, false, [](const SampleBbs&) { return question + refusal; },
     0},
    {"DropFileMissing",
     [](const SampleBbs& bbs, Launch& launch) { launch.args = {missing_drop_file(bbs)}; }, nullptr,
     nullptr, false,
     [](const SampleBbs& bbs) {
       return "\r\nError:  Can not read from " + missing_drop_file(bbs) + ". \r\n";
     },
     2},
    {"DropFileGoneAfterTheQuestion", nullptr, "y",
     [](const SampleBbs& bbs) { remove_file(bbs, "CHAIN.TXT"); }, false,
     [](const SampleBbs& bbs) { return "\r\nError:  Can not read " + bbs.chain_txt() + ". \r\n"; },
     2},
    {"UserListMissing", [](const SampleBbs& bbs, Launch&) { remove_file(bbs, "USER.LST"); }, "y",
     nullptr, false,
     [](const SampleBbs& bbs) {
       return "\r\nError:  Can not read from " + bbs.dir().string() + "/USER.LST. \r\n";
     },
     2},
    {"TemplateMissing", [](const SampleBbs& bbs, Launch&) { remove_file(bbs, "KORV.IDX"); }, "y",
     nullptr, false,
     [](const SampleBbs&) {
       return lines_expected::erase_screen + lines_expected::missing_template;
     },
     2},
    {"CompletedScreen", nullptr, "y", nullptr, true,
     [](const SampleBbs&) { return spinner_pass + back_to_prompt + colour_reset; }, 0},
};

class ThroughAHastyHost : public ::testing::TestWithParam<std::tuple<HostEnding, LineKind>> {};

TEST_P(ThroughAHastyHost, TheLastBytesReachTheCaller) {
  const auto& [ending, line] = GetParam();
  SampleBbs bbs;
  Launch launch = bbs.launch(line);
  if (ending.before_start) ending.before_start(bbs, launch);
  Door door(launch);
  HastyHost host(door);
  if (ending.answer) {
    ASSERT_TRUE(host.relay_until(question)) << printable(door.output());
    if (ending.at_the_question) ending.at_the_question(bbs);
    door.send(ending.answer);
  }
  if (ending.key_during_the_spinner) {
    ASSERT_TRUE(host.relay_until(prompt + spinner_pass.substr(0, 11))) << printable(door.output());
    door.send("x");
  }
  ASSERT_TRUE(host.relay_to_the_end()) << "the door runs on";
  const std::string relayed = door.output();

  std::optional<Ending> end = door.wait();  // also reads what the host left on the line
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->exited);
  EXPECT_EQ(end->status, ending.status);
  const std::string last = ending.last_bytes(bbs);
  EXPECT_TRUE(relayed.ends_with(last))
      << "the caller was sent \"..."
      << printable(relayed.substr(relayed.size() - std::min<std::size_t>(relayed.size(), 120)))
      << "\"\nrather than ending in \"" << printable(last) << "\", but \""
      << printable(door.output().substr(relayed.size()))
      << "\" was still on the line when the door ended";
}

INSTANTIATE_TEST_SUITE_P(Endings, ThroughAHastyHost,
                         ::testing::Combine(::testing::ValuesIn(endings),
                                            ::testing::Values(LineKind::pty, LineKind::pipes,
                                                              LineKind::socket)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  name_of(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace korvane::e2e
