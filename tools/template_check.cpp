#include "tools/template_check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>

#include "screen/value_areas.h"

namespace korvane::templates {
namespace {

constexpr int rows = 25;
constexpr int columns = 80;
// The door refuses a template this big: its size and the 1,024-byte reserve
// no longer fit the 16-bit block size.
constexpr std::size_t refused_size = 64512;
constexpr std::uint8_t esc = 0x1B;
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

// An 80x25 screen that draws the bytes the door sends for a template, from
// row 1, column 1 of a blank screen in grey on black (the door clears the
// screen first): each line feed as CR LF, control sequences as ANSI terminals on BBS callers'
// machines read them (ESC[2J also homes the cursor), other control bytes
// shown as their CP437 glyphs. Text wraps at the right edge, VT100 style:
// the character after the last column starts the next row.
class Screen {
 public:
  void feed(std::uint8_t byte) {
    switch (state_) {
      case State::text:
        return text(byte);
      case State::escape:
        return escape(byte);
      case State::csi:
        return csi(byte);
    }
  }

  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  Position cursor() const { return {row_, column_}; }
  const Pen& pen() const { return pen_; }
  // Where the pen last turned blink or underline on.
  std::optional<Position> blink_from, underline_from;
  // The first time the screen scrolled, or the last cell was written.
  std::optional<Finding> scroll;

 private:
  enum class State { text, escape, csi };

  void text(std::uint8_t byte) {
    switch (byte) {
      case 0x00:
        return;  // NUL: nothing shows
      case 0x07:
        return;  // BEL: a beep
      case 0x08:
        return move_to(row_, column_ - 1);  // BS: one column back
      case 0x09:
        return move_to(row_, std::min(columns, (column_ - 1) / 8 * 8 + 9));  // TAB
      case 0x0D:
        return move_to(row_, 1);  // CR
      case 0x0A:
        return line_feed();  // LF, sent as CR LF
      case esc:
        state_ = State::escape;
        return;
      default:
        return draw(byte);
    }
  }

  void escape(std::uint8_t byte) {
    state_ = State::text;
    if (byte == '[') {
      state_ = State::csi;
      parameters_.clear();
      private_ = false;
    } else if (byte == '7') {
      saved_ = cursor();  // ESC 7: save the cursor
    } else if (byte == '8') {
      move_to(saved_.row, saved_.column);  // ESC 8: restore it
    }
  }

  void csi(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
      if (parameters_.empty()) parameters_.push_back(0);
      parameters_.back() = std::min(parameters_.back() * 10 + (byte - '0'), 9999);
    } else if (byte == ';') {
      if (parameters_.empty()) parameters_.push_back(0);
      parameters_.push_back(0);
    } else if (byte >= 0x3C && byte <= 0x3F) {
      private_ = true;  // "<=>?": a private sequence, not a drawing one
    } else if (byte >= 0x40 && byte <= 0x7E) {
      state_ = State::text;
      if (!private_) control(byte);
    }
  }

  int parameter(std::size_t i, int fallback) const {
    return i < parameters_.size() && parameters_[i] != 0 ? parameters_[i] : fallback;
  }

  void control(std::uint8_t final) {
    int n = parameter(0, 1);
    switch (final) {
      case 'H':  // ESC[row;colH and ESC[row;colf: cursor to a position
      case 'f':
        return move_to(parameter(0, 1), parameter(1, 1));
      case 'A':
        return move_to(row_ - n, column_);  // ESC[nA: up
      case 'B':
        return move_to(row_ + n, column_);  // ESC[nB: down
      case 'C':
        return move_to(row_, column_ + n);  // ESC[nC: right
      case 'D':
        return move_to(row_, column_ - n);  // ESC[nD: left
      case 'J':
        return erase_display(parameter(0, 0));
      case 'K':
        return erase_line(parameter(0, 0));
      case 'm':
        return select_rendition();
      case 's':
        saved_ = cursor();
        return;  // ESC[s: save the cursor
      case 'u':
        return move_to(saved_.row, saved_.column);  // ESC[u: restore it
      default:
        return;
    }
  }

  void move_to(int row, int column) {
    row_ = std::clamp(row, 1, rows);
    column_ = std::clamp(column, 1, columns);
    wrap_pending_ = false;
  }

  void draw(std::uint8_t byte) {
    if (wrap_pending_) {
      wrap_pending_ = false;
      column_ = 1;
      next_row();
    }
    cells_[row_ - 1][column_ - 1] = {byte, pen_};
    if (column_ < columns) {
      ++column_;
      return;
    }
    wrap_pending_ = true;
    if (row_ == rows && !scroll)
      scroll = Finding{row_, column_,
                       "a character in the screen's last cell: a terminal that wraps at once "
                       "scrolls the screen up a row"};
  }

  void line_feed() {
    if (row_ == rows && !scroll)
      scroll = Finding{row_, column_, "a line feed on the last row scrolls the screen up a row"};
    column_ = 1;
    wrap_pending_ = false;
    next_row();
  }

  void next_row() {
    if (row_ < rows) {
      ++row_;
      return;
    }
    std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
    cells_.back().fill(blank());
  }

  Cell blank() const { return {' ', pen_}; }

  void erase_cells(int row, int first, int last) {
    for (int column = first; column <= last; ++column) cells_[row - 1][column - 1] = blank();
  }

  // ESC[0J to the end of the screen, ESC[1J from its start, ESC[2J all of it.
  void erase_display(int which) {
    if (which == 2) {
      for (int row = 1; row <= rows; ++row) erase_cells(row, 1, columns);
      move_to(1, 1);
      return;
    }
    int first = which == 1 ? 1 : row_;
    int last = which == 1 ? row_ : rows;
    for (int row = first; row <= last; ++row) {
      if (row != row_) erase_cells(row, 1, columns);
    }
    erase_line(which);
  }

  // ESC[0K to the end of the line, ESC[1K from its start, ESC[2K all of it.
  void erase_line(int which) {
    if (which == 0) erase_cells(row_, column_, columns);
    if (which == 1) erase_cells(row_, 1, column_);
    if (which == 2) erase_cells(row_, 1, columns);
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

  std::array<std::array<Cell, columns>, rows> cells_{};
  int row_ = 1, column_ = 1;
  bool wrap_pending_ = false;
  Position saved_{1, 1};
  Pen pen_;
  State state_ = State::text;
  std::vector<int> parameters_;
  bool private_ = false;
};

// Where a SAUCE record starts, with its comment block and the end-of-file
// mark before them; nothing when the file does not end in one.
std::optional<std::size_t> sauce_start(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t record = 128, comment_line = 64;
  if (bytes.size() < record) return std::nullopt;
  std::size_t start = bytes.size() - record;
  if (std::memcmp(bytes.data() + start, "SAUCE", 5) != 0) return std::nullopt;
  std::size_t comment = start - std::min(start, comment_line * bytes[start + 104] + 5);
  if (bytes[start + 104] != 0 && std::memcmp(bytes.data() + comment, "COMNT", 5) == 0)
    start = comment;
  if (start > 0 && bytes[start - 1] == 0x1A) --start;
  return start;
}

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

}  // namespace

std::vector<Finding> check_template(std::span<const std::uint8_t> bytes) {
  std::optional<std::size_t> sauce = sauce_start(bytes);
  std::optional<Position> sauce_at, too_big_at, first_iac;
  std::size_t iac_count = 0;

  Screen screen;
  for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
    if (offset == sauce) sauce_at = screen.cursor();
    if (offset == refused_size - 1) too_big_at = screen.cursor();
    if (bytes[offset] == telnet_iac && iac_count++ == 0) first_iac = screen.cursor();
    screen.feed(bytes[offset]);
  }

  std::vector<Finding> findings;
  for (const ValueArea& area : value_areas) {
    if (auto finding = area_finding(screen, area)) findings.push_back(*finding);
  }
  if (too_big_at)
    findings.push_back({too_big_at->row, too_big_at->column,
                        as_text(bytes.size()) + " bytes: the door refuses a template of " +
                            as_text(refused_size) + " bytes or more (byte " +
                            as_text(refused_size) + " is here)"});
  if (screen.scroll) findings.push_back(*screen.scroll);
  if (sauce_at)
    findings.push_back({sauce_at->row, sauce_at->column,
                        "a SAUCE record ends the file: the door sends it as stray characters"});
  Position end = screen.cursor();
  if (!(screen.pen() == Pen{}))
    findings.push_back({end.row, end.column, "no colour reset (ESC[0m) at the end"});
  if (screen.pen().blink)
    findings.push_back({screen.blink_from->row, screen.blink_from->column,
                        "blink is turned on here and left on: every value would blink"});
  if (screen.pen().underline)
    findings.push_back(
        {screen.underline_from->row, screen.underline_from->column,
         "underline is turned on here and left on: every value would be underlined"});
  if (first_iac) {
    std::string what =
        iac_count == 1 ? "a byte 0xFF" : as_text(iac_count) + " bytes 0xFF, the first";
    findings.push_back({first_iac->row, first_iac->column,
                        what + " here: a telnet caller's client reads 0xFF as a command"});
  }
  return findings;
}

int run_check(const std::string& path, std::ostream& out, std::ostream& err) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    err << "korvane-template: cannot read " << path << ": it is a directory\n";
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << "korvane-template: cannot read " << path << ": " << std::strerror(errno) << '\n';
    return 2;
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) {
    err << "korvane-template: cannot read " << path << ": " << std::strerror(errno) << '\n';
    return 2;
  }
  std::vector<Finding> findings = check_template(bytes);
  for (const Finding& f : findings)
    out << path << ": row " << f.row << ", column " << f.column << ": " << f.what << '\n';
  if (findings.empty()) out << path << ": no findings\n";
  return findings.empty() ? 0 : 1;
}

}  // namespace korvane::templates
