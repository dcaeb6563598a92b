// Any bytes as the user list, through the whole run to the final key.
//
// The first byte picks the caller (user number 0 to 3) and the Scroll Lock
// state; the rest is USER.LST. The screen is compared byte for byte with the
// one the caller's record allows: every text field cut at its first NUL and
// never past its width, every number as the field's width and sign give it.
// A byte from past a field's end, or a field shown as a format, shows up as a
// difference.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbs/userrec.h"
#include "fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

constexpr std::string_view template_text = "TEMPLATE\n";
constexpr std::string_view time_at_midnight = "12:00.00 am";  // the fake's timer reads 0

std::string goxy(int x, int y) {
  return "\x1B[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}

template <std::size_t N>
std::string text(const Bytes<N>& field) {
  return crlf(field_text(field));
}

std::string number(std::int16_t value) { return std::to_string(value); }
std::string number(const Bytes<1>& field) { return std::to_string(field[0]); }
std::string number(const Bytes<2>& field) { return number(static_cast<std::int16_t>(le16(field))); }

std::string ratio(const userrec& user) {
  double uk = le32(user.uk);
  double dk = le32(user.dk);
  double r = dk == 0 ? 99.999 : std::min(uk / dk, 99.998);
  char formatted[32];
  std::snprintf(formatted, sizeof formatted, "%-2.2f", r);
  return formatted;
}

// The statistics screen that follows the template.
std::string screen(std::int16_t usernum, const userrec& user, bool scroll_lock) {
  std::uint16_t mail = static_cast<std::uint16_t>(le16(user.emailsent) + le16(user.emailnet) +
                                                  le16(user.feedbacksent));
  std::string s;
  s += goxy(24, 2) + "\x1B[1;33;44m" + crlf(system_name);  // ESC[1;33;44m yellow on blue
  s += goxy(65, 2) + std::string(time_at_midnight);
  s += goxy(18, 6) + "\x1B[1;33;46m" + goxy(18, 6);  // ESC[1;33;46m yellow on cyan
  s += text(user.name) + " #" + number(usernum);
  s += goxy(18, 8) + number(user.sl);
  s += goxy(18, 9) + number(user.waiting);
  s += goxy(18, 10) + ratio(user);
  s += goxy(41, 8) + number(user.logons);
  s += goxy(41, 9) + number(user.ontoday);
  s += goxy(41, 10) + text(user.laston);
  s += goxy(70, 8) + number(static_cast<std::int16_t>(mail));
  s += goxy(70, 9) + number(user.uploaded);
  s += goxy(70, 10) + number(user.downloaded);
  s += goxy(18, 13) + text(user.street);
  s += goxy(18, 14) + text(user.city) + ", " + text(user.state) + " " + text(user.zipcode);
  s += goxy(18, 15) + text(user.phone);
  s += goxy(18, 16) + text(user.dataphone);
  s += goxy(18, 20) + crlf(speed);
  s += goxy(49, 20) + (scroll_lock ? "" : "Is Not ") + "Watching Over You";
  s += goxy(34, 22) + std::string(colour_reset);  // the key was already waiting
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
  userrec user{};
  std::size_t at = static_cast<std::size_t>(usernum) * 1024;
  if (at < user_list.size())
    std::memcpy(user.bytes().data(), user_list.data() + at,
                std::min<std::size_t>(1024, user_list.size() - at));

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
