// A caller's terminal in a test: an 80x25 terminal emulator (libvterm), or
// one of fewer rows, that is fed the door's CP437 bytes (or UTF-8, as a UTF-8
// terminal takes them), and its cells read back as a caller sees them: the
// character, bold, and the foreground and background colours. What it
// answers (a cursor position report) is kept for the test to send back.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.h"

namespace korvane::e2e {

// The eight colours of the ANSI sequences, in their order.
enum Colour : int { black, red, green, yellow, blue, magenta, cyan, white };
// A colour that is not one of the palette's sixteen: the default, or RGB.
inline constexpr int default_colour = -1;

inline std::string colour_name(int colour) {
  static const char* const names[] = {"black", "red",     "green", "yellow",
                                      "blue",  "magenta", "cyan",  "white"};
  if (colour >= 0 && colour < 8) return names[colour];
  if (colour >= 8 && colour < 16) return std::string("high ") + names[colour - 8];
  return "default";
}

// What one cell shows.
struct Look {
  char32_t character = U' ';
  bool bold = false;
  int foreground = default_colour;
  int background = default_colour;
  bool operator==(const Look&) const = default;
};

// As a caller would name it: "'2' bright yellow on cyan".
inline std::string describe(const Look& look) {
  std::ostringstream text;
  if (look.character >= 0x20 && look.character < 0x7F)
    text << '\'' << static_cast<char>(look.character) << '\'';
  else
    text << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(look.character)
         << std::dec;
  text << ' ' << (look.bold ? "bright " : "") << colour_name(look.foreground) << " on "
       << colour_name(look.background);
  return text.str();
}

class Terminal {
 public:
  static constexpr int rows = 25;  // unless the test gives another height
  static constexpr int columns = 80;

  explicit Terminal(int height = rows)
      : height_(height), vt_(vterm_new(height, columns)), screen_(vterm_obtain_screen(vt_)) {
    vterm_set_utf8(vt_, 1);
    // What the terminal sends back, such as its answer to a cursor report.
    vterm_output_set_callback(
        vt_,
        [](const char* bytes, std::size_t length, void* user) {
          static_cast<Terminal*>(user)->answers_.append(bytes, length);
        },
        this);
    callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
      ++static_cast<Terminal*>(user)->lines_scrolled_;
      return 1;
    };
    callbacks_.bell = [](void* user) {
      ++static_cast<Terminal*>(user)->bells_;
      return 1;
    };
    callbacks_.settermprop = [](VTermProp, VTermValue*, void* user) {
      ++static_cast<Terminal*>(user)->properties_set_;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Bytes as the door sends them: CP437 text with escape sequences.
  void feed(std::string_view cp437) {
    std::string utf8 = cp437_to_utf8(cp437);
    vterm_input_write(vt_, utf8.data(), utf8.size());
  }

  // Bytes as a UTF-8 terminal takes them, unchanged.
  void feed_utf8(std::string_view utf8) { vterm_input_write(vt_, utf8.data(), utf8.size()); }

  // What the terminal has sent back since the last call.
  std::string take_answers() { return std::exchange(answers_, {}); }

  // Column x, row y, both from 1.
  Look look(int x, int y) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &cell);
    Look look;
    look.character = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    look.bold = cell.attrs.bold;
    look.foreground = colour_of(cell.fg);
    look.background = colour_of(cell.bg);
    return look;
  }

  // The text of `length` cells from column x of row y.
  std::u32string text(int x, int y, int length) const {
    std::u32string text;
    for (int i = 0; i < length; ++i) text += look(x + i, y).character;
    return text;
  }

  int height() const { return height_; }
  int lines_scrolled() const { return lines_scrolled_; }
  // How often the bell rang, and how often a property (the title, the
  // cursor's look, a mode) was set, the terminal's own start included.
  int bells() const { return bells_; }
  int properties_set() const { return properties_set_; }

  // The cursor's column x and row y, both from 1.
  std::pair<int, int> cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
  }

  // Whether a cell shows the same here as in `other`: its characters and
  // every attribute, blink and underline included.
  bool same_cell(const Terminal& other, int x, int y) const {
    VTermScreenCell mine{}, theirs{};
    vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &mine);
    vterm_screen_get_cell(other.screen_, VTermPos{y - 1, x - 1}, &theirs);
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
      if (mine.chars[i] != theirs.chars[i]) return false;
      if (mine.chars[i] == 0) break;
    }
    const VTermScreenCellAttrs &a = mine.attrs, &b = theirs.attrs;
    return mine.width == theirs.width && a.bold == b.bold && a.underline == b.underline &&
           a.italic == b.italic && a.blink == b.blink && a.reverse == b.reverse &&
           a.strike == b.strike && a.font == b.font && vterm_color_is_equal(&mine.fg, &theirs.fg) &&
           vterm_color_is_equal(&mine.bg, &theirs.bg);
  }

 private:
  static int colour_of(const VTermColor& colour) {
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return colour.indexed.idx;
    return default_colour;
  }

  int height_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int lines_scrolled_ = 0;
  int bells_ = 0;
  int properties_set_ = 0;
  std::string answers_;
};

}  // namespace korvane::e2e
