// The default template, drawn alone on an 80x25 terminal emulator as the door
// sends it: every cell a value can occupy must be blank and carry the
// background its value expects, and drawing it must not scroll the screen.
#include <vterm.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cp437.h"
#include "gtest/gtest.h"

namespace {

constexpr int rows = 25;
constexpr int columns = 80;

constexpr int black = 0;
constexpr int blue = 4;
constexpr int cyan = 6;

// Where the door writes its values: column, row, cells, background.
struct Area {
  const char* value;
  int x;
  int y;
  int cells;
  int background;
};

constexpr Area value_areas[] = {
    {"board name", 24, 2, 41, blue},
    {"clock", 65, 2, 11, blue},
    {"handle and user number", 18, 6, 38, cyan},
    {"security level", 18, 8, 6, cyan},
    {"mail waiting", 18, 9, 6, cyan},
    {"ratio", 18, 10, 6, cyan},
    {"logons", 41, 8, 6, cyan},
    {"calls today", 41, 9, 6, cyan},
    {"last on", 41, 10, 8, cyan},
    {"mail sent", 70, 8, 6, cyan},
    {"uploads", 70, 9, 6, cyan},
    {"downloads", 70, 10, 6, cyan},
    {"street", 18, 13, 30, cyan},
    {"city, state and postal code", 18, 14, 45, cyan},
    {"voice phone", 18, 15, 12, cyan},
    {"data phone", 18, 16, 12, cyan},
    {"speed", 18, 20, 21, cyan},
    {"sysop indicator", 49, 20, 24, cyan},
    {"key prompt", 34, 22, 12, black},
};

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

class Terminal {
 public:
  Terminal() : vt_(vterm_new(rows, columns)), screen_(vterm_obtain_screen(vt_)) {
    vterm_set_utf8(vt_, 1);
    callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
      ++static_cast<Terminal*>(user)->lines_scrolled;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }

  void feed(const std::string& utf8) { vterm_input_write(vt_, utf8.data(), utf8.size()); }

  // Column x, row y, both from 1.
  VTermScreenCell cell(int x, int y) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &cell);
    return cell;
  }

  int lines_scrolled = 0;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

std::string describe(const VTermScreenCell& cell) {
  std::ostringstream text;
  std::uint32_t c = cell.chars[0];
  if (c >= 0x20 && c < 0x7F)
    text << "'" << static_cast<char>(c) << "' on ";
  else
    text << "U+" << std::hex << c << std::dec << " on ";
  if (VTERM_COLOR_IS_INDEXED(&cell.bg))
    text << "colour " << int{cell.bg.indexed.idx};
  else
    text << "a colour that is not one of the eight";
  return text.str();
}

class DefaultTemplate : public testing::Test {
 protected:
  void SetUp() override {
    bytes_ = read_template();
    ASSERT_FALSE(bytes_.empty()) << "cannot read " << KORVANE_TEMPLATE;
    terminal_.feed(korvane::cp437_to_utf8(as_sent(bytes_)));
  }

  std::string bytes_;
  Terminal terminal_;
};

TEST_F(DefaultTemplate, LeavesEveryValueAreaBlankInItsBackground) {
  for (const Area& area : value_areas) {
    // The first wrong cell of each area is reported; the rest are likely the same.
    for (int x = area.x; x < area.x + area.cells; ++x) {
      VTermScreenCell cell = terminal_.cell(x, area.y);
      bool blank = cell.chars[0] == 0 || cell.chars[0] == ' ';
      bool background = VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == area.background;
      if (blank && background) continue;
      ADD_FAILURE() << area.value << ": row " << area.y << ", column " << x
                    << " should be blank on colour " << area.background << ", is "
                    << describe(cell);
      break;
    }
  }
}

TEST_F(DefaultTemplate, FitsTheScreenWithoutScrolling) {
  EXPECT_EQ(terminal_.lines_scrolled, 0) << "the template scrolls the 80x25 screen";
  EXPECT_EQ(terminal_.cell(1, 1).chars[0], U'╔') << "row 1 does not start with the frame";
  EXPECT_LT(bytes_.size(), 64512u) << "the door cannot send a template this big";
}

}  // namespace
