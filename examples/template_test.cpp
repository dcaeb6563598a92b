// The default template, drawn alone on an 80x25 terminal emulator as the door
// sends it: it must show its art cell for cell without scrolling, and every
// cell a value can occupy must be blank and carry the background its value
// expects.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The art's rows of characters, from UTF-8 text of one line per row.
std::vector<std::u32string> art_rows(const std::string& utf8) {
  std::vector<std::u32string> rows(1);
  for (std::size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : 3;
    char32_t c = length == 1 ? byte : byte & (length == 2 ? 0x1F : 0x0F);
    for (int k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    if (c == U'\n')
      rows.emplace_back();
    else
      rows.back() += c;
  }
  rows.pop_back();
  return rows;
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

std::string utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) korvane::append_utf8(out, c);
  return out;
}

class DefaultTemplate : public testing::Test {
 protected:
  void SetUp() override {
    bytes_ = read_file(KORVANE_TEMPLATE);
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

TEST_F(DefaultTemplate, ShowsItsArtWithoutScrolling) {
  EXPECT_EQ(terminal_.lines_scrolled(), 0) << "the template scrolls the 80x25 screen";
  std::vector<std::u32string> art = art_rows(read_file(KORVANE_ART));
  ASSERT_EQ(art.size(), static_cast<std::size_t>(Terminal::rows)) << "cannot read " << KORVANE_ART;
  for (int y = 1; y <= Terminal::rows; ++y) {
    // The screen's last cell is never written: a terminal that wraps at once would scroll.
    int cells = y == Terminal::rows ? Terminal::columns - 1 : Terminal::columns;
    EXPECT_EQ(utf8(terminal_.text(1, y, cells)), utf8(art[y - 1].substr(0, cells))) << "row " << y;
  }
  EXPECT_LT(bytes_.size(), 64512u) << "the door cannot send a template this big";
}

TEST(DefaultTemplateChecked, PassesTheTemplateChecker) {
  std::ostringstream out, err;
  EXPECT_EQ(korvane::templates::run_check(KORVANE_TEMPLATE, out, err), 0) << out.str() << err.str();
  // Its one note: row 25's border, which a 24-row caller does not see.
  EXPECT_NE(out.str().find(": row 25, column 1: note: a caller's screen of 24 rows"),
            std::string::npos)
      << out.str();
}

// The preview draws the checker's screen of what the door sends: on a
// terminal that wraps as callers' terminals do (deferred wrap, as the
// emulator), the picture and the screen show the same characters on the same
// backgrounds, for the default template as it is and as an editor saves it,
// full rows of 80 cells joined by CR LF.
// A cell's background as one of the eight, the terminal's default as black.
int background_of(const Look& look) { return look.background < 0 ? 0 : look.background % 8; }

TEST(DefaultTemplatePreview, ThePictureIsTheCallersScreen) {
  std::string sent = as_sent(read_file(KORVANE_TEMPLATE));
  Terminal shown;
  shown.feed(sent);
  std::string full_rows;
  for (int y = 1; y <= Terminal::rows - 1; ++y) {
    for (int x = 1; x <= Terminal::columns; ++x) {
      Look look = shown.look(x, y);
      int background = background_of(look);
      full_rows += "\x1B[0;4" + std::to_string(background) + "m";  // ESC[0;4nm: the background
      std::string character = utf8(std::u32string(1, look.character));
      auto converted = korvane::templates::utf8_to_cp437(
          std::span(reinterpret_cast<const std::uint8_t*>(character.data()), character.size()));
      ASSERT_EQ(converted.failure, "");
      full_rows.append(converted.bytes.begin(), converted.bytes.end());
    }
    full_rows += "\r\n";
  }
  for (const std::string& bytes : {sent, full_rows + "\x1B[0m"}) {
    Terminal screen, picture;
    screen.feed(bytes);
    picture.feed(korvane::templates::drawn_screen(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    for (int y = 1; y <= Terminal::rows; ++y)
      for (int x = 1; x <= Terminal::columns; ++x) {
        Look want = screen.look(x, y), got = picture.look(x, y);
        EXPECT_EQ(got.character, want.character) << "row " << y << " column " << x;
        EXPECT_EQ(background_of(got), background_of(want)) << "row " << y << " column " << x;
      }
    EXPECT_EQ(screen.lines_scrolled(), 0);
  }
}

}  // namespace
