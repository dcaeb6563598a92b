// Where a template's bytes land: the cursor of an 80x25 screen that follows
// the moves, the drawing and the line ends of a template, byte by byte, with
// no memory of the cells. The template copy reads it to leave out what lands
// below a caller's last row, and the template checker to name what a shorter
// screen does not show. Header-only, with no runtime, so both can use it.
//
// What it follows, as the checker's screen draws it: text from the cursor,
// wrapping VT100 style (a character drawn in column 80 leaves the cursor
// there, and the next character starts the next row; ESC[?7l turns the wrap
// off); CR; LF as CR LF (the door sends it so), on row 25 a scroll that
// leaves the cursor on row 25; BS and TAB (stops every 8 columns); the
// cursor moves ESC[row;colH and f, A to G, I, Z, a, d, e, `; ESC[s, ESC[u,
// ESC 7 and ESC 8 (the place saved and restored); ESC D, E, M; ESC c, ESC[2J
// and ESC[top;bottomr (the cursor home). What scrolling margins and origin
// mode do to later moves, inserted and deleted lines, and tab stops the
// template sets are not followed: the checker names them as moves of rows or
// bytes it cannot follow.
#pragma once

#include <cstdint>

namespace korvane {

// The screen a template is drawn for.
inline constexpr std::int16_t template_rows = 25;
inline constexpr std::int16_t template_columns = 80;

struct ScreenPlace {
  std::int16_t row = 1;
  std::int16_t column = 1;
  bool operator==(const ScreenPlace&) const = default;
};

// What a byte completes.
enum class CursorEffect : std::uint8_t {
  pending,  // inside a sequence: nothing yet
  passive,  // touches no cell and keeps the place: colours, modes, bells, strings
  move,     // moves the cursor relative to where it stands (or to a saved place)
  place,    // moves it to a row and column of its own (ESC[row;colH, ESC[row;colf)
  draw,     // a character drawn at `drawn_at()`
  edit,     // erases or shifts cells from the cursor
  clear,    // ESC[2J: the whole screen, and the cursor home
  save,     // the place saved (ESC 7, ESC[s)
  restore,  // and restored (ESC 8, ESC[u)
};

class CursorTrack {
 public:
  // Takes the template's next byte.
  constexpr CursorEffect take(std::uint8_t byte) {
    switch (state_) {
      case State::text:
        return text(byte);
      case State::escape:
        return escape(byte);
      case State::escape_intermediate:
        if (byte >= 0x20 && byte <= 0x2F) return CursorEffect::pending;
        state_ = State::text;
        return CursorEffect::passive;  // a character set named: no place changes
      case State::csi:
        return csi(byte);
      case State::string:
        return string(byte);
      case State::string_escape:
        if (byte == '\\') {
          state_ = State::text;
          return CursorEffect::passive;
        }
        return escape(byte);  // an ESC that cuts the string short starts a sequence
    }
    return CursorEffect::passive;
  }

  // Takes `byte` only when it is a character drawn on a row before `rows`, or
  // on that row short of its last cell (any cell at 25 rows): the copy's
  // quick way through plain text. False, with nothing taken, otherwise.
  constexpr bool draw_within(std::uint8_t byte, std::int16_t rows) {
    if (state_ != State::text || byte < 0x20 || byte == 0x7F) return false;
    ScreenPlace at = place_;
    if (wrap_pending_) {
      at.column = 1;
      if (at.row < template_rows) ++at.row;
    }
    if (at.row > rows || (at.row == rows && rows < template_rows && at.column == template_columns))
      return false;
    draw();
    return true;
  }

  // Takes `byte` only when it is a digit or ';' among a control sequence's
  // numbers: the copy's quick way through them. False, with nothing taken,
  // otherwise.
  constexpr bool take_number_byte(std::uint8_t byte) {
    if (state_ != State::csi || intermediate_ || !((byte >= '0' && byte <= '9') || byte == ';'))
      return false;
    csi(byte);
    return true;
  }

  // The cursor after the last byte taken.
  constexpr ScreenPlace place() const { return place_; }
  // Where the last byte that drew put its character.
  constexpr ScreenPlace drawn_at() const { return drawn_at_; }
  // Which place the last save or restore was: 0 for ESC 7 and ESC 8, 1 for
  // ESC[s and ESC[u.
  constexpr std::uint8_t saved_slot() const { return slot_; }
  // A character drawn in column 80 is waiting for the next to start a row.
  constexpr bool wrap_pending() const { return wrap_pending_; }
  // Inside a string sequence (OSC, DCS and the like), which moves nothing.
  constexpr bool in_string() const {
    return state_ == State::string || state_ == State::string_escape;
  }

 private:
  enum class State : std::uint8_t { text, escape, escape_intermediate, csi, string, string_escape };
  static constexpr std::uint8_t esc = 0x1B;
  static constexpr int most_parameter = 9999;

  constexpr CursorEffect text(std::uint8_t byte) {
    switch (byte) {
      case 0x08:  // BS
        return move_to(place_.row, place_.column - 1);
      case 0x09:  // TAB
        return next_tab_stop();
      case 0x0D:  // CR
        return move_to(place_.row, 1);
      case 0x0A:  // LF, sent as CR LF; on row 25 the screen scrolls under the cursor
        return move_to(place_.row + 1, 1);
      case esc:
        state_ = State::escape;
        return CursorEffect::pending;
      default:
        if (byte < 0x20 || byte == 0x7F) return CursorEffect::passive;
        return draw();
    }
  }

  constexpr CursorEffect draw() {
    if (wrap_pending_) {
      place_.column = 1;
      if (place_.row < template_rows) ++place_.row;
    }
    wrap_pending_ = false;
    drawn_at_ = place_;
    if (place_.column < template_columns)
      ++place_.column;
    else
      wrap_pending_ = autowrap_;
    return CursorEffect::draw;
  }

  constexpr CursorEffect escape(std::uint8_t byte) {
    state_ = State::text;
    switch (byte) {
      case '[':
        state_ = State::csi;
        count_ = 0;
        parameters_[0] = parameters_[1] = 0;
        private_ = intermediate_ = false;
        well_formed_ = true;
        return CursorEffect::pending;
      case ']':
      case 'P':
      case 'X':
      case '^':
      case '_':
        state_ = State::string;
        return CursorEffect::pending;
      case '7':  // DECSC: save the place
        return save(0);
      case '8':  // DECRC: back to it
        return restore(0);
      case 'D':  // IND: down a row
        return move_to(place_.row + 1, place_.column);
      case 'E':  // NEL: the first column of the next row
        return move_to(place_.row + 1, 1);
      case 'M':  // RI: up a row
        return move_to(place_.row - 1, place_.column);
      case 'c':  // RIS: the terminal as it starts
        autowrap_ = true;
        saved_[0] = saved_[1] = {};
        move_to(1, 1);
        return CursorEffect::clear;
      default:
        if (byte >= 0x20 && byte <= 0x2F) {
          state_ = State::escape_intermediate;
          return CursorEffect::pending;
        }
        return CursorEffect::passive;
    }
  }

  constexpr CursorEffect string(std::uint8_t byte) {
    if (byte == esc) state_ = State::string_escape;
    if (byte == 0x07) state_ = State::text;  // BEL ends an OSC
    return state_ == State::text ? CursorEffect::passive : CursorEffect::pending;
  }

  constexpr CursorEffect csi(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9' && !intermediate_) {
      if (count_ == 0) count_ = 1;
      if (count_ <= 2) {
        int& p = parameters_[count_ - 1];
        p = p * 10 + (byte - '0');
        if (p > most_parameter) p = most_parameter;
      }
      return CursorEffect::pending;
    }
    if (byte == ';' && !intermediate_) {
      count_ = static_cast<std::uint8_t>((count_ == 0 ? 1 : count_) + (count_ < 255 ? 1 : 0));
      return CursorEffect::pending;
    }
    if (byte >= 0x3C && byte <= 0x3F && count_ == 0 && !private_ && !intermediate_) {
      private_ = byte == '?';
      well_formed_ = byte == '?';
      return CursorEffect::pending;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
      intermediate_ = true;
      return CursorEffect::pending;
    }
    if (byte == esc) {  // a new sequence cuts this one short
      state_ = State::escape;
      return CursorEffect::pending;
    }
    if (byte < 0x40 || byte > 0x7E) {
      well_formed_ = false;
      return CursorEffect::pending;
    }
    state_ = State::text;
    if (!well_formed_ || intermediate_) return CursorEffect::passive;
    if (private_) return private_mode(byte);
    return control(byte);
  }

  constexpr int parameter(int i, int fallback) const {
    return i < count_ && parameters_[i] != 0 ? parameters_[i] : fallback;
  }

  constexpr CursorEffect control(std::uint8_t final) {
    const int n = parameter(0, 1);
    const int row = place_.row, column = place_.column;
    switch (final) {
      case 'H':  // CUP: ESC[row;colH
      case 'f':  // HVP: the same
        move_to(parameter(0, 1), parameter(1, 1));
        return CursorEffect::place;
      case 'A':  // CUU: up n rows
        return move_to(row - n, column);
      case 'B':  // CUD: down n rows
      case 'e':  // VPR: the same
        return move_to(row + n, column);
      case 'C':  // CUF: right n columns
      case 'a':  // HPR: the same
        return move_to(row, column + n);
      case 'D':  // CUB: left n columns
        return move_to(row, column - n);
      case 'E':  // CNL: down n rows, to the first column
        return move_to(row + n, 1);
      case 'F':  // CPL: up n rows, to the first column
        return move_to(row - n, 1);
      case 'G':  // CHA: to column n
      case '`':  // HPA: the same
        return move_to(row, n);
      case 'd':  // VPA: to row n
        return move_to(n, column);
      case 's':  // save the place
        return save(1);
      case 'u':  // and go back to it
        return restore(1);
      case 'I':  // CHT: forward n tab stops
        for (int i = 0; i < n && i < 10; ++i) next_tab_stop();
        return CursorEffect::move;
      case 'Z':  // CBT: back n tab stops
        for (int i = 0; i < n && i < 10; ++i)
          move_to(row, place_.column <= 9 ? 1 : (place_.column - 2) / 8 * 8 + 1);
        return CursorEffect::move;
      case 'r':  // DECSTBM: the margins (not followed further), and the cursor home
        if (parameter(0, 1) >= parameter(1, template_rows) ||
            parameter(1, template_rows) > template_rows)
          return CursorEffect::passive;
        move_to(1, 1);
        return CursorEffect::place;
      case 'J':  // ED: ESC[2J erases it all and homes the cursor
        if (parameter(0, 0) != 2) return CursorEffect::edit;
        move_to(1, 1);
        return CursorEffect::clear;
      case 'm':  // SGR: colours
      case 'h':  // SM and RM: modes
      case 'l':
      case 'n':  // DSR, DA and the like: answers, no place
      case 'c':
      case 'q':
        return CursorEffect::passive;
      default:  // erases, inserts, deletes, scrolls
        return CursorEffect::edit;
    }
  }

  // ESC[?7h and ESC[?7l: the wrap at the right edge on and off.
  constexpr CursorEffect private_mode(std::uint8_t final) {
    if ((final == 'h' || final == 'l') && count_ == 1 && parameters_[0] == 7) {
      autowrap_ = final == 'h';
      wrap_pending_ = false;
    }
    return CursorEffect::passive;
  }

  // The stops stand every 8 columns from column 9; past the last, column 80.
  constexpr CursorEffect next_tab_stop() {
    const int column = place_.column;
    return move_to(place_.row, column >= 73 ? template_columns : (column + 7) / 8 * 8 + 1);
  }

  constexpr CursorEffect move_to(int row, int column) {
    place_.row = static_cast<std::int16_t>(row < 1 ? 1 : row > template_rows ? template_rows : row);
    place_.column = static_cast<std::int16_t>(column < 1                  ? 1
                                              : column > template_columns ? template_columns
                                                                          : column);
    wrap_pending_ = false;
    return CursorEffect::move;
  }

  // ESC 7 and ESC 8 keep their place apart from ESC[s and ESC[u's, as the
  // checker's screen does.
  constexpr CursorEffect save(std::uint8_t slot) {
    slot_ = slot;
    saved_[slot] = place_;
    return CursorEffect::save;
  }
  constexpr CursorEffect restore(std::uint8_t slot) {
    slot_ = slot;
    move_to(saved_[slot].row, saved_[slot].column);
    return CursorEffect::restore;
  }

  State state_ = State::text;
  ScreenPlace place_, drawn_at_, saved_[2];
  std::uint8_t slot_ = 0;
  bool wrap_pending_ = false;
  bool autowrap_ = true;
  int parameters_[2] = {0, 0};
  std::uint8_t count_ = 0;  // parameters begun, up to 255
  bool private_ = false, intermediate_ = false, well_formed_ = true;
};

}  // namespace korvane
