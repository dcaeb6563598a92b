// A caller's screen of 24 rows: told by DOOR.SYS's screen length, CHAIN.TXT's
// line 10 or --rows, the door sends the template as such a screen shows its
// first rows, so that on an 80x24 terminal nothing scrolls and rows 1 to 24,
// every value beside its label, stand as on the 25-row screen. Each run is
// held beside the same caller's run on 25 rows, on the sample board, with the
// default template and with templates as sysops draw them.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"
#include "e2e/terminal.h"
#include "e2e/wire.h"
#include "screen/value_areas.h"

namespace korvane::e2e {
namespace {

// One row of a sysop's art, 79 columns wide: the row's number first (so a
// row drawn one off shows), shade, and each value's area left blank after a
// label's colon.
std::string art_row(int row) {
  std::string text(79, '\xB0');
  text.replace(0, 2, (row < 10 ? "0" : "") + std::to_string(row));
  for (const ValueArea& area : value_areas) {
    if (area.y != row) continue;
    text[static_cast<std::size_t>(area.x - 2)] = ':';
    for (int x = area.x; x < area.x + area.cells && x <= 79; ++x)
      text[static_cast<std::size_t>(x - 1)] = ' ';
  }
  return text;
}

// ESC[0;36;44m cyan on blue for the art; ESC[0m at the end.
constexpr char kArtColours[] = "\x1B[0;36;44m";
constexpr char kReset[] = "\x1B[0m";

// 25 rows, each placed with ESC[row;1H, the last a border.
std::string placed_rows() {
  std::string bytes = kArtColours;
  for (int row = 1; row <= 24; ++row) bytes += at(1, row) + art_row(row);
  return bytes + at(1, 25) + std::string(79, '\xDF') + kReset;
}

// 25 rows joined by CR LF, the last without a line end, from the top left
// (the erase before the template homes the cursor on BBS callers' terminals,
// not on every one).
std::string joined_rows() {
  std::string bytes = at(1, 1) + kArtColours;
  for (int row = 1; row <= 24; ++row) bytes += art_row(row) + "\r\n";
  return bytes + std::string(79, '\xDF') + kReset;
}

// 24 rows, each ending in a line feed, the last one too.
std::string rows_ending_in_line_feeds() {
  std::string bytes = at(1, 1) + kArtColours;
  for (int row = 1; row <= 24; ++row) bytes += art_row(row) + "\n";
  return bytes + kReset;
}

struct Template {
  const char* name;
  std::string (*bytes)();  // nullptr: the default template
};

const Template templates[] = {
    {"default", nullptr},
    {"placed_rows", placed_rows},
    {"joined_rows", joined_rows},
    {"line_feed_ends", rows_ending_in_line_feeds},
};

// Where the door learns the caller's rows.
enum class Source { door_sys, chain_txt, option };

struct Case {
  Template art;
  Source source;
};

std::string name_of(const ::testing::TestParamInfo<Case>& info) {
  const char* sources[] = {"door_sys_line_21", "chain_txt_line_10", "rows_option"};
  return std::string(info.param.art.name) + "_" + sources[static_cast<int>(info.param.source)];
}

class ShortScreen : public ::testing::TestWithParam<Case> {
 protected:
  // The whole run of the caller told `rows` rows: yes, then a key during
  // the first pass of the spinner. The output, the clock masked.
  std::string run_with(int rows) {
    const Case& c = GetParam();
    SampleBbs bbs;
    if (c.art.bytes != nullptr) bbs.write("KORV.IDX", c.art.bytes());
    const std::string told = std::to_string(rows);
    Launch launch = bbs.launch();
    switch (c.source) {
      case Source::door_sys: {
        std::string door_sys = read_file(sample_bbs() / "synchronet" / "DOOR.SYS");
        bbs.write("DOOR.SYS", with_line(door_sys, 21, told));
        launch.args = {"DOOR.SYS", "Midnight Harbor BBS"};
        break;
      }
      case Source::chain_txt:
        bbs.write("CHAIN.TXT", with_line(read_file(bbs.chain_txt()), 10, told));
        break;
      case Source::option:  // CHAIN.TXT's line 10 stays 25
        launch.args = {"--rows", told, bbs.chain_txt()};
        break;
    }
    Door door(launch);
    EXPECT_TRUE(door.read_until(question)) << printable(door.output());
    door.send("y");
    EXPECT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 11), 10s))
        << printable(door.output());
    door.send("x");
    EXPECT_TRUE(door.wait(10s));
    EXPECT_TRUE(door.output().ends_with(colour_reset)) << rows << " rows";
    return mask_clock(door.output());
  }
};

// Rows 1 to 24 of `shown` as on `full`, but for the 24th row's last cell,
// which the door leaves blank on a screen of 24 rows (a terminal that wraps
// at once would scroll there). The first cell that differs is named.
void expect_first_24_rows_alike(const Terminal& shown, const Terminal& full, const char* what) {
  for (int y = 1; y <= 24; ++y)
    for (int x = 1; x <= Terminal::columns; ++x) {
      if (y == 24 && x == Terminal::columns) continue;
      if (shown.same_cell(full, x, y)) continue;
      ADD_FAILURE() << what << ": row " << y << " col " << x << ": " << describe(shown.look(x, y))
                    << ", on 25 rows " << describe(full.look(x, y));
      return;
    }
}

TEST_P(ShortScreen, ShowsRows1To24AsThe25RowScreenDoesWithoutScrolling) {
  const std::string full_output = run_with(25);
  const std::string short_output = run_with(24);

  Terminal full;  // 80x25, told 25 rows: the screen as the design draws it
  full.feed(full_output);
  EXPECT_EQ(full.lines_scrolled(), 0) << "25 rows on 80x25";
  EXPECT_NE(full.text(18, 6, 12), U"            ") << "no handle on the 25-row screen";

  Terminal caller(24);  // 80x24, told 24 rows
  caller.feed(short_output);
  EXPECT_EQ(caller.lines_scrolled(), 0) << "24 rows on 80x24";
  expect_first_24_rows_alike(caller, full, "24 rows on 80x24");
  EXPECT_EQ(caller.look(80, 24).character, U' ') << "the last cell";

  Terminal taller;  // 80x25, told 24 rows: row 25 stays blank
  taller.feed(short_output);
  EXPECT_EQ(taller.lines_scrolled(), 0) << "24 rows on 80x25";
  expect_first_24_rows_alike(taller, full, "24 rows on 80x25");
  EXPECT_EQ(taller.text(1, 25, 80), std::u32string(80, U' ')) << "row 25";
}

std::vector<Case> every_case() {
  std::vector<Case> cases;
  for (const Template& art : templates)
    for (Source source : {Source::door_sys, Source::chain_txt, Source::option})
      cases.push_back({art, source});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Templates, ShortScreen, ::testing::ValuesIn(every_case()), name_of);

}  // namespace
}  // namespace korvane::e2e
