// Any bytes as the screen template, with failures of the fuzzer's choice.
//
// Input: one byte of failure flags, three bytes of a size the size query
// reports instead of the true one (little-endian), two bytes of how many
// bytes the template read delivers, then the template itself.
//   flag 1: the size query fails        flag 2: the allocation fails
//   flag 4: the size query misreports   flag 8: the template read comes up short
//   the flags' high four bits: the template is also sent for a screen of
//   24 rows less that many, on which nothing lands below the last row
// Whatever fails, the caller never sees a byte the file does not hold: what
// follows the erase is a prefix of the template (each LF as CR LF) and then
// the screen, or the template messages with status 2. The block is always
// freed and every file closed.
//
// A template the checker passes, sent whole, is drawn with the door's output
// on the end-to-end tests' terminal emulator: every cell a value writes shows
// there exactly as it does over an empty template, and nothing scrolls; the
// preview's picture of that output (the checker's screen) shows every cell's
// character as the emulator does. A SAUCE record that ends the template is
// left out of what the door sends.
#include <string>
#include <vector>

#include "e2e/terminal.h"
#include "fuzz/fuzz_support.h"
#include "screen/row_clip.h"
#include "screen/sauce.h"
#include "screen/value_areas.h"
#include "tools/template_check.h"

namespace korvane::fuzz {
namespace {

constexpr int size_fails = 1;
constexpr int allocation_fails = 2;
constexpr int size_misreported = 4;
constexpr int read_short = 8;
constexpr std::size_t header_size = 6;
constexpr std::size_t largest_template = 65535 - 1024;

FakePlatform& prepare(FakePlatform& fake, std::string korv_idx) {
  install_bbs(fake, 1, std::string(2048, 'u'), std::move(korv_idx));
  fake.queue_keys("yk");
  return fake;
}

// How many reads of the run come before the template's: the one that a short
// read is aimed at.
int reads_before_template() {
  static const int count = [] {
    FakePlatform fake;
    run_door(prepare(fake, "T"));
    int reads = 0;
    for (const Call& call : fake.calls) {
      if (call.kind == Call::Kind::open_read && call.text == template_path) return reads;
      if (call.kind == Call::Kind::read || call.kind == Call::Kind::read_into_block) ++reads;
    }
    fail("the template is opened in a complete run");
  }();
  return count;
}

// What a run writes after the template: the same screen whatever it held.
const std::string& screen_after_template() {
  static const std::string screen = [] {
    FakePlatform fake;
    run_door(prepare(fake, ""));
    std::string before = asked + std::string(erase_screen);
    check(fake.output.starts_with(before), "a complete run asks, then erases");
    return fake.output.substr(before.size());
  }();
  return screen;
}

// The door's output as a caller's BBS terminal takes it, in sequences the
// emulator takes the same way: an erase of the whole screen also homes the
// cursor there, as the checker has it; ESC[s and ESC[u save and restore the
// cursor's place, where the emulator would take ESC[s for left and right
// margins (ESC 7 and ESC 8 save and restore the colours too, which a
// template the checker passes has the same at both).
std::string as_bbs_terminal_takes(std::string_view output) {
  struct Taken {
    std::string_view sent, taken;
  };
  static constexpr Taken taken_as[] = {
      {"\x1B[2J", "\x1B[2J\x1B[H"},  // ESC[2J: erase the whole display; ESC[H: cursor home
      {"\x1B[s",
       "\x1B"
       "7"},  // ESC[s: save the place; ESC 7: save the cursor
      {"\x1B[u",
       "\x1B"
       "8"},  // ESC[u: back to it; ESC 8: restore the cursor
  };
  std::string taken;
  for (std::size_t at = 0; at < output.size();) {
    const Taken* found = nullptr;
    for (const Taken& t : taken_as)
      if (output.substr(at).starts_with(t.sent)) found = &t;
    taken.append(found ? found->taken : output.substr(at, 1));
    at += found ? found->sent.size() : 1;
  }
  return taken;
}

struct ValueCell {
  int x, y;
  e2e::Look look;
};

// Every cell of the value areas that the door writes over an empty template,
// as the terminal shows it.
const std::vector<ValueCell>& value_cells() {
  static const std::vector<ValueCell> cells = [] {
    FakePlatform fake;
    run_door(prepare(fake, ""));
    e2e::Terminal terminal;
    terminal.feed(as_bbs_terminal_takes(fake.output));
    std::vector<ValueCell> written;
    for (const ValueArea& area : value_areas)
      for (int x = area.x; x < area.x + area.cells; ++x) {
        e2e::Look look = terminal.look(x, area.y);
        if (look.character != U' ') written.push_back({x, area.y, look});
      }
    check(!written.empty(), "the screen writes values");
    return written;
  }();
  return cells;
}

void check_values_in_their_areas(const FakePlatform& fake, const std::string& korv_idx) {
  std::span bytes(reinterpret_cast<const std::uint8_t*>(korv_idx.data()), korv_idx.size());
  if (!templates::check_template(bytes).empty()) return;
  e2e::Terminal terminal;
  terminal.feed(as_bbs_terminal_takes(fake.output));
  check(terminal.lines_scrolled() == 0, "a template the checker passes does not scroll");
  for (const ValueCell& cell : value_cells()) {
    e2e::Look found = terminal.look(cell.x, cell.y);
    if (found == cell.look) continue;
    fail("a template the checker passes moves a value: row " + std::to_string(cell.y) + " col " +
         std::to_string(cell.x) + " shows " + e2e::describe(found) + ", not " +
         e2e::describe(cell.look));
  }
  e2e::Terminal picture;
  picture.feed(templates::drawn_screen(
      std::span(reinterpret_cast<const std::uint8_t*>(fake.output.data()), fake.output.size())));
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x)
      if (picture.look(x, y).character != terminal.look(x, y).character)
        fail("the preview's picture differs from the terminal at row " + std::to_string(y) +
             " col " + std::to_string(x));
}

// The template as a screen of `rows` rows is sent it: every character lands
// above the last row, or on it short of its last cell.
void check_short_screen(const std::string& korv_idx, std::int16_t rows) {
  RowClip clip(rows);
  CursorTrack caller;  // where the caller's screen puts what it is sent
  std::uint8_t out[RowClip::most_sent];
  auto follow = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (caller.take(out[i]) != CursorEffect::draw) continue;
      ScreenPlace at = caller.drawn_at();
      check(at.row < rows || (at.row == rows && at.column < template_columns),
            "nothing is drawn below a short screen's last row, nor in its last cell");
    }
  };
  for (char c : korv_idx) follow(clip.take(static_cast<std::uint8_t>(c), out));
  follow(clip.finish(out));
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  if (size < header_size) return -1;  // not kept in the corpus
  int flags = data[0];
  std::uint32_t reported = data[1] | data[2] << 8 | data[3] << 16;
  std::uint32_t delivered = data[4] | data[5] << 8;
  std::string korv_idx(reinterpret_cast<const char*>(data + header_size), size - header_size);

  FakePlatform fake;
  prepare(fake, korv_idx);
  if (flags & size_fails) fake.size_fails.insert(template_path);
  if (flags & allocation_fails) fake.allocation_fails = true;
  if (flags & size_misreported) fake.reported_size = reported;
  if (flags & read_short) {
    fake.failing_read = reads_before_template();
    fake.failing_read_delivers = delivered;
  }
  const std::string& screen = screen_after_template();
  check_short_screen(korv_idx, static_cast<std::int16_t>(24 - (flags >> 4)));
  run_door(fake);
  check_tidy(fake);

  std::string before = asked + std::string(erase_screen);
  check(fake.output.starts_with(before), "the question and the erase come first");
  std::string_view after = std::string_view(fake.output).substr(before.size());

  if (fake.status == 2) {
    bool reported_memory = after.starts_with(no_memory);
    if (reported_memory) after.remove_prefix(no_memory.size());
    check_equal(after, missing_template, "a template not sent is reported");
    check(!(flags & allocation_fails) || reported_memory,
          "a failed allocation is reported as such");
    bool faults = flags & (size_fails | allocation_fails | size_misreported);
    check(faults || korv_idx.size() > largest_template,
          "a template that fits is sent when nothing fails");
    return 0;
  }
  check(fake.status == 0, "a run that sends the template completes");
  check(!(flags & allocation_fails), "nothing is sent without the block");
  check(after.ends_with(screen), "the screen follows the template");
  std::string_view sent = after.substr(0, after.size() - screen.size());
  check(is_sent_prefix(sent, korv_idx), "only bytes the template holds are sent");
  if (!(flags & (size_fails | size_misreported | read_short))) {
    std::span whole(reinterpret_cast<const std::uint8_t*>(korv_idx.data()), korv_idx.size());
    check_equal(sent, crlf(korv_idx.substr(0, sauce::art_length(whole))),
                "the whole template but a SAUCE record is sent when nothing fails");
    check_values_in_their_areas(fake, korv_idx);
  }
  return 0;
}
