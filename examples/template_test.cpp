// The default template, drawn alone on an 80x25 terminal emulator as the door
// sends it: every cell a value can occupy must be blank and carry the
// background its value expects, and drawing it must not scroll the screen.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "e2e/terminal.h"
#include "gtest/gtest.h"
#include "screen/value_areas.h"
#include "tools/template_check.h"

namespace {

using korvane::value_areas;
using korvane::ValueArea;
using korvane::e2e::colour_name;
using korvane::e2e::describe;
using korvane::e2e::Look;
using korvane::e2e::Terminal;

std::string read_template() {
  std::ifstream in(KORVANE_TEMPLATE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes the door sends for a template: each line feed as CR LF.
std::string as_sent(const std::string& bytes) {
  std::string out;
  for (char byte : bytes) {
    if (byte == '\n') out += '\r';
    out += byte;
  }
  return out;
}

class DefaultTemplate : public testing::Test {
 protected:
  void SetUp() override {
    bytes_ = read_template();
    ASSERT_FALSE(bytes_.empty()) << "cannot read " << KORVANE_TEMPLATE;
    terminal_.feed(as_sent(bytes_));
  }

  std::string bytes_;
  Terminal terminal_;
};

TEST_F(DefaultTemplate, LeavesEveryValueAreaBlankInItsBackground) {
  for (const ValueArea& area : value_areas) {
    // The first wrong cell of each area is reported; the rest are likely the same.
    for (int x = area.x; x < area.x + area.cells; ++x) {
      Look cell = terminal_.look(x, area.y);
      if (cell.character == U' ' && cell.background == area.background) continue;
      ADD_FAILURE() << area.value << ": row " << area.y << ", column " << x
                    << " should be blank on " << colour_name(area.background) << ", is "
                    << describe(cell);
      break;
    }
  }
}

TEST_F(DefaultTemplate, FitsTheScreenWithoutScrolling) {
  EXPECT_EQ(terminal_.lines_scrolled(), 0) << "the template scrolls the 80x25 screen";
  EXPECT_EQ(terminal_.look(1, 1).character, U'╔') << "row 1 does not start with the frame";
  EXPECT_LT(bytes_.size(), 64512u) << "the door cannot send a template this big";
}

TEST(DefaultTemplateChecked, PassesTheTemplateChecker) {
  std::ostringstream out, err;
  EXPECT_EQ(korvane::templates::run_check(KORVANE_TEMPLATE, out, err), 0) << out.str() << err.str();
}

}  // namespace
