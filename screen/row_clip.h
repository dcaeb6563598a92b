// The template as a caller's screen of fewer than 25 rows shows its first
// rows: what lands on a row past the caller's last is left out, so that the
// screen never scrolls under the art and every value meets its label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "screen/cursor_track.h"

namespace korvane {

class RowClip {
 public:
  // A sequence is held whole until its last byte tells what it does; a longer
  // one is sent as it comes.
  static constexpr std::size_t held_room = 64;
  // The most bytes one byte taken can send: a held sequence, the byte and a
  // move that puts the caller's cursor back where the template's stands.
  static constexpr std::size_t most_sent = held_room + 1 + 8;

  // `rows` from 1 to 25; 25 sends every byte as it stands.
  explicit constexpr RowClip(std::int16_t rows) : rows_(rows) {}

  // Takes the template's next byte and writes what the caller is sent for it
  // to `out`, which has room for `most_sent` bytes. Returns how many.
  std::size_t take(std::uint8_t byte, std::span<std::uint8_t> out) {
    if (in_step_ && track_.draw_within(byte, rows_)) {
      out[0] = byte;
      return 1;
    }
    if (!passing_ && held_count_ < held_room && track_.take_number_byte(byte)) {
      held_[held_count_++] = byte;
      return 0;
    }
    return take_any(byte, out);
  }

  // At the template's end: a sequence still held goes out as it is, as the
  // door sends an unfinished one at 25 rows. Returns how many bytes.
  std::size_t finish(std::span<std::uint8_t> out);

 private:
  std::size_t take_any(std::uint8_t byte, std::span<std::uint8_t> out);
  bool on_screen(ScreenPlace place) const { return place.row <= rows_; }
  // A character the caller's screen shows: not below its last row, nor in
  // its last cell, where a terminal that wraps at once would scroll.
  bool shown(ScreenPlace place) const;
  std::size_t send_unit(CursorEffect effect, std::uint8_t byte, std::span<std::uint8_t> out);
  std::size_t send(std::uint8_t byte, std::span<std::uint8_t> out, bool move_first);

  CursorTrack track_;
  std::int16_t rows_;
  std::uint8_t held_[held_room] = {};
  std::size_t held_count_ = 0;
  bool passing_ = false;  // the sequence being read is going out as it comes
  // The caller's cursor stands where the template's does.
  bool in_step_ = true;
  // Whether each saved place (ESC 7, ESC[s) was saved in step.
  bool saved_in_step_[2] = {true, true};
};

}  // namespace korvane
