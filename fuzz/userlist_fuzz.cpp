// Any bytes as the user list, through the whole run to the final key.
//
// The first byte picks the caller (user number 0 to 3) and the Scroll Lock
// state; the rest is USER.LST. The screen is compared byte for byte with the
// one the caller's record allows: every text field cut at its first NUL and
// never past its width and each control byte in it shown as a blank, every
// number as the field's width and sign give it.
// A byte from past a field's end, or a field shown as a format, shows up as a
// difference.
#include <algorithm>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

constexpr std::string_view template_text = "TEMPLATE\n";
constexpr std::string_view time_at_midnight = "12:00.00 am";  // the fake's timer reads 0

std::string cursor_to(int x, int y) {
  return "\x1B[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}

// The caller's record, read straight from its bytes by offset and width so
// that the check shares nothing with the record's own layout code.
class Record {
 public:
  explicit Record(std::string bytes) : bytes_(std::move(bytes)) { bytes_.resize(1024, '\0'); }

  // A text field: up to its first NUL, never past its width; shown as text.
  std::string text(std::size_t offset, std::size_t width) const {
    std::string field = bytes_.substr(offset, width);
    return as_shown(field.substr(0, field.find('\0')));
  }
  unsigned byte(std::size_t offset) const { return static_cast<std::uint8_t>(bytes_[offset]); }
  std::uint16_t word(std::size_t offset) const {
    return static_cast<std::uint16_t>(byte(offset) | byte(offset + 1) << 8);
  }
  std::uint32_t dword(std::size_t offset) const {
    return word(offset) | static_cast<std::uint32_t>(word(offset + 2)) << 16;
  }

 private:
  std::string bytes_;
};

// "%d" of a byte field, and of a 16-bit field taken as signed.
std::string byte_number(unsigned value) { return std::to_string(value); }
std::string word_number(std::uint16_t value) {
  return std::to_string(static_cast<std::int16_t>(value));
}

std::string ratio(const Record& user) {
  double uk = user.dword(788);
  double dk = user.dword(792);
  double r = dk == 0 ? 99.999 : std::min(uk / dk, 99.998);
  char formatted[32];
  std::snprintf(formatted, sizeof formatted, "%-2.2f", r);
  return formatted;
}

// The statistics screen that follows the template.
std::string screen(std::int16_t usernum, const Record& user, bool scroll_lock) {
  std::uint16_t mail = static_cast<std::uint16_t>(user.word(696) + user.word(722) + user.word(698));
  std::string s;
  s += cursor_to(24, 2) + "\x1B[1;33;44m" + crlf(system_name);  // ESC[1;33;44m yellow on blue
  s += cursor_to(65, 2) + std::string(time_at_midnight);
  s += cursor_to(18, 6) + "\x1B[1;33;46m" + cursor_to(18, 6);  // ESC[1;33;46m yellow on cyan
  s += user.text(0, 31) + " #" + std::to_string(usernum);      // name
  s += cursor_to(18, 8) + byte_number(user.byte(584));         // sl
  s += cursor_to(18, 9) + byte_number(user.byte(628));         // waiting
  s += cursor_to(18, 10) + ratio(user);                        // uk / dk
  s += cursor_to(41, 8) + word_number(user.word(720));         // logons
  s += cursor_to(41, 9) + byte_number(user.byte(629));         // ontoday
  s += cursor_to(41, 10) + user.text(174, 9);                  // laston
  s += cursor_to(70, 8) + word_number(mail);             // emailsent + emailnet + feedbacksent
  s += cursor_to(70, 9) + word_number(user.word(714));   // uploaded
  s += cursor_to(70, 10) + word_number(user.word(716));  // downloaded
  s += cursor_to(18, 13) + user.text(85, 31);            // street
  // city, state and zipcode
  s += cursor_to(18, 14) + user.text(116, 31) + ", " + user.text(147, 3) + " " + user.text(154, 11);
  s += cursor_to(18, 15) + user.text(59, 13);  // phone
  s += cursor_to(18, 16) + user.text(72, 13);  // dataphone
  s += cursor_to(18, 20) + crlf(speed);
  s += cursor_to(49, 20) + (scroll_lock ? "" : "Is Not ") + "Watching Over You";
  s += cursor_to(34, 22) + std::string(colour_reset);  // the key was already waiting
  return s;
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  std::uint8_t choice = size > 0 ? data[0] : 0;
  int usernum = choice & 3;
  bool scroll_lock = (choice & 4) != 0;
  std::string user_list =
      size > 0 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1) : std::string();

  // The caller's record as the file holds it; missing bytes stay zero.
  std::size_t at = static_cast<std::size_t>(usernum) * 1024;
  Record user(at < user_list.size() ? user_list.substr(at, 1024) : std::string());

  FakePlatform fake;
  install_bbs(fake, usernum, user_list, std::string(template_text));
  fake.keyboard = scroll_lock ? 0x10 : 0x00;
  fake.queue_keys("yk");
  run_door(fake);

  std::string want = asked + std::string(erase_screen) + crlf(template_text) +
                     screen(static_cast<std::int16_t>(usernum), user, scroll_lock);
  check_equal(fake.output, want, "the screen shows exactly what the record allows");
  check(fake.status == 0, "a completed run ends with status 0");
  check(fake.keys.empty(), "the final key is consumed");
  check_tidy(fake);
  return 0;
}
