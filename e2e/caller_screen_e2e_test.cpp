// What the sample callers see: the door's real output on the sample BBS, fed
// to an 80x25 terminal emulator, shows every value at its place in its
// colours over the default template, from WWIV's CHAIN.TXT and from the
// DOOR.SYS that Synchronet and Mystic write.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"
#include "e2e/terminal.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

// A value as it must show: its text from column x of row y, and its colours.
struct Shown {
  const char* value;
  int x;
  int y;
  std::string text;
  bool bold;
  int foreground;
  int background;
};

std::string place(int x, int y) { return "row " + std::to_string(y) + " col " + std::to_string(x); }

class SampleCallersScreen : public ::testing::Test {
 protected:
  void SetUp() override { run_caller(sample_caller()); }

  // The run as the caller makes it: yes, then a key during the first pass.
  void run_caller(const Launch& launch) {
    Door door(launch);
    ASSERT_TRUE(door.read_until(question)) << printable(door.output());
    door.send("y");
    ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 11), 10s))
        << printable(door.output());
    door.send("x");
    ASSERT_TRUE(door.wait(10s));
    output_ = door.output();
    ASSERT_TRUE(output_.ends_with(colour_reset)) << "the run did not end with the colour reset";
    terminal_.feed(output_);
  }

  // Each cell of the value as expected; the first one that is not is named.
  void expect_shown(const Shown& shown) {
    for (std::size_t i = 0; i < shown.text.size(); ++i) {
      int x = shown.x + static_cast<int>(i);
      Look expected{static_cast<unsigned char>(shown.text[i]), shown.bold, shown.foreground,
                    shown.background};
      Look found = terminal_.look(x, shown.y);
      if (found == expected) continue;
      ADD_FAILURE() << shown.value << ": " << place(x, shown.y) << ": expected "
                    << describe(expected) << ", found " << describe(found);
      return;
    }
  }

  // The template's own blank cells on cyan, where a value DOOR.SYS lacks
  // would go.
  void expect_template_shows(const char* value, int x, int y, int cells) {
    for (int i = 0; i < cells; ++i) {
      Look found = terminal_.look(x + i, y);
      if (found.character == U' ' && found.background == cyan) continue;
      ADD_FAILURE() << value << ": " << place(x + i, y) << ": expected the template's blank on "
                    << "cyan, found " << describe(found);
      return;
    }
  }

  std::string output_;
  Terminal terminal_;
};

// A DOOR.SYS caller of the sample board, started as the guide sets the door
// up: the drop file's path and the board's name.
class DoorSysCallersScreen : public SampleCallersScreen {
 protected:
  void SetUp() override {}
  void run_door_sys(const std::string& drop_file, const std::string& board_name) {
    Launch launch = sample_caller();
    launch.args = {drop_file, board_name};
    run_caller(launch);
  }
  void expect_values_it_lacks_unwritten() {
    expect_template_shows("mail waiting", 18, 9, 6);
    expect_template_shows("calls today", 41, 9, 6);
    expect_template_shows("street", 18, 13, 30);
    expect_template_shows("mail sent", 70, 8, 6);  // DOOR.SYS counts posts, not mail
  }
};

TEST_F(SampleCallersScreen, ShowsEveryValueInBrightYellowOnItsBackground) {
  const std::string clock = clock_in(output_);
  ASSERT_EQ(clock.size(), 11u) << "no clock text after the move to row 2 col 65";
  const Shown values[] = {
      {"board name", 24, 2, "Midnight Harbor BBS", true, yellow, blue},
      {"clock", 65, 2, clock, true, yellow, blue},
      {"handle and user number", 18, 6, "NIGHTHAWK #1", true, yellow, cyan},
      {"security level", 18, 8, "200", true, yellow, cyan},
      {"mail waiting", 18, 9, "3", true, yellow, cyan},
      {"ratio", 18, 10, "0.52", true, yellow, cyan},
      {"logons", 41, 8, "1287", true, yellow, cyan},
      {"calls today", 41, 9, "2", true, yellow, cyan},
      {"last on", 41, 10, "12/20/25", true, yellow, cyan},
      {"mail sent", 70, 8, "517", true, yellow, cyan},
      {"uploads", 70, 9, "156", true, yellow, cyan},
      {"downloads", 70, 10, "342", true, yellow, cyan},
      {"street", 18, 13, "1409 Lavaca Street, Apt 3", true, yellow, cyan},
      {"city, state and postal code", 18, 14, "Austin, TX 78701-2204", true, yellow, cyan},
      {"voice phone", 18, 15, "512-555-0142", true, yellow, cyan},
      {"data phone", 18, 16, "512-555-0199", true, yellow, cyan},
      {"speed", 18, 20, "38400", true, yellow, cyan},
      {"sysop indicator", 49, 20, "Is Not Watching Over You", true, yellow, cyan},
      // As the last pass of the spinner left it: bright blue on black.
      {"key prompt", 34, 22, "Slap Any Key", true, blue, black},
  };
  for (const Shown& shown : values) expect_shown(shown);
  EXPECT_EQ(terminal_.lines_scrolled(), 0) << "the screen scrolled";
}

TEST_F(DoorSysCallersScreen, SynchronetsDoorSys) {
  run_door_sys("synchronet/DOOR.SYS", "Midnight Harbor BBS");
  const Shown values[] = {
      {"board name", 24, 2, "Midnight Harbor BBS", true, yellow, blue},
      {"chat handle and user number", 18, 6, "NIGHTHWK #1", true, yellow, cyan},
      {"security level", 18, 8, "200", true, yellow, cyan},
      {"ratio by kilobytes", 18, 10, "0.52", true, yellow, cyan},
      {"logons", 41, 8, "1287", true, yellow, cyan},
      {"last on", 41, 10, "12/20/25", true, yellow, cyan},
      {"uploads", 70, 9, "156", true, yellow, cyan},
      {"downloads", 70, 10, "342", true, yellow, cyan},
      {"location", 18, 14, "Austin, TX", true, yellow, cyan},
      {"voice phone", 18, 15, "512-555-0142", true, yellow, cyan},
      {"data phone", 18, 16, "512-555-0142", true, yellow, cyan},
      {"speed", 18, 20, "38400", true, yellow, cyan},
      {"sysop indicator", 49, 20, "Is Not Watching Over You", true, yellow, cyan},
      {"key prompt", 34, 22, "Slap Any Key", true, blue, black},
  };
  for (const Shown& shown : values) expect_shown(shown);
  expect_values_it_lacks_unwritten();
  EXPECT_EQ(terminal_.lines_scrolled(), 0) << "the screen scrolled";
}

TEST_F(DoorSysCallersScreen, MysticsDoorSys) {
  run_door_sys("mystic/DOOR.SYS", "Driftwood Cove BBS");
  const Shown values[] = {
      {"board name", 24, 2, "Driftwood Cove BBS", true, yellow, blue},
      {"handle and user number", 18, 6, "Driftwood #2", true, yellow, cyan},
      {"security level", 18, 8, "20", true, yellow, cyan},
      {"ratio by kilobytes", 18, 10, "0.40", true, yellow, cyan},
      {"logons", 41, 8, "48", true, yellow, cyan},
      {"last on", 41, 10, "12/19/25", true, yellow, cyan},
      {"uploads", 70, 9, "12", true, yellow, cyan},
      {"downloads", 70, 10, "97", true, yellow, cyan},
      {"location", 18, 14, "Port Alder, BC", true, yellow, cyan},
      {"voice phone", 18, 15, "250-555-0117", true, yellow, cyan},
      {"data phone", 18, 16, "250-555-0118", true, yellow, cyan},
      {"speed", 18, 20, "38400", true, yellow, cyan},
      {"sysop indicator", 49, 20, "Is Not Watching Over You", true, yellow, cyan},
  };
  for (const Shown& shown : values) expect_shown(shown);
  expect_values_it_lacks_unwritten();
}

}  // namespace
}  // namespace korvane::e2e
