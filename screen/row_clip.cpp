#include "screen/row_clip.h"

namespace korvane {
namespace {

// ESC[row;colH for a place on the screen: two digits each at most.
std::size_t write_place(ScreenPlace place, std::span<std::uint8_t> out) {
  std::size_t n = 0;
  auto digits = [&](std::int16_t value) {
    if (value >= 10) out[n++] = static_cast<std::uint8_t>('0' + value / 10);
    out[n++] = static_cast<std::uint8_t>('0' + value % 10);
  };
  out[n++] = 0x1B;  // ESC[row;colH: the cursor to that place
  out[n++] = '[';
  digits(place.row);
  out[n++] = ';';
  digits(place.column);
  out[n++] = 'H';
  return n;
}

}  // namespace

bool RowClip::shown(ScreenPlace place) const {
  if (rows_ >= template_rows) return true;
  return place.row < rows_ || (place.row == rows_ && place.column < template_columns);
}

std::size_t RowClip::take_any(std::uint8_t byte, std::span<std::uint8_t> out) {
  CursorEffect effect = track_.take(byte);
  if (effect != CursorEffect::pending) return send_unit(effect, byte, out);
  // A string sequence moves nothing: it goes out as it comes.
  if (!passing_ && (track_.in_string() || held_count_ == held_room)) {
    passing_ = true;
    return send(byte, out, false);
  }
  if (passing_) {
    out[0] = byte;
    return 1;
  }
  held_[held_count_++] = byte;
  return 0;
}

std::size_t RowClip::finish(std::span<std::uint8_t> out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < held_count_; ++i) out[n++] = held_[i];
  held_count_ = 0;
  return n;
}

// Writes the held sequence and `byte`, after a move to the template's place
// when `move_first`.
std::size_t RowClip::send(std::uint8_t byte, std::span<std::uint8_t> out, bool move_first) {
  std::size_t n = move_first ? write_place(track_.place(), out) : 0;
  for (std::size_t i = 0; i < held_count_; ++i) out[n++] = held_[i];
  held_count_ = 0;
  out[n++] = byte;
  return n;
}

// A whole byte or sequence, with what it does: sent or left out.
std::size_t RowClip::send_unit(CursorEffect effect, std::uint8_t byte,
                               std::span<std::uint8_t> out) {
  const ScreenPlace place = track_.place();
  const bool passed = passing_;
  passing_ = false;
  std::size_t sent = 0;
  if (passed) {
    // Sent as it came: the caller's terminal has done it, wherever it led.
    out[0] = byte;
    if (effect == CursorEffect::save)
      saved_in_step_[track_.saved_slot()] = in_step_;
    else if (effect == CursorEffect::restore)
      in_step_ = saved_in_step_[track_.saved_slot()] && on_screen(place);
    else if (effect != CursorEffect::passive && effect != CursorEffect::clear)
      in_step_ = in_step_ && on_screen(place);
    return 1;
  }
  switch (effect) {
    case CursorEffect::pending:
    case CursorEffect::passive:
    case CursorEffect::clear:
      // Colours, modes and the whole screen's erase keep the caller's cursor
      // where the template's stands (or both go home).
      return send(byte, out, false);
    case CursorEffect::draw:
      if (!shown(track_.drawn_at())) break;
      if (!in_step_) {
        sent = write_place(track_.drawn_at(), out);
        in_step_ = true;
      }
      return sent + send(byte, out.subspan(sent), false);
    case CursorEffect::move:
      // From where both cursors stand, a move to a row on the screen lands
      // alike; out of step, the next thing drawn puts the caller's right.
      if (!in_step_ || !on_screen(place)) break;
      return send(byte, out, false);
    case CursorEffect::place:
      if (!on_screen(place)) break;
      in_step_ = true;
      return send(byte, out, false);
    case CursorEffect::edit:
      if (!on_screen(place)) break;
      sent = send(byte, out, !in_step_);
      in_step_ = true;
      return sent;
    case CursorEffect::save:
      saved_in_step_[track_.saved_slot()] = in_step_;
      return send(byte, out, false);
    case CursorEffect::restore:
      // Sent for the colours ESC 8 brings back; the place is the saved one.
      in_step_ = saved_in_step_[track_.saved_slot()] && on_screen(place);
      return send(byte, out, false);
  }
  held_count_ = 0;
  in_step_ = false;
  return 0;
}

}  // namespace korvane
