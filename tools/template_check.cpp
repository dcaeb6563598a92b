#include "tools/template_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>

#include "platform/cp437.h"
#include "screen/cursor_track.h"
#include "screen/sauce.h"
#include "screen/value_areas.h"

namespace korvane::templates {
namespace {

constexpr int rows = 25;
constexpr int columns = 80;
// The door refuses a template this big: its size and the 1,024-byte reserve
// no longer fit the 16-bit block size.
constexpr std::size_t refused_size = largest_template + 1;
constexpr std::uint8_t esc = 0x1B;
// The words of the finding for a template the door refuses.
constexpr std::string_view refused_text = "the door refuses a template";
constexpr std::uint8_t telnet_iac = 0xFF;

// The graphic rendition a terminal draws with; the default is grey on black.
struct Pen {
  std::uint8_t foreground = 7;  // 0-7, 8-15 bright; 16 any other colour
  std::uint8_t background = 0;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool other = false;  // faint, italic, conceal or strike-through
  bool operator==(const Pen&) const = default;
};

struct Cell {
  std::uint8_t character = ' ';
  Pen pen;
  std::uint8_t shown_background() const {
    return pen.reverse ? pen.foreground % 8 : pen.background;
  }
};

struct Position {
  int row;
  int column;
};

std::string colour_name(int colour) {
  static constexpr const char* names[] = {
      "black",        "red",    "green",       "brown",          "blue",
      "magenta",      "cyan",   "grey",        "dark grey",      "bright red",
      "bright green", "yellow", "bright blue", "bright magenta", "bright cyan",
      "white"};
  return colour < 16 ? names[colour] : "a colour of its own";
}

std::string byte_name(std::uint8_t byte) {
  if (byte > 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// A sequence's bytes as a sysop reads them: "ESC[?1049h"; other control
// bytes as 0xNN.
std::string sequence_text(std::span<const std::uint8_t> bytes) {
  auto alphanumeric = [](std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
  };
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint8_t byte = bytes[i];
    if (byte == esc)
      text += i + 1 < bytes.size() && alphanumeric(bytes[i + 1]) ? "ESC " : "ESC";
    else if (byte >= 0x20 && byte < 0x7F)
      text += static_cast<char>(byte);
    else
      text += (text.empty() ? "" : " ") + byte_name(byte) + " ";
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// An 80x25 screen that draws the bytes the door sends for a template, from
// row 1, column 1 of a blank screen in grey on black (the door clears the
// screen first): each line feed as CR LF, and every sequence a caller's
// terminal acts on as a VT-style ANSI terminal does (ESC[2J also homes the
// cursor, as on BBS callers' terminals). Text wraps at the right edge, VT100
// style (deferred wrap, as xterm, PuTTY and other VT100-style terminals do):
// a character in the last column leaves the cursor there, and only the next
// character starts the next row, so a CR LF after a full row is one line end.
//
// What terminals disagree on, or what this screen does not know, it does not
// guess at: each such byte or sequence is noted (`cannot_follow`), so that a
// template without findings is one whose every byte was understood. Any move
// of whole rows (a scroll, an inserted or deleted line) is noted as well: the
// labels it moves no longer meet the values, which go to fixed rows.
class Screen {
 public:
  explicit Screen(std::span<const std::uint8_t> bytes) : bytes_(bytes) { reset(); }

  void feed(std::size_t offset) {
    offset_ = offset;
    cause_ = state_ == State::text ? offset : start_;
    std::uint8_t byte = bytes_[offset];
    switch (state_) {
      case State::text:
        return text(byte);
      case State::escape:
        return escape(byte);
      case State::escape_intermediate:
        return escape_intermediate(byte);
      case State::csi:
        return csi(byte);
      case State::string:
        return string(byte);
      case State::string_escape:
        return string_escape(byte);
    }
  }

  // The end of the file: a sequence still open takes in the door's own bytes.
  void finish() {
    if (state_ == State::text) return;
    note_cannot_follow(start_, bytes_.size(),
                       "the file ends inside it: the door's first value would be taken into it");
  }

  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  Position cursor() const { return {row_, column_}; }
  const Pen& pen() const { return pen_; }
  // Modes that change how the door's own values are drawn, where they were
  // last turned on, while they are still on.
  std::optional<Position> insert_from() const { return insert_ ? insert_from_ : std::nullopt; }
  std::optional<Position> origin_from() const { return origin_ ? origin_from_ : std::nullopt; }
  // Where the pen last turned blink or underline on, and first turned blink on.
  std::optional<Position> blink_from, underline_from, first_blink;
  // The first full row a line end follows (a terminal that wraps at once has
  // already gone to the next row there), and how many there are.
  std::optional<Position> full_row;
  std::size_t full_rows = 0;
  // The first time rows moved (a scroll, a line inserted or deleted), or the
  // last cell was written.
  std::optional<Finding> scroll;
  // Each byte or sequence the screen cannot follow, in order.
  std::vector<Finding> cannot_follow;

 private:
  enum class State { text, escape, escape_intermediate, csi, string, string_escape };

  void reset() {
    for (auto& row : cells_) row.fill(Cell{});
    row_ = column_ = 1;
    wrap_pending_ = false;
    pen_ = Pen{};
    saved_ = csi_saved_ = {};
    top_ = 1;
    bottom_ = rows;
    origin_ = false;
    autowrap_ = true;
    insert_ = false;
    for (int column = 1; column <= columns; ++column) tab_stop_[column - 1] = column % 8 == 1;
  }

  // --- Plain bytes ---

  void text(std::uint8_t byte) {
    switch (byte) {
      case 0x00:
        return;  // NUL: nothing shows
      case 0x07:
        return;   // BEL: a beep
      case 0x08:  // BS: one column back
        if (wrap_pending_) return note_after_last_column();
        return move_to(row_, column_ - 1);
      case 0x09:
        return tab_forward(1);  // TAB
      case 0x0D:
        note_full_row();
        return move_to(row_, 1);  // CR
      case 0x0A:
        note_full_row();
        return line_feed();  // LF, sent as CR LF
      case esc:
        start_ = offset_;
        state_ = State::escape;
        return;
      default:
        if (byte < 0x20 || byte == 0x7F)
          return note_cannot_follow(
              offset_, offset_ + 1,
              "terminals differ on this control byte: some draw it, others act on it or skip it");
        return draw(byte);
    }
  }

  // --- ESC and the byte after it ---

  void escape(std::uint8_t byte) {
    state_ = State::text;
    switch (byte) {
      case '[':
        state_ = State::csi;
        parameters_.clear();
        private_ = 0;
        intermediate_ = 0;
        well_formed_ = true;
        return;
      case ']':  // OSC, a window title or a palette change, to BEL or ESC '\'
      case 'P':  // DCS
      case 'X':  // SOS
      case '^':  // PM
      case '_':  // APC
        string_kind_ = byte;
        string_head_.clear();
        state_ = State::string;
        return;
      case '7':  // ESC 7: save the cursor and the pen
        saved_ = {row_, column_, pen_, origin_, true};
        return;
      case '8':  // ESC 8: restore them
        if (!saved_.made) return note_cannot_follow(start_, offset_ + 1, nothing_saved);
        pen_ = saved_.pen;
        origin_ = saved_.origin;
        return move_to(saved_.row, saved_.column);
      case 'D':  // IND: down a row, scrolling at the bottom margin
        return index();
      case 'M':  // RI: up a row, scrolling at the top margin
        return reverse_index();
      case 'E':  // NEL: the first column of the next row
        move_to(row_, 1);
        return index();
      case 'H':  // HTS: a tab stop here
        tab_stop_[column_ - 1] = true;
        return;
      case 'c':  // RIS: the terminal as it starts
        return reset();
      case '=':  // keypad modes: nothing on the screen
      case '>':
        return;
      case 'Z':  // DECID: asks for an answer
        return note_answer(start_, offset_ + 1);
      default:
        if (byte >= 0x20 && byte <= 0x2F) {
          intermediate_ = byte;
          state_ = State::escape_intermediate;
          return;
        }
        return note_cannot_follow(start_, offset_ + 1);
    }
  }

  // ESC ( B and the like: a character set named for G0 to G3. Only US ASCII,
  // the one every terminal starts with, leaves the screen as it was.
  void escape_intermediate(std::uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x2F) return;  // more intermediates: still the same sequence
    state_ = State::text;
    bool ascii = (intermediate_ == '(' || intermediate_ == ')' || intermediate_ == '*' ||
                  intermediate_ == '+') &&
                 byte == 'B';
    if (!ascii) note_cannot_follow(start_, offset_ + 1);
  }

  // A string sequence runs to ST (ESC '\'), or for OSC also to BEL. Only a
  // window title (OSC 0, 1 or 2) leaves the screen as it was.
  void string(std::uint8_t byte) {
    if (byte == esc) {
      state_ = State::string_escape;
      return;
    }
    if (byte == 0x07 && string_kind_ == ']') return end_string();
    if (string_head_.size() < 2) string_head_ += static_cast<char>(byte);
  }
  // An ESC inside the string that does not end it: some terminals take it
  // as a new sequence, others as part of the string.
  void string_escape(std::uint8_t byte) {
    if (byte == '\\') return end_string();
    note_cannot_follow(start_, offset_ - 1, "an ESC cuts it short");
    start_ = offset_ - 1;
    escape(byte);
  }
  void end_string() {
    state_ = State::text;
    bool title = string_kind_ == ']' && string_head_.size() == 2 && string_head_[0] >= '0' &&
                 string_head_[0] <= '2' && string_head_[1] == ';';
    if (!title) note_cannot_follow(start_, offset_ + 1);
  }

  // --- Control sequences: ESC [ ---

  void csi(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9' && intermediate_ == 0) {
      if (parameters_.empty()) parameters_.push_back(0);
      parameters_.back() = std::min(parameters_.back() * 10 + (byte - '0'), 9999);
    } else if (byte == ';' && intermediate_ == 0) {
      // DEC's terminals take 16 numbers; others differ on what comes after.
      constexpr std::size_t most_numbers = 16;
      if (parameters_.empty()) parameters_.push_back(0);
      if (parameters_.size() < most_numbers)
        parameters_.push_back(0);
      else
        well_formed_ = false;
    } else if (byte >= 0x3C && byte <= 0x3F && parameters_.empty() && private_ == 0 &&
               intermediate_ == 0) {
      private_ = byte;  // "<=>?" first: a private sequence
    } else if (byte >= 0x20 && byte <= 0x2F) {
      if (intermediate_ != 0) well_formed_ = false;
      intermediate_ = byte;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      state_ = State::text;
      if (!well_formed_ || !control(byte)) note_cannot_follow(start_, offset_ + 1);
    } else if (byte == esc) {
      // A new sequence cuts this one short: terminals differ on what follows.
      note_cannot_follow(start_, offset_, "it is cut short by another ESC");
      start_ = offset_;
      state_ = State::escape;
    } else {
      well_formed_ = false;  // ':' sub-parameters, a control byte, a marker out of place
    }
  }

  int parameter(std::size_t i, int fallback) const {
    return i < parameters_.size() && parameters_[i] != 0 ? parameters_[i] : fallback;
  }

  // Acts on a sequence; false when it is not one this screen follows.
  bool control(std::uint8_t final) {
    if (private_ != 0) return private_ == '?' && intermediate_ == 0 && private_mode(final);
    if (intermediate_ != 0) return intermediate_ == ' ' && final == 'q';  // cursor shape
    int n = parameter(0, 1);
    if (wrap_pending_ &&
        std::string_view("@PCDaIZ").find(static_cast<char>(final)) != std::string_view::npos)
      return note_after_last_column(), true;
    switch (final) {
      case 'H':  // CUP, ESC[row;colH, and HVP, ESC[row;colf: cursor to a position
      case 'f':
        return move_in_origin(parameter(0, 1), parameter(1, 1)), true;
      case 'A':  // CUU, ESC[nA: up, not past the top margin from inside the region
        return move_to(std::max(row_ - n, row_ >= top_ ? top_ : 1), column_), true;
      case 'B':  // CUD, ESC[nB: down, likewise for the bottom margin
        return move_to(std::min(row_ + n, row_ <= bottom_ ? bottom_ : rows), column_), true;
      case 'C':  // CUF, ESC[nC: right
      case 'a':  // HPR, ESC[na: the same
        return move_to(row_, column_ + n), true;
      case 'D':  // CUB, ESC[nD: left
        return move_to(row_, column_ - n), true;
      case 'E':  // CNL, ESC[nE: down n rows, to the first column
        return move_to(std::min(row_ + n, row_ <= bottom_ ? bottom_ : rows), 1), true;
      case 'F':  // CPL, ESC[nF: up n rows, to the first column
        return move_to(std::max(row_ - n, row_ >= top_ ? top_ : 1), 1), true;
      case 'G':  // CHA, ESC[nG: to column n
      case '`':  // HPA, ESC[n`: the same
        return move_to(row_, n), true;
      case 'd':  // VPA, ESC[nd: to row n
        return move_in_origin(n, column_), true;
      case 'e':  // VPR, ESC[ne: down n rows
        return move_to(row_ + n, column_), true;
      case 'I':  // CHT, ESC[nI: forward n tab stops
        return tab_forward(n), true;
      case 'Z':  // CBT, ESC[nZ: back n tab stops
        for (int i = 0; i < n; ++i) move_to(row_, previous_tab_stop(column_));
        return true;
      case 'g':  // TBC: ESC[g the stop here, ESC[3g every stop
        return clear_tab_stops(parameter(0, 0));
      case 'J':  // ED
        return erase_display(parameter(0, 0));
      case 'K':  // EL
        return erase_line(parameter(0, 0));
      case 'X':  // ECH, ESC[nX: erase n cells from the cursor
        erase_cells(row_, column_, std::min(columns, column_ + n - 1));
        return true;
      case '@':  // ICH, ESC[n@: insert n blanks, the rest of the row moves right
        return shift_cells(n), true;
      case 'P':  // DCH, ESC[nP: delete n cells, the rest of the row moves left
        return shift_cells(-n), true;
      case 'L':  // IL, ESC[nL: insert n lines at the cursor's row
        return insert_lines(n), true;
      case 'M':  // DL, ESC[nM: delete n lines there
        return insert_lines(-n), true;
      case 'S':  // SU, ESC[nS: the region scrolls up n rows
        return parameters_.size() <= 1 && (scroll_region(top_, n), true);
      case 'T':  // SD, ESC[nT: down n rows (with more numbers, a mouse report)
        return parameters_.size() <= 1 && (scroll_region(top_, -n), true);
      case 'r':  // DECSTBM, ESC[top;bottomr: the scrolling region, and the cursor home
        return set_margins(parameter(0, 1), parameter(1, rows));
      case 'm':  // SGR
        return select_rendition(), true;
      case 's':  // ESC[s: save the cursor's place; with numbers, margins on some terminals
        if (!parameters_.empty()) return false;
        csi_saved_ = {row_, column_, pen_, origin_, true};
        return true;
      case 'u':  // ESC[u: back to it; some terminals restore the pen as well, some do not
        if (!csi_saved_.made) return note_cannot_follow(start_, offset_ + 1, nothing_saved), true;
        if (!(csi_saved_.pen == pen_))
          note_cannot_follow(start_, offset_ + 1,
                             "terminals differ on whether it restores the colours saved with "
                             "the place (ESC 7 and ESC 8 restore both on every terminal)");
        return move_to(csi_saved_.row, csi_saved_.column), true;
      case 'h':  // SM and RM: IRM (4) and LNM (20) are followed
      case 'l':
        return ansi_mode(final == 'h');
      case 'c':  // DA, ESC[c
      case 'n':  // DSR, ESC[5n and ESC[6n
      case 'x':  // DECREQTPARM
        note_answer(start_, offset_ + 1);
        return true;
      default:
        return false;
    }
  }

  bool ansi_mode(bool on) {
    for (std::size_t i = 0; i < std::max<std::size_t>(parameters_.size(), 1); ++i) {
      int mode = parameter(i, 0);
      if (mode == 4) {
        insert_ = on;  // IRM: drawn characters push the row right
        if (on) insert_from_ = cursor();
      } else if (mode != 20)
        return false;  // LNM changes nothing here: the door's line feeds come with CR
    }
    return true;
  }

  // ESC[?nh and ESC[?nl: autowrap and origin mode change the drawing; the
  // cursor's look, keys and the mouse do not touch the screen.
  bool private_mode(std::uint8_t final) {
    if (final != 'h' && final != 'l') return false;
    bool on = final == 'h';
    for (std::size_t i = 0; i < std::max<std::size_t>(parameters_.size(), 1); ++i) {
      int mode = parameter(i, 0);
      if (mode == 7) {
        autowrap_ = on;  // DECAWM
        wrap_pending_ = false;
      } else if (mode == 6) {
        origin_ = on;  // DECOM: rows counted from the top margin, and the cursor home
        if (on) origin_from_ = cursor();
        move_in_origin(1, 1);
      } else if (!(mode == 1 || mode == 12 || mode == 25 || mode == 9 ||
                   (mode >= 1000 && mode <= 1006) || mode == 1015 || mode == 2004)) {
        return false;
      }
    }
    return true;
  }

  // --- Moves ---

  void move_to(int row, int column) {
    row_ = std::clamp(row, 1, rows);
    column_ = std::clamp(column, 1, columns);
    wrap_pending_ = false;
  }

  // A row counted from the top margin in origin mode, and kept in the region.
  void move_in_origin(int row, int column) {
    if (!origin_) return move_to(row, column);
    move_to(std::min(top_ + row - 1, bottom_), column);
  }

  void tab_forward(int n) {
    if (wrap_pending_) return note_after_last_column();
    for (int i = 0; i < n; ++i) move_to(row_, next_tab_stop(column_));
  }

  // A move along the row or a shift of its cells right after a character in
  // the last column: some terminals keep the wrap to come (the next character
  // starts the next row), others drop it or move from another column.
  void note_after_last_column() {
    note_cannot_follow(cause_, offset_ + 1,
                       "terminals differ on a move or shift along the row right after a "
                       "character in the last column: some start the next row with the next "
                       "character, others do not");
  }

  int next_tab_stop(int column) const {
    for (int c = column + 1; c < columns; ++c)
      if (tab_stop_[c - 1]) return c;
    return columns;
  }
  int previous_tab_stop(int column) const {
    for (int c = column - 1; c > 1; --c)
      if (tab_stop_[c - 1]) return c;
    return 1;
  }
  bool clear_tab_stops(int which) {
    if (which == 0) tab_stop_[column_ - 1] = false;
    if (which == 3)
      for (bool& stop : tab_stop_) stop = false;
    return which == 0 || which == 3;
  }

  bool set_margins(int top, int bottom) {
    if (top >= bottom || bottom > rows) return false;
    top_ = top;
    bottom_ = bottom;
    move_in_origin(1, 1);
    return true;
  }

  // --- Drawing ---

  void draw(std::uint8_t byte) {
    if (wrap_pending_) {
      wrap_pending_ = false;
      column_ = 1;
      index();
    }
    if (insert_) shift_cells(1);
    cells_[row_ - 1][column_ - 1] = {byte, pen_};
    if (column_ < columns) {
      ++column_;
      return;
    }
    wrap_pending_ = autowrap_;
    if (row_ == rows && !scroll)
      scroll = Finding{row_, column_,
                       "a character in the screen's last cell: a terminal that wraps at once "
                       "scrolls the screen up a row",
                       Kind::scroll};
  }

  void line_feed() {
    if (row_ == bottom_ && bottom_ == rows && !scroll)
      scroll = Finding{row_, column_, "a line feed on the last row scrolls the screen up a row",
                       Kind::scroll};
    column_ = 1;
    wrap_pending_ = false;
    index();
  }

  // IND, and a line feed: down a row, or the region up at its bottom margin.
  void index() {
    wrap_pending_ = false;
    if (row_ == bottom_) return scroll_region(top_, 1);
    if (row_ < rows) ++row_;
  }
  void reverse_index() {
    wrap_pending_ = false;
    if (row_ == top_) return scroll_region(top_, -1);
    if (row_ > 1) --row_;
  }

  void insert_lines(int n) {
    if (row_ < top_ || row_ > bottom_) return;
    scroll_region(row_, -n);
    column_ = 1;
    wrap_pending_ = false;
  }

  // Rows `from` to the bottom margin move up by `n` rows (down for a negative
  // n); the rows they leave are blank.
  void scroll_region(int from, int n) {
    int span = bottom_ - from + 1;
    int by = std::clamp(n, -span, span);
    note_rows_moved(from, by);
    auto first = cells_.begin() + (from - 1);
    auto last = cells_.begin() + bottom_;
    if (by > 0) {
      std::move(first + by, last, first);
      std::fill(last - by, last, blank_row());
    } else if (by < 0) {
      std::move_backward(first, last + by, last);
      std::fill(first, first - by, blank_row());
    }
  }

  // The cells from the cursor to the end of its row move right by `n` (left
  // for a negative n); those they leave are blank.
  void shift_cells(int n) {
    auto& row = cells_[row_ - 1];
    int span = columns - column_ + 1;
    int by = std::clamp(n, -span, span);
    auto first = row.begin() + (column_ - 1);
    if (by > 0) {
      std::move_backward(first, row.end() - by, row.end());
      std::fill(first, first + by, blank());
    } else if (by < 0) {
      std::move(first - by, row.end(), first);
      std::fill(row.end() + by, row.end(), blank());
    }
    wrap_pending_ = false;
  }

  Cell blank() const { return {' ', pen_}; }
  std::array<Cell, columns> blank_row() const {
    std::array<Cell, columns> row;
    row.fill(blank());
    return row;
  }

  void erase_cells(int row, int first, int last) {
    for (int column = first; column <= last; ++column) cells_[row - 1][column - 1] = blank();
  }

  // ESC[0J to the end of the screen, ESC[1J from its start, ESC[2J all of it
  // (and the cursor home); ESC[3J only the lines scrolled off.
  bool erase_display(int which) {
    if (which == 2) {
      for (int row = 1; row <= rows; ++row) erase_cells(row, 1, columns);
      move_to(1, 1);
      return true;
    }
    if (which == 3) return true;
    if (which > 3) return false;
    int first = which == 1 ? 1 : row_;
    int last = which == 1 ? row_ : rows;
    for (int row = first; row <= last; ++row) {
      if (row != row_) erase_cells(row, 1, columns);
    }
    return erase_line(which);
  }

  // ESC[0K to the end of the line, ESC[1K from its start, ESC[2K all of it.
  bool erase_line(int which) {
    if (which == 0) erase_cells(row_, column_, columns);
    if (which == 1) erase_cells(row_, 1, column_);
    if (which == 2) erase_cells(row_, 1, columns);
    return which <= 2;
  }

  void select_rendition() {
    if (parameters_.empty()) parameters_.push_back(0);
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
      int p = parameters_[i];
      if (p == 38 || p == 48) {
        // ESC[38;5;nm and ESC[38;2;r;g;bm: colours outside the sixteen.
        (p == 38 ? pen_.foreground : pen_.background) = 16;
        i += parameter(i + 1, 0) == 5 ? 2 : 4;
        continue;
      }
      rendition(p);
    }
  }

  void rendition(int p) {
    if (p == 0) pen_ = Pen{};
    if (p == 1) pen_.bold = true;
    if (p == 22) pen_.bold = pen_.other = false;
    if (p == 2 || p == 3 || p == 8 || p == 9) pen_.other = true;
    if (p == 23 || p == 28 || p == 29) pen_.other = false;
    if (p == 4 && !pen_.underline) underline_from = cursor();
    if (p == 4) pen_.underline = true;
    if (p == 24) pen_.underline = false;
    if ((p == 5 || p == 6) && !pen_.blink) blink_from = cursor();
    if ((p == 5 || p == 6) && !first_blink) first_blink = cursor();
    if (p == 5 || p == 6) pen_.blink = true;
    if (p == 25) pen_.blink = false;
    if (p == 7) pen_.reverse = true;
    if (p == 27) pen_.reverse = false;
    if (p >= 30 && p <= 37) pen_.foreground = static_cast<std::uint8_t>(p - 30);
    if (p == 39) pen_.foreground = 7;
    if (p >= 40 && p <= 47) pen_.background = static_cast<std::uint8_t>(p - 40);
    if (p == 49) pen_.background = 0;
    if (p >= 90 && p <= 97) pen_.foreground = static_cast<std::uint8_t>(p - 90 + 8);
    if (p >= 100 && p <= 107) pen_.background = static_cast<std::uint8_t>(p - 100 + 8);
  }

  // --- Findings ---

  // A sequence and where it starts; a long one (a string) by its start.
  std::string at_byte(std::size_t from, std::size_t to) const {
    constexpr std::size_t longest_shown = 40;
    bool long_one = to - from > longest_shown;
    std::string text = sequence_text(bytes_.subspan(from, long_one ? 32 : to - from));
    return text + (long_one ? "..." : "") + " at byte " + std::to_string(from + 1);
  }

  void note_full_row() {
    if (!wrap_pending_) return;
    if (!full_row) full_row = cursor();
    ++full_rows;
  }

  void note_cannot_follow(std::size_t from, std::size_t to, const std::string& why = "") {
    cannot_follow.push_back({row_, column_,
                             "cannot follow " + at_byte(from, to) + (why.empty() ? "" : ": " + why),
                             Kind::cannot_follow});
  }

  void note_answer(std::size_t from, std::size_t to) {
    cannot_follow.push_back({row_, column_,
                             "cannot follow " + at_byte(from, to) +
                                 ": it asks the caller's terminal for an answer, which comes "
                                 "back as a key and ends the screen",
                             Kind::cannot_follow});
  }

  void note_rows_moved(int from, int by) {
    if (scroll || by == 0) return;
    int count = by > 0 ? by : -by;
    int first = by > 0 ? from + by : from;
    int last = by > 0 ? bottom_ : bottom_ + by;
    std::string rows_moved =
        first <= last ? "moves rows " + std::to_string(first) + " to " + std::to_string(last) +
                            (by > 0 ? " up " : " down ") + std::to_string(count) +
                            (count == 1 ? " row" : " rows")
                      : "clears rows " + std::to_string(from) + " to " + std::to_string(bottom_);
    scroll = Finding{row_, column_,
                     at_byte(cause_, offset_ + 1) + " " + rows_moved +
                         ": the labels there no longer meet their values",
                     Kind::scroll};
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;  // the byte being drawn
  std::size_t start_ = 0;   // where the sequence being read began
  std::size_t cause_ = 0;   // where the byte or sequence being acted on began

  struct Saved {
    int row = 1, column = 1;
    Pen pen;
    bool origin = false;
    bool made = false;  // whether anything was saved
  };
  static constexpr const char* nothing_saved =
      "nothing was saved before it: terminals differ on where it goes";

  std::array<std::array<Cell, columns>, rows> cells_{};
  int row_ = 1, column_ = 1;
  bool wrap_pending_ = false;
  Saved saved_, csi_saved_;
  Pen pen_;
  int top_ = 1, bottom_ = rows;
  bool origin_ = false, autowrap_ = true, insert_ = false;
  std::optional<Position> insert_from_, origin_from_;
  std::array<bool, columns> tab_stop_{};

  State state_ = State::text;
  std::vector<int> parameters_;
  std::uint8_t private_ = 0, intermediate_ = 0, string_kind_ = 0;
  bool well_formed_ = true;
  std::string string_head_;
};

std::string area_name(std::string_view value) { return "the " + std::string(value) + " area"; }

// The first cell of an area that is not blank on the area's background.
std::optional<Finding> area_finding(const Screen& screen, const ValueArea& area) {
  for (int column = area.x; column < area.x + area.cells; ++column) {
    const Cell& cell = screen.cell(area.y, column);
    if (cell.character != ' ')
      return Finding{area.y, column,
                     "art in " + area_name(area.value) + ": " + byte_name(cell.character)};
    if (cell.shown_background() != area.background)
      return Finding{area.y, column,
                     area_name(area.value) + " is on " + colour_name(cell.shown_background()) +
                         "; its value is written on " + colour_name(area.background)};
  }
  return std::nullopt;
}

std::string as_text(std::size_t number) {
  std::ostringstream text;
  text << number;
  return text.str();
}

// The sequences the screen could not follow: the first few, each where it
// stands, and how many more there are.
void report_cannot_follow(const std::vector<Finding>& found, std::vector<Finding>& findings) {
  constexpr std::size_t most_named = 10;
  for (std::size_t i = 0; i < found.size() && i < most_named; ++i) findings.push_back(found[i]);
  if (found.size() > most_named) {
    const Finding& next = found[most_named];
    findings.push_back({next.row, next.column,
                        as_text(found.size() - most_named) +
                            " more bytes or sequences it cannot follow, the first here",
                        Kind::cannot_follow});
  }
}

// The order of the report: what stops the check following the screen (and
// the door taking it), then what moves the values off their labels, then
// what hides or spoils them. A new kind of finding takes its place here.
struct KindOrder {
  Kind kind;
  Harm harm;
};
constexpr KindOrder finding_order[] = {
    {Kind::too_big, Harm::breaks},       {Kind::utf8, Harm::breaks},
    {Kind::cannot_follow, Harm::breaks}, {Kind::telnet_iac, Harm::breaks},
    {Kind::sauce_width, Harm::moves},    {Kind::scroll, Harm::moves},
    {Kind::sauce_height, Harm::moves},   {Kind::full_row, Harm::moves},
    {Kind::origin_mode, Harm::moves},    {Kind::insert_mode, Harm::moves},
    {Kind::area, Harm::hides},           {Kind::blink, Harm::hides},
    {Kind::underline, Harm::hides},      {Kind::ice_colours, Harm::hides},
    {Kind::sauce_font, Harm::hides},     {Kind::no_reset, Harm::hides},
};

std::size_t rank_of(Kind kind) {
  for (std::size_t i = 0; i < std::size(finding_order); ++i)
    if (finding_order[i].kind == kind) return i;
  return std::size(finding_order);
}

// A SAUCE record's fields, when the template ends in a well-formed one.
struct SauceRecord {
  std::size_t art_length;  // the bytes before its 0x1A: what the door sends
  std::span<const std::uint8_t> record;
  std::uint16_t number(std::size_t at) const {
    return static_cast<std::uint16_t>(record[at] | record[at + 1] << 8);
  }
  // A text field without the NULs and spaces that pad it.
  std::string text(std::size_t at, std::size_t size) const {
    std::string field(reinterpret_cast<const char*>(record.data() + at), size);
    field.erase(std::min(field.find('\0'), field.size()));
    while (!field.empty() && field.back() == ' ') field.pop_back();
    return field;
  }
  // Character data drawn as ANSI or plain text, whose sizes mean columns and rows.
  bool character_art() const {
    return record[sauce::data_type_at] == 1 && record[sauce::file_type_at] <= 2;
  }
};

std::optional<SauceRecord> read_sauce(std::span<const std::uint8_t> bytes) {
  std::size_t art = sauce::art_length(bytes);
  if (art == bytes.size()) return std::nullopt;
  return SauceRecord{art, bytes.last(sauce::record_size)};
}

// The IBM PC fonts' names begin "IBM "; one with a code page other than 437
// after its name ("IBM VGA 850") draws other characters.
bool ibm_pc_font(const std::string& font) {
  if (font.empty()) return true;
  if (font.rfind("IBM ", 0) != 0) return false;
  std::size_t last_space = font.rfind(' ');
  std::string last_word = font.substr(last_space + 1);
  bool code_page = !last_word.empty() && std::all_of(last_word.begin(), last_word.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
  return !code_page || last_word == "437";
}

// What the record says that changes the caller's screen.
void sauce_findings(const SauceRecord& sauce, const Screen& screen, Position end,
                    std::vector<Finding>& findings) {
  if (!sauce.character_art()) return;
  std::uint16_t width = sauce.number(sauce::width_at), height = sauce.number(sauce::height_at);
  if (width != 0 && width != columns)
    findings.push_back({1, 1,
                        "the SAUCE record gives a canvas " + as_text(width) +
                            " columns wide: the caller's screen is 80, and art drawn for " +
                            (width > columns ? "a wider one wraps onto the rows below"
                                             : "a narrower one leaves the rest to the template"),
                        Kind::sauce_width});
  if (height > rows)
    findings.push_back({end.row, end.column,
                        "the SAUCE record gives a canvas " + as_text(height) +
                            " rows high: the caller's screen has 25, and a row past them "
                            "scrolls the screen",
                        Kind::sauce_height});
  if ((sauce.record[sauce::flags_at] & sauce::ice_colours) != 0 && screen.first_blink)
    findings.push_back({screen.first_blink->row, screen.first_blink->column,
                        "the SAUCE record asks for iCE colours, and blink (ESC[5m) is turned on "
                        "here: the editor shows a bright background, most callers' terminals "
                        "blinking characters",
                        Kind::ice_colours});
  std::string font = sauce.text(sauce::font_at, sauce::font_size);
  if (!ibm_pc_font(font))
    findings.push_back({1, 1,
                        "the SAUCE record names the font \"" + font +
                            "\": callers' terminals draw the IBM PC's characters (code page "
                            "437), not that font's",
                        Kind::sauce_font});
}

// The length of the UTF-8 character at `at`, or 0 when none starts there.
std::size_t utf8_length(std::span<const std::uint8_t> bytes, std::size_t at, char32_t& c) {
  std::uint8_t lead = bytes[at];
  std::size_t length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((bytes[at + i] & 0xC0) != 0x80) return 0;
    c = c << 6 | (bytes[at + i] & 0x3F);
  }
  constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < shortest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return length;
}

// The select graphic rendition sequence that draws with `pen` from a reset:
// ESC[0;...m with bold (1), underline (4), blink (5), reverse (7) and the
// sixteen colours as terminals and viewers take them (a bright foreground as
// bold, a bright background as plain, a colour of its own as grey or black).
std::string rendition_of(const Pen& pen) {
  std::string sgr = "\x1B[0";
  if (pen.bold || (pen.foreground >= 8 && pen.foreground < 16)) sgr += ";1";
  if (pen.underline) sgr += ";4";
  if (pen.blink) sgr += ";5";
  if (pen.reverse) sgr += ";7";
  sgr += ";3" + std::to_string(pen.foreground < 16 ? pen.foreground % 8 : 7);
  sgr += ";4" + std::to_string(pen.background < 16 ? pen.background % 8 : 0);
  return sgr + "m";
}

// The CP437 byte of a character: ASCII as it stands, the rest by the one
// CP437 table read backwards.
std::optional<std::uint8_t> cp437_byte(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  for (std::size_t i = 0; i < 128; ++i)
    if (cp437_high_half[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

// Box-drawing characters and block elements: what ANSI art is drawn with.
bool box_or_block(char32_t c) { return c >= 0x2500 && c < 0x25A0; }

// Where the first box-drawing or block character stands in a template that
// is UTF-8 throughout; nothing for any other template (a CP437 one's bytes
// from 0x80 up are seldom valid UTF-8, and never for long).
std::optional<std::size_t> utf8_art(std::span<const std::uint8_t> bytes) {
  std::optional<std::size_t> first;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t c = 0;
    std::size_t length = utf8_length(bytes, at, c);
    if (length == 0) return std::nullopt;
    if (!first && box_or_block(c)) first = at;
    at += length;
  }
  return first;
}

}  // namespace

Harm harm_of(Kind kind) {
  std::size_t rank = rank_of(kind);
  return rank < std::size(finding_order) ? finding_order[rank].harm : Harm::hides;
}

std::vector<Finding> check_template(std::span<const std::uint8_t> bytes) {
  std::optional<SauceRecord> sauce = read_sauce(bytes);
  // The door sends what comes before the record's 0x1A: that is the screen.
  std::span<const std::uint8_t> sent = bytes.first(sauce ? sauce->art_length : bytes.size());
  std::optional<std::size_t> utf8_at = utf8_art(sent);
  std::optional<Position> too_big_at, first_iac, utf8_position;
  std::size_t iac_count = 0;

  Screen screen(sent);
  for (std::size_t offset = 0; offset < sent.size(); ++offset) {
    if (offset == refused_size - 1) too_big_at = screen.cursor();
    if (offset == utf8_at) utf8_position = screen.cursor();
    if (sent[offset] == telnet_iac && iac_count++ == 0) first_iac = screen.cursor();
    screen.feed(offset);
  }
  screen.finish();
  Position end = screen.cursor();

  std::vector<Finding> findings;
  if (bytes.size() >= refused_size) {
    Position at = too_big_at.value_or(end);
    findings.push_back({at.row, at.column,
                        as_text(bytes.size()) + " bytes: " + std::string(refused_text) + " of " +
                            as_text(refused_size) + " bytes or more (byte " +
                            as_text(refused_size) + " is here)",
                        Kind::too_big});
  }
  // A UTF-8 template is that one fault: what else the check would say of its
  // bytes comes of reading them as CP437.
  if (utf8_position) {
    findings.push_back(
        {utf8_position->row, utf8_position->column,
         "the file is UTF-8 text (this box-drawing or block character is byte " +
             as_text(*utf8_at + 1) +
             "): the door sends CP437, so each such character shows as two or "
             "three others; korvane-template convert FILE NEW-FILE writes it in CP437",
         Kind::utf8});
    return findings;
  }
  for (const ValueArea& area : value_areas) {
    if (auto finding = area_finding(screen, area)) findings.push_back(*finding);
  }
  if (screen.scroll) findings.push_back(*screen.scroll);
  report_cannot_follow(screen.cannot_follow, findings);
  if (screen.full_row) {
    std::string rows = screen.full_rows == 1
                           ? "a full row is followed"
                           : as_text(screen.full_rows) + " full rows are followed, the first here,";
    findings.push_back({screen.full_row->row, screen.full_row->column,
                        rows +
                            " by a line end: terminals that wrap as soon as the last column "
                            "is written (the DOS console with ANSI.SYS, and viewers that draw as "
                            "it does) start a row there and then another, so the rows below "
                            "are double-spaced; xterm, PuTTY and other VT100-style terminals "
                            "wrap only at the next character, as this check draws",
                        Kind::full_row});
  }
  if (sauce) sauce_findings(*sauce, screen, end, findings);
  if (!(screen.pen() == Pen{}))
    findings.push_back(
        {end.row, end.column, "no colour reset (ESC[0m) at the end", Kind::no_reset});
  if (screen.pen().blink)
    findings.push_back({screen.blink_from->row, screen.blink_from->column,
                        "blink is turned on here and left on: every value would blink",
                        Kind::blink});
  if (screen.pen().underline)
    findings.push_back({screen.underline_from->row, screen.underline_from->column,
                        "underline is turned on here and left on: every value would be underlined",
                        Kind::underline});
  if (std::optional<Position> at = screen.insert_from())
    findings.push_back({at->row, at->column,
                        "insert mode (ESC[4h) is turned on here and left on: every value would "
                        "push the art after it to the right",
                        Kind::insert_mode});
  if (std::optional<Position> at = screen.origin_from())
    findings.push_back({at->row, at->column,
                        "origin mode (ESC[?6h) is turned on here and left on: every value would "
                        "be written below its place",
                        Kind::origin_mode});
  if (first_iac) {
    std::string what =
        iac_count == 1 ? "a byte 0xFF" : as_text(iac_count) + " bytes 0xFF, the first";
    findings.push_back({first_iac->row, first_iac->column,
                        what + " here: a telnet caller's client reads 0xFF as a command",
                        Kind::telnet_iac});
  }
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return rank_of(a.kind) < rank_of(b.kind);
  });
  return findings;
}

std::optional<Finding> past_row_24(std::span<const std::uint8_t> bytes) {
  constexpr int last_short_row = 24;
  // What the door sends, on the door's own tracker, so that the note names
  // what the door leaves out.
  std::optional<SauceRecord> sauce = read_sauce(bytes);
  std::span<const std::uint8_t> sent = bytes.first(sauce ? sauce->art_length : bytes.size());
  CursorTrack track;
  std::optional<ScreenPlace> first;
  std::size_t characters = 0;
  for (std::uint8_t byte : sent) {
    if (track.take(byte) != CursorEffect::draw || track.drawn_at().row <= last_short_row) continue;
    if (!first) first = track.drawn_at();
    ++characters;
  }
  if (!first) return std::nullopt;
  return Finding{first->row, first->column,
                 "note: a caller's screen of 24 rows does not show row 25: the door leaves out "
                 "the " +
                     as_text(characters) + (characters == 1 ? " character" : " characters") +
                     " the template draws there for such a caller"};
}

std::optional<std::string> sauce_line(std::span<const std::uint8_t> bytes) {
  std::optional<SauceRecord> sauce = read_sauce(bytes);
  if (!sauce) return std::nullopt;
  std::string title = sauce->text(sauce::title_at, sauce::title_size);
  std::string author = sauce->text(sauce::author_at, sauce::author_size);
  return "SAUCE record: \"" + title + "\" by " + (author.empty() ? "no author named" : author) +
         " (the door leaves it out)";
}

std::string drawn_screen(std::span<const std::uint8_t> sent) {
  Screen screen(sent);
  for (std::size_t offset = 0; offset < sent.size(); ++offset) screen.feed(offset);
  std::string ansi;
  for (int row = 1; row <= rows; ++row) {
    ansi += "\x1B[" + as_text(static_cast<std::size_t>(row)) + ";1H";  // ESC[r;1H: row r
    std::optional<Pen> drawn_with;
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = screen.cell(row, column);
      if (!drawn_with || !(*drawn_with == cell.pen)) ansi += rendition_of(cell.pen);
      drawn_with = cell.pen;
      ansi += static_cast<char>(cell.character);
    }
  }
  return ansi + "\x1B[0m";  // ESC[0m: the colours reset
}

Conversion utf8_to_cp437(std::span<const std::uint8_t> text) {
  Conversion converted;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    std::size_t length = utf8_length(text, at, c);
    std::string where = "byte " + as_text(at + 1);
    if (length == 0) {
      converted.failure = where + " is not UTF-8 (a CP437 template needs no conversion)";
      return converted;
    }
    std::optional<std::uint8_t> byte = cp437_byte(c);
    if (!byte) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      converted.failure = where + " is " + code + ", a character code page 437 does not have";
      return converted;
    }
    converted.bytes.push_back(*byte);
    at += length;
  }
  return converted;
}

std::optional<TemplateFile> read_template(const std::string& path, std::ostream& err) {
  auto cannot_read = [&](const std::string& why) {
    err << "korvane-template: cannot read " << path << ": " << why << '\n';
    return std::nullopt;
  };
#ifdef _WIN32
  // O_BINARY: the bytes as they are, CR LF and 0x1A too.
  int fd = open(path.c_str(), O_RDONLY | O_BINARY);
#else
  // O_NONBLOCK: a FIFO's open must not wait for a writer; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
#endif
  if (fd < 0) return cannot_read(std::strerror(errno));
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    int error = errno;
    close(fd);
    return cannot_read(std::strerror(error));
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return cannot_read(S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a regular file");
  }
  // One byte past the largest template is enough to show that the door
  // refuses it; a file larger still is not read at all.
  if (static_cast<std::uint64_t>(status.st_size) > refused_size) {
    close(fd);
    return cannot_read(as_text(static_cast<std::size_t>(status.st_size)) +
                       " bytes, far more than a template can be (the door takes " +
                       as_text(largest_template) + " bytes at most)");
  }
  TemplateFile file;
  file.bytes.resize(refused_size);
  std::size_t got = 0;
  while (got < file.bytes.size()) {
    ssize_t n = read(fd, file.bytes.data() + got, file.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      close(fd);
      return cannot_read(std::strerror(error));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  file.bytes.resize(got);
  return file;
}

std::optional<Finding> refusal(const TemplateFile& file) {
  std::vector<Finding> findings = check_template(file.bytes);
  for (const Finding& f : findings)
    if (f.kind == Kind::too_big) return f;
  return std::nullopt;
}

std::string summary(const std::vector<Finding>& findings) {
  static constexpr const char* harms[] = {"breaks the screen", "moves the values",
                                          "hides or spoils the values"};
  const char* harm = harms[static_cast<int>(harm_of(findings.front().kind))];
  if (findings.size() == 1) return std::string("1 finding: it ") + harm;
  return as_text(findings.size()) + " findings: the first " + harm;
}

void report(const std::string& path, const Finding& f, std::ostream& out) {
  out << path << ": row " << f.row << ", column " << f.column << ": " << f.what << '\n';
}

int run_check(const std::string& path, std::ostream& out, std::ostream& err) {
  std::optional<TemplateFile> file = read_template(path, err);
  if (!file) return 2;
  std::vector<Finding> findings = check_template(file->bytes);
  if (!findings.empty()) out << path << ": " << summary(findings) << '\n';
  if (std::optional<std::string> sauce = sauce_line(file->bytes))
    out << path << ": " << *sauce << '\n';
  for (const Finding& f : findings) report(path, f, out);
  if (findings.empty()) out << path << ": no findings\n";
  if (std::optional<Finding> note = past_row_24(file->bytes)) report(path, *note, out);
  return findings.empty() ? 0 : 1;
}

}  // namespace korvane::templates
