#include "tools/template_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "screen/value_areas.h"

namespace korvane::templates {
namespace {

// Every value area blank on its background, the colours reset, and the cursor
// left at the start of row 24, where the findings about the end point.
std::string clean_template() {
  std::string bytes;
  for (const ValueArea& area : value_areas) {
    bytes += "\x1B[" + std::to_string(area.y) + ";" + std::to_string(area.x) + "H";
    bytes += "\x1B[0;" + std::to_string(40 + area.background) + "m";  // ESC[0;4nm: on its colour
    bytes += std::string(static_cast<std::size_t>(area.cells), ' ');
  }
  return bytes + "\x1B[0m\x1B[24;1H";  // ESC[0m: reset; ESC[24;1H: row 24
}

// A SAUCE record: its signature and version, then 121 bytes of description.
std::string sauce_record(char comment_lines) {
  std::string record = "SAUCE00" + std::string(121, '\0');
  record[104] = comment_lines;
  return record;
}

std::string sized(std::string bytes, std::size_t size) {
  bytes.resize(size, '\0');  // NUL bytes draw nothing
  return bytes;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> findings;  // the report's lines after "FILE: "
};

const Case cases[] = {
    {"clean", clean_template(), {"no findings"}},
    {"line_feed_on_row_24", "\x1B[24;1H\n" + clean_template(), {"no findings"}},
    {"text_to_column_79_of_row_25",
     "\x1B[25;1H" + std::string(79, '=') + clean_template(),
     {"no findings"}},
    {"largest_template", sized(clean_template(), 64511), {"no findings"}},
    {"blink_turned_off_again", clean_template() + "\x1B[5m\x1B[25m", {"no findings"}},

    {"art_in_an_area",
     clean_template() + "\x1B[8;20H\x1B[46mX\x1B[0m\x1B[24;1H",
     {"row 8, column 20: art in the security level area: 'X'"}},
    {"block_character_in_an_area",
     clean_template() + "\x1B[22;40H\xDB\x1B[24;1H",
     {"row 22, column 40: art in the key prompt area: 0xDB"}},
    {"area_on_another_background",
     clean_template() + "\x1B[13;30H\x1B[44m \x1B[0m\x1B[24;1H",
     {"row 13, column 30: the street area is on blue; its value is written on cyan"}},
    {"too_big",
     sized(clean_template(), 64512),
     {"row 24, column 1: 64512 bytes: the door refuses a template of 64512 bytes or more "
      "(byte 64512 is here)"}},
    {"line_feed_on_the_last_row",
     "\x1B[25;1H\n" + clean_template(),
     {"row 25, column 1: a line feed on the last row scrolls the screen up a row"}},
    {"last_cell_written",
     "\x1B[25;80HX" + clean_template(),
     {"row 25, column 80: a character in the screen's last cell: a terminal that wraps at once "
      "scrolls the screen up a row"}},
    {"sauce_record",
     clean_template() + "\x1A" + sauce_record(0),
     {"row 24, column 1: a SAUCE record ends the file: the door sends it as stray characters"}},
    {"sauce_record_with_comments",
     clean_template() + "\x1A" + "COMNT" + std::string(64, ' ') + sauce_record(1),
     {"row 24, column 1: a SAUCE record ends the file: the door sends it as stray characters"}},
    {"no_reset_at_the_end",
     clean_template() + "\x1B[1;37;44m",
     {"row 24, column 1: no colour reset (ESC[0m) at the end"}},
    {"blink_left_on",
     clean_template() + "\x1B[24;5H\x1B[5mX\x1B[24;1H",
     {"row 24, column 1: no colour reset (ESC[0m) at the end",
      "row 24, column 5: blink is turned on here and left on: every value would blink"}},
    {"underline_left_on",
     clean_template() + "\x1B[4m",
     {"row 24, column 1: no colour reset (ESC[0m) at the end",
      "row 24, column 1: underline is turned on here and left on: every value would be "
      "underlined"}},
    {"telnet_command_bytes",
     clean_template() + "\x1B[24;5H\xFF\xFF\x1B[24;1H",
     {"row 24, column 5: 2 bytes 0xFF, the first here: a telnet caller's client reads 0xFF as "
      "a command"}},
};

std::string write_template(const Case& c) {
  std::string path = testing::TempDir() + c.name + ".ans";
  std::ofstream(path, std::ios::binary) << c.bytes;
  return path;
}

TEST(TemplateCheck, ReportsEachFindingWithItsPlace) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = write_template(c);
    std::string expected;
    for (const std::string& line : c.findings) expected += path + ": " + line + "\n";
    std::ostringstream out, err;
    int status = run_check(path, out, err);
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(status, c.findings == std::vector<std::string>{"no findings"} ? 0 : 1);
  }
}

TEST(TemplateCheck, AFileItCannotReadIsStatusTwo) {
  for (const std::string& path : {testing::TempDir() + "missing.ans", testing::TempDir()}) {
    std::ostringstream out, err;
    EXPECT_EQ(run_check(path, out, err), 2) << path;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("korvane-template: cannot read " + path + ": ", 0), 0u) << err.str();
  }
}

}  // namespace
}  // namespace korvane::templates
