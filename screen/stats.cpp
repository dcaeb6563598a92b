#include "screen/stats.h"

#include <bit>

#include "ansi/output.h"
#include "clock/clock.h"
#include "pacing/spin.h"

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

// Writes the screen's values in order until a write finds the caller gone;
// from then on it writes nothing more.
class Drawing {
 public:
  explicit Drawing(Platform& platform) : platform_(platform) {}

  Drawing& at(std::int16_t x, std::int16_t y) {
    if (up_) up_ = cursor_to(platform_, x, y);
    return *this;
  }
  Drawing& text(std::string_view text) {
    if (up_) up_ = put(platform_, text);
    return *this;
  }
  // A byte field's value, 0 to 255.
  Drawing& byte_value(const Bytes<1>& field) { return number(field[0]); }
  // A 16-bit value taken as signed, as the 16-bit "%d" shows it.
  Drawing& word_value(std::uint16_t value) { return number(static_cast<std::int16_t>(value)); }
  Drawing& number(std::int16_t value) {
    if (up_) up_ = put_number(platform_, value);
    return *this;
  }
  // A count from DOOR.SYS, held to the six cells of its area.
  Drawing& count(std::uint32_t value) {
    constexpr std::uint32_t most_shown = 999999;
    return text(Text<6>().append_decimal(value < most_shown ? value : most_shown).view());
  }
  bool caller_here() const { return up_; }

 private:
  Platform& platform_;
  bool up_ = true;
};

void draw_system_row(Drawing& d, Platform& platform, std::string_view board_name) {
  d.at(24, 2).text("\x1B[1;33;44m");  // ESC[1;33;44m: bright yellow on blue
  d.text(board_name);
  d.at(65, 2).text(time_of_day_text(platform).view());
}

void draw_account(Drawing& d, const DropValues& values, const userrec& u) {
  d.at(18, 6).text("\x1B[1;33;46m");  // ESC[1;33;46m: bright yellow on cyan
  d.at(18, 6).text(field_text(u.name)).text(" #").number(values.usernum);

  d.at(18, 8).byte_value(u.sl);
  d.at(18, 9).byte_value(u.waiting);
  d.at(18, 10).text(format_ratio(transfer_ratio(u)).view());

  d.at(41, 8).word_value(le16(u.logons));
  d.at(41, 9).byte_value(u.ontoday);
  d.at(41, 10).text(field_text(u.laston));

  d.at(70, 8).word_value(
      static_cast<std::uint16_t>(le16(u.emailsent) + le16(u.emailnet) + le16(u.feedbacksent)));
  d.at(70, 9).word_value(le16(u.uploaded));
  d.at(70, 10).word_value(le16(u.downloaded));
}

void draw_address(Drawing& d, const userrec& u) {
  d.at(18, 13).text(field_text(u.street));
  d.at(18, 14).text(field_text(u.city)).text(", ").text(field_text(u.state));
  d.text(" ").text(field_text(u.zipcode));
  d.at(18, 15).text(field_text(u.phone));
  d.at(18, 16).text(field_text(u.dataphone));
}

void draw_line_and_sysop(Drawing& d, Platform& platform, std::string_view speed) {
  d.at(18, 20).text(speed);
  d.at(49, 20);
  if (d.caller_here() && sysop_watching(platform) == 0) d.text("Is Not ");
  d.text("Watching Over You");
}

// The handle, number, statistics and address from DOOR.SYS, in the same cells
// and order as above; mail waiting, calls today and the street it lacks.
void draw_door_sys_account(Drawing& d, const DoorSysValues& v) {
  d.at(18, 6).text("\x1B[1;33;46m");  // ESC[1;33;46m: bright yellow on cyan
  d.at(18, 6).text(door_sys_handle(v)).text(" #").count(v.record);

  d.at(18, 8).count(v.security);
  d.at(18, 10).text(format_ratio(transfer_ratio(v.uploads, v.downloads)).view());

  d.at(41, 8).count(v.logons);
  d.at(41, 10).text(v.last_on.view());

  if (v.has_messages) d.at(70, 8).count(v.messages);
  d.at(70, 9).count(v.uploads);
  d.at(70, 10).count(v.downloads);

  d.at(18, 14).text(v.location.view());
  d.at(18, 15).text(v.home_phone.view());
  d.at(18, 16).text(v.data_phone.view());
}

// The board's name as far as its area reaches, up to the clock.
std::string_view board_name_in_area(std::string_view name) {
  constexpr std::size_t area = 41;
  return {name.data(), name.size() < area ? name.size() : area};
}

// Spins the prompt until a key is waiting, then consumes it. False when the
// caller is gone.
bool wait_for_key(Platform& platform, std::int16_t multitasker, CallerKeys& keys) {
  constexpr std::string_view prompt = "Slap Any Key";
  constexpr auto back = static_cast<std::int16_t>(prompt.size());
  if (!cursor_to(platform, 34, 22)) return false;
  for (;;) {
    KeyState state = test_caller_key(platform, keys);
    if (state == KeyState::gone) return false;
    if (state == KeyState::waiting) break;
    // ESC[1;37;40m: bright white on black
    if (!put(platform, "\x1B[1;37;40mSlap Any Key") || !cursor_left(platform, back) ||
        !spin(platform, multitasker, prompt) || !cursor_left(platform, back))
      return false;
  }
  return !read_caller_key(platform, keys).gone;
}

// The key wait and the colour reset after the values. False when the caller
// left.
bool end_screen(const Drawing& drawing, Platform& platform, std::int16_t multitasker,
                CallerKeys& keys) {
  if (!drawing.caller_here() || !wait_for_key(platform, multitasker, keys)) return false;
  put(platform, "\x1B[0;0;40m");  // ESC[0;0;40m: default colours on black
  return true;
}

}  // namespace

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
                     std::int16_t multitasker, CallerKeys& keys) {
  Drawing drawing(platform);
  draw_system_row(drawing, platform, values.systemname.view());
  draw_account(drawing, values, thisuser);
  draw_address(drawing, thisuser);
  draw_line_and_sysop(drawing, platform, values.curspeed.view());
  return end_screen(drawing, platform, multitasker, keys);
}

bool draw_statistics(Platform& platform, const DoorSysValues& values, std::string_view board_name,
                     std::int16_t multitasker, CallerKeys& keys) {
  Drawing drawing(platform);
  draw_system_row(drawing, platform, board_name_in_area(board_name));
  draw_door_sys_account(drawing, values);
  draw_line_and_sysop(drawing, platform, values.speed.view());
  return end_screen(drawing, platform, multitasker, keys);
}

}  // namespace korvane
