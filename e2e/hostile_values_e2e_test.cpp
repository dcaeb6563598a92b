// Values with control bytes in them, from every place the door takes a value:
// the caller's terminal shows each as text, a blank where each control byte
// was, and nothing else of the screen, the cursor, the colours, the bell or
// the window's title changes. Each run is compared, cell for cell, with a run
// whose value holds blanks in those places from the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "e2e/harness.h"
#include "e2e/terminal.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

// A clear, a cursor move, a new line, blink, BEL, BS, TAB, DEL and a window
// title: 28 bytes, within every long field.
constexpr std::string_view long_hostile = "\x1B[2J\r\n\x1B[HPWNED\x1B[5m\x07\x08\t\x7F\x1B]0;T\x07";
// Within a phone number's 12.
constexpr std::string_view short_hostile = "\x1B[5m\x07\x08\t\x7F\x1B[K\n";

// The value as it must show: every control byte a blank.
std::string as_blanks(std::string_view value) {
  std::string shown(value);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return shown;
}

// The value with its CR and LF left out, for a line of a drop file.
std::string one_line(std::string_view value) {
  std::string line;
  for (char c : value)
    if (c != '\r' && c != '\n') line += c;
  return line;
}

std::string with_line(const std::string& text, int number, std::string_view line) {
  std::size_t start = 0;
  for (int i = 1; i < number; ++i) start = text.find('\n', start) + 1;
  std::size_t end = text.find('\n', start);
  // Keep a CR LF line end as the board wrote it.
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(0, start) + std::string(line) + text.substr(end);
}

// The sample user list with the text `from` of caller 1's record (record 1,
// at byte 1024) replaced by `to` and its NUL.
std::string with_field(std::string list, std::string_view from, std::string_view to) {
  std::size_t at = list.find(from, 1024);
  if (at == std::string::npos || at >= 2048) throw std::runtime_error("no such field");
  list.replace(at, to.size() + 1, std::string(to) + '\0');
  return list;
}

enum class Drop { chain_txt, door_sys };

struct Source {
  const char* name;
  Drop drop;
  // Where the value goes: a line of the drop file, the text it replaces in
  // the user list, or (line 0, no text) the board's name argument.
  int line;
  const char* user_list_text;
  std::string_view value;
  int x, y;  // where it shows
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

const Source sources[] = {
    {"UserListName", Drop::chain_txt, 0, "NIGHTHAWK", long_hostile, 18, 6},
    {"UserListCity", Drop::chain_txt, 0, "Austin", long_hostile, 18, 14},
    {"UserListVoicePhone", Drop::chain_txt, 0, "512-555-0142", short_hostile, 18, 15},
    {"UserListDataPhone", Drop::chain_txt, 0, "512-555-0199", short_hostile, 18, 16},
    {"ChainTxtSystemName", Drop::chain_txt, 22, nullptr, long_hostile, 24, 2},
    {"DoorSysAlias", Drop::door_sys, 36, nullptr, long_hostile, 18, 6},
    {"DoorSysName", Drop::door_sys, 10, nullptr, long_hostile, 18, 6},
    {"DoorSysCity", Drop::door_sys, 11, nullptr, long_hostile, 18, 14},
    {"DoorSysVoicePhone", Drop::door_sys, 12, nullptr, short_hostile, 18, 15},
    {"DoorSysDataPhone", Drop::door_sys, 13, nullptr, short_hostile, 18, 16},
    {"BoardNameArgument", Drop::door_sys, 0, nullptr, long_hostile, 24, 2},
};

class HostileValue : public ::testing::TestWithParam<Source> {
 protected:
  // The sample BBS with `value` in the source's place, and a whole run on it
  // fed to `terminal`, the clock masked.
  void run_with(std::string_view value, Terminal& terminal) {
    const Source& source = GetParam();
    SampleBbs bbs;
    Launch launch = bbs.launch();
    std::string board_name = "Midnight Harbor BBS";
    if (source.drop == Drop::door_sys) {
      std::string door_sys = read_file(sample_bbs() / "synchronet" / "DOOR.SYS");
      if (source.line == 36) door_sys = with_line(door_sys, 36, one_line(value));
      if (source.line == 10) door_sys = with_line(with_line(door_sys, 36, ""), 10, one_line(value));
      if (source.line == 11 || source.line == 12 || source.line == 13)
        door_sys = with_line(door_sys, source.line, one_line(value));
      if (source.line == 0) board_name = value;
      bbs.write("DOOR.SYS", door_sys);
      launch.args = {(bbs.dir() / "DOOR.SYS").string(), board_name};
    } else if (source.user_list_text) {
      bbs.write("USER.LST",
                with_field(read_file(bbs.dir() / "USER.LST"), source.user_list_text, value));
    } else {
      bbs.write("CHAIN.TXT", with_line(read_file(bbs.dir() / "CHAIN.TXT"), 22, one_line(value)));
    }

    Door door(launch);
    ASSERT_TRUE(door.read_until(question)) << printable(door.output());
    door.send("y");
    ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 11), 10s))
        << printable(door.output());
    door.send("x");
    std::optional<Ending> ending = door.wait(10s);
    ASSERT_TRUE(ending && ending->exited && ending->status == 0);
    ASSERT_TRUE(door.output().ends_with(colour_reset));
    terminal.feed(mask_clock(door.output()));
  }
};

TEST_P(HostileValue, ShowsAsTextWithBlanksAndChangesNothingElse) {
  const Source& source = GetParam();
  std::string value = source.line > 0 ? one_line(source.value) : std::string(source.value);
  std::string shown = as_blanks(value);

  Terminal hostile, blanks;
  ASSERT_NO_FATAL_FAILURE(run_with(value, hostile));
  ASSERT_NO_FATAL_FAILURE(run_with(shown, blanks));

  std::u32string expected(shown.begin(), shown.end());
  EXPECT_EQ(hostile.text(source.x, source.y, static_cast<int>(shown.size())), expected);
  EXPECT_EQ(hostile.look(source.x, source.y).background,
            blanks.look(source.x, source.y).background);
  for (int y = 1; y <= Terminal::rows; ++y)
    for (int x = 1; x <= Terminal::columns; ++x)
      EXPECT_TRUE(hostile.same_cell(blanks, x, y))
          << "row " << y << " col " << x << ": " << describe(hostile.look(x, y)) << ", not "
          << describe(blanks.look(x, y));
  EXPECT_EQ(hostile.cursor(), blanks.cursor());
  EXPECT_EQ(hostile.bells(), 0);
  EXPECT_EQ(hostile.properties_set(), blanks.properties_set()) << "a title or a mode changed";
  EXPECT_EQ(hostile.lines_scrolled(), 0);
}

// A DOOR.SYS of 2 GiB without a line feed (a sparse file, nearly all holes):
// the door reads its first 64 KiB only, and the caller has the question at
// once.
TEST(HugeDoorSys, TheQuestionComesAtOnce) {
  SampleBbs bbs;
  std::filesystem::path door_sys = bbs.dir() / "DOOR.SYS";
  std::ofstream(door_sys).close();
  std::filesystem::resize_file(door_sys, std::uintmax_t{2} << 30);
  Launch launch = bbs.launch();
  launch.args = {door_sys.string(), "Midnight Harbor BBS"};
  Door door(launch);
  ASSERT_TRUE(door.read_until(question, 5s)) << printable(door.output());
  auto took = door.arrival_of(door.output().find(question) + question.size() - 1) - door.started();
  EXPECT_LT(took, 100ms);
  std::optional<Ending> ending;
  door.send("n");
  ending = door.wait(5s);
  EXPECT_TRUE(ending && ending->exited && ending->status == 0);
  EXPECT_LT(ending->cpu_seconds, 0.1);
}

INSTANTIATE_TEST_SUITE_P(EverySource, HostileValue, ::testing::ValuesIn(sources),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::e2e
