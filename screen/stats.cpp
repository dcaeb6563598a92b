#include "screen/stats.h"

#include <bit>

#include "ansi/output.h"
#include "clock/clock.h"
#include "pacing/spin.h"
#include "screen/value_areas.h"

namespace korvane {
namespace {

// --- The ratio's text ---

// A finite, non-negative double below 2^64 as its whole part and its
// hundredths, rounded to nearest with ties to even from the exact binary
// value, as printf's "%.2f" does.
struct Hundredths {
  std::uint64_t whole;
  std::uint8_t hundredths;
};

Hundredths round_to_hundredths(std::uint64_t mantissa, int exponent) {
  // The value is mantissa * 2^exponent, the mantissa below 2^53.
  if (exponent >= 0) return {mantissa << exponent, 0};
  unsigned shift = static_cast<unsigned>(-exponent);
  std::uint64_t whole = shift < 64 ? mantissa >> shift : 0;
  std::uint64_t fraction = shift < 64 ? mantissa & ((std::uint64_t{1} << shift) - 1) : mantissa;

  // fraction / 2^shift is below 1, so fraction * 100 stays below 2^60; a
  // shift beyond 60 leaves less than half a hundredth, which rounds to 0.
  if (shift > 60) return {whole, 0};
  std::uint64_t scaled = fraction * 100;
  std::uint64_t hundredths = scaled >> shift;
  std::uint64_t rest = scaled - (hundredths << shift);
  std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
  if (hundredths == 100) return {whole + 1, 0};
  return {whole, static_cast<std::uint8_t>(hundredths)};
}

// --- The screen ---

// A value's bytes as the caller's terminal is to show them: each control byte
// (below 0x20, and DEL) as a blank, so that no value moves the cursor, sets an
// attribute, rings or starts a sequence; 0x80 and up are CP437 characters and
// stay.
constexpr char as_shown(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F ? ' ' : c;
}

// Up to 128 bytes of a value, made safe to show: every value the screen writes
// fits in one piece, so each goes out in one write as before.
class ValuePiece {
 public:
  std::string_view fill(std::string_view text) {
    size_ = text.size() < sizeof bytes_ ? text.size() : sizeof bytes_;
    for (std::size_t i = 0; i < size_; ++i) bytes_[i] = as_shown(text[i]);
    return {bytes_, size_};
  }
  std::size_t size() const { return size_; }

 private:
  char bytes_[128];
  std::size_t size_ = 0;
};

// Writes the screen's values in order until a write finds the caller gone;
// from then on it writes nothing more. A value whose row is past the
// caller's last is not written, nor what follows it up to the next value.
class Drawing {
 public:
  Drawing(Platform& platform, std::int16_t rows) : platform_(platform), rows_(rows) {}

  Drawing& at(Value value) {
    shown_ = area(value).y <= rows_;
    if (up_ && shown_) up_ = cursor_to(platform_, area(value).x, area(value).y);
    return *this;
  }
  // The door's own text and sequences.
  Drawing& text(std::string_view text) {
    if (up_ && shown_) up_ = put(platform_, text);
    return *this;
  }
  // A value from a drop file, the user list or the command line.
  Drawing& value(std::string_view text) {
    if (up_ && shown_) up_ = put_value(platform_, text);
    return *this;
  }
  // A byte field's value, 0 to 255.
  Drawing& byte_value(const Bytes<1>& field) { return number(field[0]); }
  // A 16-bit value taken as signed, as the 16-bit "%d" shows it.
  Drawing& word_value(std::uint16_t value) { return number(static_cast<std::int16_t>(value)); }
  Drawing& number(std::int16_t value) {
    if (up_ && shown_) up_ = put_number(platform_, value);
    return *this;
  }
  // A count from DOOR.SYS, held to the six cells of its area.
  Drawing& count(std::uint32_t value) {
    constexpr std::uint32_t most_shown = 999999;
    return text(Text<6>().append_decimal(value < most_shown ? value : most_shown).view());
  }
  bool caller_here() const { return up_; }
  // The value being written is on the caller's screen.
  bool shown() const { return shown_; }
  std::int16_t rows() const { return rows_; }

 private:
  Platform& platform_;
  std::int16_t rows_;
  bool up_ = true;
  bool shown_ = true;
};

void draw_system_row(Drawing& d, Platform& platform, std::string_view board_name) {
  d.at(Value::board_name).text("\x1B[1;33;44m");  // ESC[1;33;44m: bright yellow on blue
  d.value(board_name);
  d.at(Value::clock).text(time_of_day_text(platform).view());
}

void draw_account(Drawing& d, const DropValues& values, const userrec& u) {
  d.at(Value::handle).text("\x1B[1;33;46m");  // ESC[1;33;46m: bright yellow on cyan
  d.at(Value::handle).value(field_text(u.name)).text(" #").number(values.usernum);

  d.at(Value::security_level).byte_value(u.sl);
  d.at(Value::mail_waiting).byte_value(u.waiting);
  d.at(Value::ratio).text(format_ratio(transfer_ratio(u)).view());

  d.at(Value::logons).word_value(le16(u.logons));
  d.at(Value::calls_today).byte_value(u.ontoday);
  d.at(Value::last_on).value(field_text(u.laston));

  auto mail_sent =
      static_cast<std::uint16_t>(le16(u.emailsent) + le16(u.emailnet) + le16(u.feedbacksent));
  d.at(Value::mail_sent).word_value(mail_sent);
  d.at(Value::uploads).word_value(le16(u.uploaded));
  d.at(Value::downloads).word_value(le16(u.downloaded));
}

void draw_address(Drawing& d, const userrec& u) {
  d.at(Value::street).value(field_text(u.street));
  d.at(Value::city).value(field_text(u.city)).text(", ").value(field_text(u.state));
  d.text(" ").value(field_text(u.zipcode));
  d.at(Value::voice_phone).value(field_text(u.phone));
  d.at(Value::data_phone).value(field_text(u.dataphone));
}

void draw_line_and_sysop(Drawing& d, Platform& platform, std::string_view speed) {
  d.at(Value::speed).value(speed);
  d.at(Value::sysop);
  if (d.caller_here() && d.shown() && sysop_watching(platform) == 0) d.text("Is Not ");
  d.text("Watching Over You");
}

// A text as far as the value's area reaches.
std::string_view in_area(std::string_view text, Value value, std::size_t cells_after = 0) {
  auto cells = static_cast<std::size_t>(area(value).cells) - cells_after;
  return {text.data(), text.size() < cells ? text.size() : cells};
}

// The number after a DOOR.SYS handle: " #" and up to six digits.
constexpr std::size_t number_cells = 2 + 6;

// The reader keeps at least as much of each line as its area shows.
template <std::size_t N>
constexpr bool fills(Value value, std::size_t cells_after = 0) {
  return N - 1 >= static_cast<std::size_t>(area(value).cells) - cells_after;
}
static_assert(fills<sizeof(DoorSysValues::speed)>(Value::speed));
static_assert(fills<sizeof(DoorSysValues::location)>(Value::city));
static_assert(fills<sizeof(DoorSysValues::home_phone)>(Value::voice_phone));
static_assert(fills<sizeof(DoorSysValues::data_phone)>(Value::data_phone));
static_assert(fills<sizeof(DoorSysValues::last_on)>(Value::last_on));
static_assert(fills<sizeof(DoorSysValues::alias)>(Value::handle, number_cells));
static_assert(fills<sizeof(DoorSysValues::user_name)>(Value::handle, number_cells));

// The handle, number, statistics and address from DOOR.SYS, in the same cells
// and order as above; mail waiting, calls today and the street it lacks, and
// mail sent (its messages line counts posts, not mail). The ratio is by
// kilobytes, as the user record's is, and blank without them.
void draw_door_sys_account(Drawing& d, const DoorSysValues& v) {
  d.at(Value::handle).text("\x1B[1;33;46m");  // ESC[1;33;46m: bright yellow on cyan
  d.at(Value::handle).value(in_area(door_sys_handle(v), Value::handle, number_cells));
  d.text(" #").count(v.record);

  d.at(Value::security_level).count(v.security);
  if (v.has_kilobytes)
    d.at(Value::ratio).text(format_ratio(transfer_ratio(v.kb_uploaded, v.kb_downloaded)).view());

  if (v.has_counts) d.at(Value::logons).count(v.logons);
  d.at(Value::last_on).value(in_area(v.last_on.view(), Value::last_on));

  if (v.has_counts) {
    d.at(Value::uploads).count(v.uploads);
    d.at(Value::downloads).count(v.downloads);
  }

  d.at(Value::city).value(in_area(v.location.view(), Value::city));
  d.at(Value::voice_phone).value(in_area(v.home_phone.view(), Value::voice_phone));
  d.at(Value::data_phone).value(in_area(v.data_phone.view(), Value::data_phone));
}

// Looks for the Enter after a Y answer between the spinner's steps.
class AnswerEnterWatch final : public StepWatch {
 public:
  AnswerEnterWatch(Platform& platform, CallerKeys& keys) : platform_(platform), keys_(keys) {}
  void after_step() override { look_for_answer_enter(platform_, keys_); }

 private:
  Platform& platform_;
  CallerKeys& keys_;
};

// Spins the prompt until a key is waiting, then consumes it; a caller idle
// past the limit ends it as a key does. On a screen too short for its row,
// the prompt stands on the last row. False when the caller is gone.
bool wait_for_key(Platform& platform, std::int16_t multitasker, CallerKeys& keys,
                  std::int16_t rows) {
  constexpr std::string_view prompt = "Slap Any Key";
  constexpr auto back = static_cast<std::int16_t>(prompt.size());
  const ValueArea& slot = area(Value::key_prompt);
  if (!cursor_to(platform, slot.x, slot.y < rows ? slot.y : rows)) return false;
  AnswerEnterWatch watch(platform, keys);
  for (;;) {
    KeyState state = test_caller_key(platform, keys);
    if (state == KeyState::gone) return false;
    if (state == KeyState::idle) return true;
    if (state == KeyState::waiting) break;
    // ESC[1;37;40m: bright white on black
    if (!put(platform, "\x1B[1;37;40mSlap Any Key") || !cursor_left(platform, back) ||
        !spin(platform, multitasker, prompt, &watch) || !cursor_left(platform, back))
      return false;
  }
  return !read_caller_key(platform, keys).gone;
}

// The key wait and the colour reset after the values. False when the caller
// left.
bool end_screen(const Drawing& drawing, Platform& platform, std::int16_t multitasker,
                CallerKeys& keys) {
  if (!drawing.caller_here() || !wait_for_key(platform, multitasker, keys, drawing.rows()))
    return false;
  put(platform, "\x1B[0;0;40m");  // ESC[0;0;40m: default colours on black
  return true;
}

}  // namespace

bool put_value(Platform& platform, std::string_view text) {
  ValuePiece piece;
  bool up = true;
  for (std::size_t at = 0; up && at < text.size(); at += piece.size())
    up = put(platform, piece.fill(text.substr(at)));
  return up;
}

double transfer_ratio(const userrec& thisuser) {
  return transfer_ratio(le32(thisuser.uk), le32(thisuser.dk));
}

double transfer_ratio(std::uint32_t uploaded, std::uint32_t downloaded) {
  if (downloaded == 0) return 99.999;
  double r = static_cast<double>(uploaded) / static_cast<double>(downloaded);
  return r > 99.998 ? 99.998 : r;
}

RatioText format_ratio(double ratio) {
  constexpr std::uint64_t mantissa_bits = (std::uint64_t{1} << 52) - 1;
  std::uint64_t bits = std::bit_cast<std::uint64_t>(ratio);
  int biased_exponent = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t mantissa = bits & mantissa_bits;

  RatioText text;
  if (bits >> 63) text.append('-');
  if (biased_exponent == 0x7FF) return text.append(mantissa != 0 ? "nan" : "inf");
  // Normal numbers carry an implicit leading one; subnormals do not.
  int exponent = biased_exponent == 0 ? -1074 : biased_exponent - 1075;
  if (biased_exponent != 0) mantissa |= std::uint64_t{1} << 52;
  // 2^64 and beyond: far past any ratio, and too long for the text.
  if (exponent > 11) return text.append("inf");

  Hundredths rounded = round_to_hundredths(mantissa, exponent);
  text.append_decimal(rounded.whole).append('.');
  text.append(static_cast<char>('0' + rounded.hundredths / 10));
  return text.append(static_cast<char>('0' + rounded.hundredths % 10));
}

std::int16_t sysop_watching(Platform& platform) {
  return (platform.keyboard_status() & scroll_lock_bit) != 0 ? 1 : 0;
}

bool draw_statistics(Platform& platform, const DropValues& values, const userrec& thisuser,
                     std::int16_t multitasker, CallerKeys& keys, std::int16_t rows) {
  Drawing drawing(platform, rows);
  draw_system_row(drawing, platform, values.systemname.view());
  draw_account(drawing, values, thisuser);
  draw_address(drawing, thisuser);
  draw_line_and_sysop(drawing, platform, values.curspeed.view());
  return end_screen(drawing, platform, multitasker, keys);
}

bool draw_statistics(Platform& platform, const DoorSysValues& values, std::string_view board_name,
                     std::int16_t multitasker, CallerKeys& keys, std::int16_t rows) {
  Drawing drawing(platform, rows);
  draw_system_row(drawing, platform, in_area(board_name, Value::board_name));
  draw_door_sys_account(drawing, values);
  draw_line_and_sysop(drawing, platform, in_area(values.speed.view(), Value::speed));
  return end_screen(drawing, platform, multitasker, keys);
}

}  // namespace korvane
