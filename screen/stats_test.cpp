/*
 * Runs the statistics screen against a fake machine that records output and calls, then compares
 * whole screens byte for byte and single values by the cell they land in. A fixture supplies the
 * caller's values, `machine` supplies a fixed clock and a queued key, and `text_at` cuts one
 * cell's text out of the recorded output. The key must be queued before drawing, since a fake with
 * no input left reports the caller gone. The fake and the key filter both carry state from one
 * draw to the next, so table cases build fresh ones. The last tests leave the screen aside and
 * hold the ratio's arithmetic and text against known values and the C library's `snprintf`.
 */
#include "screen/stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "bbs/test_board.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

// --- Fixtures ---

using test_board::set16;
using test_board::set32;
using test_board::set_text;

// A reading of the timer at 15:04:09.5.
TimerReading timer_at_3_04_09_pm() {
  // Seconds become timer clocks of about 0.838 microseconds. The half second keeps the reading
  // away from a second's edge, so a small rounding error cannot change the 09 that the screen
  // shows.
  std::uint64_t clocks = std::llround(54249.5 / 8.380955e-07);
  // The clocks above the low 16 bits are the tick count, given as its low word and then its high
  // word: about 987,700 ticks here, so the high word is 15. The low 16 bits are inverted because
  // the hardware counter runs downwards within a tick.
  return {std::uint16_t(clocks >> 16), std::uint16_t(clocks >> 32), std::uint16_t(~clocks)};
}

// A caller whose values differ from cell to cell, so that a value drawn in the wrong place shows
// up. Tests change single fields and leave the rest, and the expected strings below depend on
// these numbers.
struct Caller {
  DropValues drop;
  // Zeroed first, so a field the constructor does not set is empty rather than random.
  userrec user{};
  CallerKeys keys;

  Caller() {
    drop.usernum = 7;
    set_text(drop.systemname, "Korvane Test BBS");
    set_text(drop.curspeed, "14400");
    set_text(user.name, "THE CALLER");
    user.sl = {90};
    user.waiting = {3};
    // 1500 / 1000 gives the 1.50 of the expected screen.
    set32(user.uk, 1500);
    set32(user.dk, 1000);
    set16(user.logons, 120);
    user.ontoday = {2};
    set_text(user.laston, "04/05/95");
    // The screen shows the sum of these three as mail sent: 10 + 2 + 1 = 13.
    set16(user.emailsent, 10);
    set16(user.emailnet, 2);
    set16(user.feedbacksent, 1);
    set16(user.uploaded, 25);
    set16(user.downloaded, 40);
    set_text(user.street, "12 Harbour Road");
    set_text(user.city, "Lakeside");
    set_text(user.state, "ON");
    set_text(user.zipcode, "K1A 0B1");
    set_text(user.phone, "613-555-0100");
    set_text(user.dataphone, "613-555-0199");
  }
};

// A machine with the clock at 15:04:09, Scroll Lock off and a key that
// arrives at `key_at_ms`.
FakePlatform machine(std::uint64_t key_at_ms = 0) {
  FakePlatform fake;
  fake.timer = timer_at_3_04_09_pm();
  // With the default of 0 ms the key is there at the first key test, so a draw ends without a
  // spinner pass and the output holds little beyond the values.
  fake.queue_keys("x", key_at_ms);
  return fake;
}

// The text written after the cursor was last moved to x, y (and after the
// colour set there), up to the next escape sequence.
std::string text_at(const std::string& output, int x, int y) {
  // The sequence takes the row before the column, so y is written first although callers pass x
  // first.
  std::string move = "\x1B[" + std::to_string(y) + ";" + std::to_string(x) + "H";
  // The last move counts, because the handle's cell is moved to twice: once before its colour is
  // set and once before the name.
  std::size_t at = output.rfind(move);
  if (at == std::string::npos) return "<never moved there>";
  at += move.size();
  // Another sequence directly after the move is a colour only if its 'm' comes before the next
  // 'H'. After an empty value the next sequence is the following cursor move, which must stay in
  // place so that the result is empty. With no 'H' left, `find` gives the largest value and the
  // colour is still skipped.
  if (output.compare(at, 2, "\x1B[") == 0 && output.find('m', at) < output.find('H', at))
    at = output.find('m', at) + 1;
  // The text ends at the next escape byte, so an escape leaking out of a value would cut the
  // result short and fail the comparison. Without a further escape the count is huge and `substr`
  // stops at the end of the output.
  return output.substr(at, output.find('\x1B', at) - at);
}

// Draws and returns the raw output, ignoring whether the caller stayed; tests that care about that
// result call `draw_statistics` themselves.
std::string screen_of(Caller& caller, FakePlatform& fake) {
  draw_statistics(fake, caller.drop, caller.user, 0, caller.keys);
  return fake.output;
}

// --- The whole screen ---

// clang-format off
constexpr std::string_view system_row =
    "\x1B[2;24H" "\x1B[1;33;44m" "Korvane Test BBS"
    "\x1B[2;65H" "03:04.09 pm";
// The cell is moved to again after the colour, and both moves belong to the exact output.
constexpr std::string_view caller_row =
    "\x1B[6;18H" "\x1B[1;33;46m" "\x1B[6;18H" "THE CALLER #7";
// Drawn column by column, top to bottom: x 18, then 41, then 70.
constexpr std::string_view statistics =
    "\x1B[8;18H" "90"     "\x1B[9;18H" "3"   "\x1B[10;18H" "1.50"
    "\x1B[8;41H" "120"    "\x1B[9;41H" "2"   "\x1B[10;41H" "04/05/95"
    "\x1B[8;70H" "13"     "\x1B[9;70H" "25"  "\x1B[10;70H" "40";
// City, state and postal code share one row and one cursor move, joined by ", " and a blank.
constexpr std::string_view address =
    "\x1B[13;18H" "12 Harbour Road"
    "\x1B[14;18H" "Lakeside, ON K1A 0B1"
    "\x1B[15;18H" "613-555-0100"
    "\x1B[16;18H" "613-555-0199";
// "Is Not " and the rest are separate writes into one cell, so with Scroll Lock on the second part
// starts at column 49 itself.
constexpr std::string_view line_and_sysop =
    "\x1B[20;18H" "14400"
    "\x1B[20;49H" "Is Not Watching Over You";
// clang-format on
constexpr std::string_view to_the_prompt = "\x1B[22;34H";
constexpr std::string_view white_prompt = "\x1B[1;37;40mSlap Any Key";
// Twelve columns, the length of "Slap Any Key". It is written after the white prompt and again
// after the spinner pass, so each pass starts on the same cell.
constexpr std::string_view back_to_prompt_start = "\x1B[12D";
constexpr std::string_view colour_reset = "\x1B[0;0;40m";

// One spinner pass over the prompt.
std::string spinner_pass() {
  std::string pass = "\x1B[1;34;40m";
  for (char c : std::string_view("Slap Any Key"))
    pass += std::string("/\x1B[1D-\x1B[1D\\\x1B[1D|\x1B[1D") + c;
  return pass;
}

TEST(DrawStatistics, DrawsTheWholeScreenAndSpinsUntilAKey) {
  Caller caller;
  // At 0 ms the key is not there yet, so one full pass is drawn before the second key test finds
  // it. That gives the two tests and one read counted below.
  FakePlatform fake = machine(1);  // the key comes during the first pass

  EXPECT_TRUE(draw_statistics(fake, caller.drop, caller.user, 0, caller.keys));
  std::string expected =
      std::string(system_row) + std::string(caller_row) + std::string(statistics) +
      std::string(address) + std::string(line_and_sysop) + std::string(to_the_prompt) +
      std::string(white_prompt) + std::string(back_to_prompt_start) + spinner_pass() +
      std::string(back_to_prompt_start) + std::string(colour_reset);
  EXPECT_EQ(fake.output, expected);
  EXPECT_EQ(fake.calls_of(Call::Kind::read_key).size(), 1u);
  EXPECT_EQ(fake.calls_of(Call::Kind::test_key).size(), 2u);
}

TEST(DrawStatistics, ReadsTheClockAndScrollLockOnceWhenTheirStepComes) {
  Caller caller;
  // A late key makes the prompt spin for several passes, so a clock or keyboard read repeated
  // inside the wait would raise the counts checked at the end.
  FakePlatform fake = machine(5000);
  draw_statistics(fake, caller.drop, caller.user, 0, caller.keys);

  // Joins the writes made before the first call of the given kind, which shows at what point of
  // the drawing that call came. A kind that was not called gives a text that matches no expected
  // output.
  auto written_before = [&](Call::Kind kind) {
    std::string output;
    for (const Call& call : fake.calls) {
      if (call.kind == kind) return output;
      if (call.kind == Call::Kind::write) output += call.text;
    }
    return std::string("<never>");
  };
  EXPECT_EQ(written_before(Call::Kind::read_timer),
            "\x1B[2;24H\x1B[1;33;44mKorvane Test BBS\x1B[2;65H");
  std::string before_sysop = written_before(Call::Kind::keyboard_status);
  // The keyboard may be read before or after the cursor goes to the sysop cell; both leave the
  // same screen.
  EXPECT_TRUE(before_sysop.ends_with("\x1B[20;18H14400") ||
              before_sysop.ends_with("\x1B[20;18H14400\x1B[20;49H"));
  EXPECT_EQ(fake.calls_of(Call::Kind::read_timer).size(), 1u);
  EXPECT_EQ(fake.calls_of(Call::Kind::keyboard_status).size(), 1u);
}

// --- Values ---

std::function<void(Caller&)> mail(std::uint16_t sent, std::uint16_t net, std::uint16_t feedback) {
  // Captures by value, because the numbers are used after this function has returned. The drawn
  // sum is cut to 16 bits and shown as signed: 40000 + 30000 = 70000 becomes 4464, and 35000
  // becomes -30536.
  return [=](Caller& c) {
    set16(c.user.emailsent, sent);
    set16(c.user.emailnet, net);
    set16(c.user.feedbacksent, feedback);
  };
}

std::function<void(Caller&)> amounts(std::uint32_t uk, std::uint32_t dk) {
  return [=](Caller& c) {
    set32(c.user.uk, uk);
    set32(c.user.dk, dk);
  };
}

// Byte fields show 0 to 255, while word fields turn negative from 32768 on: 40000 - 65536 =
// -25536. No downloads (99.999) and the cap (99.998) both round to 100.00, so this table cannot
// tell them apart; the ratio tests further down do.
TEST(DrawStatistics, WritesEachValueAsThe16BitScreenShowsIt) {
  struct Case {
    const char* what;
    std::function<void(Caller&)> set;
    // Column and row, counted from 1 as in the cursor sequence.
    int x, y;
    std::string_view shown;
  } cases[] = {
      {"security level 255", [](Caller& c) { c.user.sl = {255}; }, 18, 8, "255"},
      {"waiting mail 200", [](Caller& c) { c.user.waiting = {200}; }, 18, 9, "200"},
      {"calls today 255", [](Caller& c) { c.user.ontoday = {255}; }, 41, 9, "255"},
      {"logons 32767", [](Caller& c) { set16(c.user.logons, 32767); }, 41, 8, "32767"},
      {"logons 32768", [](Caller& c) { set16(c.user.logons, 32768); }, 41, 8, "-32768"},
      {"logons 40000", [](Caller& c) { set16(c.user.logons, 40000); }, 41, 8, "-25536"},
      {"uploads 65535", [](Caller& c) { set16(c.user.uploaded, 65535); }, 70, 9, "-1"},
      {"downloads 0", [](Caller& c) { set16(c.user.downloaded, 0); }, 70, 10, "0"},
      {"user number -1", [](Caller& c) { c.drop.usernum = -1; }, 18, 6, "THE CALLER #-1"},
      {"mail 40000 + 30000 + 0", mail(40000, 30000, 0), 70, 8, "4464"},
      {"mail 65535 + 1 + 0", mail(65535, 1, 0), 70, 8, "0"},
      {"mail 20000 + 10000 + 5000", mail(20000, 10000, 5000), 70, 8, "-30536"},
      {"no downloads", amounts(12345, 0), 18, 10, "100.00"},
      {"nothing uploaded", amounts(0, 9), 18, 10, "0.00"},
      {"ratio 1000", amounts(1000000, 1000), 18, 10, "100.00"},
      {"ratio 1/8, a tie", amounts(1, 8), 18, 10, "0.12"},
      {"ratio 3/8, a tie", amounts(3, 8), 18, 10, "0.38"},
      {"ratio 2/3", amounts(2, 3), 18, 10, "0.67"},
      {"largest amounts", amounts(0xFFFFFFFF, 0xFFFFFFFF), 18, 10, "1.00"},
  };
  for (const Case& c : cases) {
    Caller caller;
    c.set(caller);
    FakePlatform fake = machine();
    EXPECT_EQ(text_at(screen_of(caller, fake), c.x, c.y), c.shown) << c.what;
  }
}

TEST(Sysop, IsWatchingWhileScrollLockIsOn) {
  struct Case {
    std::uint8_t keyboard;
    // 0x10 is the Scroll Lock bit. 0xEF sets every other bit, so the case fails if another lock or
    // shift key is taken for it.
    std::int16_t watching;
  } cases[] = {{0x00, 0}, {0x10, 1}, {0xEF, 0}, {0xFF, 1}};
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.keyboard = c.keyboard;
    EXPECT_EQ(sysop_watching(fake), c.watching) << int(c.keyboard);
  }

  Caller caller;
  FakePlatform fake = machine();
  fake.keyboard = 0x10;
  EXPECT_EQ(text_at(screen_of(caller, fake), 49, 20), "Watching Over You");
}

TEST(DrawStatistics, TextFieldsEndAtTheirWidth) {
  // Every byte of the record non-zero: a field runs to its full width and
  // must stop there.
  Caller caller;
  // Fills the numbers and the fields between the texts too, so no stray zero byte can end a text
  // early.
  std::memset(caller.user.bytes().data(), '~', 1024);
  // Each text gets a letter of its own and no terminator, so a read running past its field brings
  // in a foreign character.
  caller.user.name.fill('N');
  caller.user.laston.fill('L');
  caller.user.street.fill('S');
  caller.user.city.fill('C');
  caller.user.state.fill('T');
  caller.user.zipcode.fill('Z');
  caller.user.phone.fill('P');
  caller.user.dataphone.fill('D');
  // Both texts are longer than their fields, and the expected 50 and 22 characters are what those
  // fields hold.
  set_text(caller.drop.systemname, std::string(60, 'B'));
  set_text(caller.drop.curspeed, std::string(30, '9'));

  FakePlatform fake = machine();
  std::string screen = screen_of(caller, fake);
  EXPECT_EQ(text_at(screen, 24, 2), std::string(50, 'B'));
  // The number follows directly after the full 31 characters, with no gap and no character lost.
  EXPECT_EQ(text_at(screen, 18, 6), std::string(31, 'N') + " #7");
  EXPECT_EQ(text_at(screen, 41, 10), std::string(9, 'L'));
  EXPECT_EQ(text_at(screen, 18, 13), std::string(31, 'S'));
  EXPECT_EQ(text_at(screen, 18, 14),
            std::string(31, 'C') + ", " + std::string(3, 'T') + " " + std::string(11, 'Z'));
  EXPECT_EQ(text_at(screen, 18, 15), std::string(13, 'P'));
  EXPECT_EQ(text_at(screen, 18, 16), std::string(13, 'D'));
  EXPECT_EQ(text_at(screen, 18, 20), std::string(22, '9'));
}

TEST(DrawStatistics, WritesTheSystemNameAsPlainText) {
  Caller caller;
  // Would come out changed if the name were ever used as a format string.
  set_text(caller.drop.systemname, "100% Free %d%s BBS");
  FakePlatform fake = machine();
  EXPECT_EQ(text_at(screen_of(caller, fake), 24, 2), "100% Free %d%s BBS");
}

// Control bytes of every kind in a value (a clear, BEL, BS, CR, LF, TAB, DEL
// and a window-title OSC), and what the caller sees of them: each a blank,
// the text around them and the CP437 characters (0x80 and up) unchanged.
constexpr std::string_view hostile_value = "A\x1B[2J\x07\x08\r\n\t\x7F\x1B]0;T\x07\xB2Z";
// Blanks replace control bytes one for one, so the length stays at 19. The run of seven stands for
// BEL, BS, CR, LF, TAB, DEL and the second ESC; the later single blank is the second BEL.
const std::string hostile_shown = "A [2J" + std::string(7, ' ') + "]0;T \xB2Z";
// Its first bytes, as a narrower field holds them.
const std::string hostile_12_shown = "A [2J" + std::string(7, ' ');

// The same value goes through each text field in turn. Narrow fields cut it first: 3 bytes of
// state give "A [", the postal code keeps 11, the last-on date 9, and the phones 13, which is the
// 12-byte form plus "]".
TEST(DrawStatistics, ControlBytesInAValueShowAsBlanks) {
  struct Case {
    const char* name;
    std::function<void(Caller&, std::string_view)> set;
    int x, y;
    std::string shown;
  };
  const Case cases[] = {
      {"system name", [](Caller& c, auto v) { set_text(c.drop.systemname, v); }, 24, 2,
       hostile_shown},
      {"speed", [](Caller& c, auto v) { set_text(c.drop.curspeed, v); }, 18, 20, hostile_shown},
      {"name", [](Caller& c, auto v) { set_text(c.user.name, v); }, 18, 6, hostile_shown + " #7"},
      {"last on", [](Caller& c, auto v) { set_text(c.user.laston, v); }, 41, 10,
       hostile_12_shown.substr(0, 9)},
      {"street", [](Caller& c, auto v) { set_text(c.user.street, v); }, 18, 13, hostile_shown},
      {"city", [](Caller& c, auto v) { set_text(c.user.city, v); }, 18, 14,
       hostile_shown + ", ON K1A 0B1"},
      {"state", [](Caller& c, auto v) { set_text(c.user.state, v); }, 18, 14,
       "Lakeside, A [ K1A 0B1"},
      {"postal code", [](Caller& c, auto v) { set_text(c.user.zipcode, v); }, 18, 14,
       "Lakeside, ON " + hostile_12_shown.substr(0, 11)},
      {"voice phone", [](Caller& c, auto v) { set_text(c.user.phone, v); }, 18, 15,
       hostile_12_shown + "]"},
      {"data phone", [](Caller& c, auto v) { set_text(c.user.dataphone, v); }, 18, 16,
       hostile_12_shown + "]"},
  };
  for (const Case& c : cases) {
    Caller caller;
    c.set(caller, hostile_value);
    FakePlatform fake = machine();
    EXPECT_EQ(text_at(screen_of(caller, fake), c.x, c.y), c.shown) << c.name;
  }
}

TEST(DrawStatistics, EmptyFieldsWriteNothingButTheSeparators) {
  Caller caller;
  set_text(caller.user.street, "");
  set_text(caller.user.city, "");
  set_text(caller.user.state, "");
  set_text(caller.user.zipcode, "");
  FakePlatform fake = machine();
  std::string screen = screen_of(caller, fake);
  // The street's move is followed at once by the city's, and the city row keeps its comma and two
  // blanks: one from ", " and one before the postal code.
  EXPECT_NE(screen.find("\x1B[13;18H\x1B[14;18H,  \x1B[15;18H"), std::string::npos);
}

// --- The key wait ---

// --- From DOOR.SYS ---

struct DoorSysCaller {
  DoorSysValues values;
  // Kept apart from the values because the screen takes the board's name as an argument of its
  // own.
  std::string board = "Midnight Harbor BBS";

  DoorSysCaller() {
    set_text(values.speed, "38400");
    set_text(values.user_name, "Jane Harbor");
    set_text(values.alias, "JANE");
    set_text(values.location, "Lakeside, ON");
    set_text(values.home_phone, "613-555-0100");
    set_text(values.data_phone, "613-555-0199");
    set_text(values.last_on, "04/05/95");
    values.security = 90;
    values.logons = 120;
    values.record = 7;
    values.uploads = 25;
    values.downloads = 40;
    values.has_messages = true;
    values.messages = 13;
  }
  // Uses a new machine and key filter for every call, so a screen depends on the values and board
  // name alone. The queued key lets the draw succeed, which is checked here for every user of the
  // fixture.
  std::string screen() {
    FakePlatform fake = machine();
    CallerKeys keys;
    EXPECT_TRUE(draw_statistics(fake, values, board, 0, keys));
    return fake.output;
  }
};

// clang-format off
constexpr std::string_view door_sys_system_row =
    "\x1B[2;24H" "\x1B[1;33;44m" "Midnight Harbor BBS"
    "\x1B[2;65H" "03:04.09 pm";
// The alias is shown in preference to the user name when both are set.
constexpr std::string_view door_sys_caller_row =
    "\x1B[6;18H" "\x1B[1;33;46m" "\x1B[6;18H" "JANE #7";
// No mail waiting (18, 9), calls today (41, 9) or street (18, 13); 25 / 40
// is exactly 0.625, which rounds to even.
constexpr std::string_view door_sys_statistics =
    "\x1B[8;18H" "90"     "\x1B[10;18H" "0.62"
    "\x1B[8;41H" "120"    "\x1B[10;41H" "04/05/95"
    "\x1B[8;70H" "13"     "\x1B[9;70H" "25"  "\x1B[10;70H" "40";
constexpr std::string_view door_sys_address =
    "\x1B[14;18H" "Lakeside, ON"
    "\x1B[15;18H" "613-555-0100"
    "\x1B[16;18H" "613-555-0199";
constexpr std::string_view door_sys_line_and_sysop =
    "\x1B[20;18H" "38400"
    "\x1B[20;49H" "Is Not Watching Over You";
// clang-format on
constexpr std::string_view key_already_waiting = "\x1B[22;34H";

// Comparing the entire output also proves that the cells without a value get no cursor move, and
// so leave the template beneath them untouched.
TEST(DisplayDoorSys, DrawsTheValuesDoorSysHoldsInTheSameCells) {
  EXPECT_EQ(DoorSysCaller().screen(),
            std::string(door_sys_system_row) + std::string(door_sys_caller_row) +
                std::string(door_sys_statistics) + std::string(door_sys_address) +
                std::string(door_sys_line_and_sysop) + std::string(key_already_waiting) +
                std::string(colour_reset));
}

// Counts are held to 999999 when shown, but the ratio is worked out before that: 3000000 / 2000000
// gives 1.50, where two held counts would give 1.00. The board's name starts at column 24 and the
// clock at 65, which leaves 41 cells, so "OVER" is cut. The phone's area likewise cuts the 19-byte
// value to 12.
TEST(DisplayDoorSys, ValuesAtTheirEdges) {
  struct Case {
    const char* name;
    std::function<void(DoorSysCaller&)> change;
    int x, y;
    std::string shown;
  };
  const Case cases[] = {
      {"999999 shows as itself", [](DoorSysCaller& c) { c.values.security = 999999; }, 18, 8,
       "999999"},
      {"above 999999 shows as 999999", [](DoorSysCaller& c) { c.values.logons = 1000000; }, 41, 8,
       "999999"},
      {"the largest count", [](DoorSysCaller& c) { c.values.uploads = 4294967295u; }, 70, 9,
       "999999"},
      {"the record number too", [](DoorSysCaller& c) { c.values.record = 12345678; }, 18, 6,
       "JANE #999999"},
      {"the ratio from the true counts",
       [](DoorSysCaller& c) { c.values.uploads = 3000000, c.values.downloads = 2000000; }, 18, 10,
       "1.50"},
      {"no downloads", [](DoorSysCaller& c) { c.values.downloads = 0; }, 18, 10, "100.00"},
      {"a blank alias gives the name", [](DoorSysCaller& c) { set_text(c.values.alias, " "); }, 18,
       6, "Jane Harbor #7"},
      {"a '%' in the board's name", [](DoorSysCaller& c) { c.board = "100% Free %d BBS"; }, 24, 2,
       "100% Free %d BBS"},
      {"the board's name cut at the clock",
       [](DoorSysCaller& c) { c.board = std::string(41, 'n') + "OVER"; }, 24, 2,
       std::string(41, 'n')},
      {"no board's name", [](DoorSysCaller& c) { c.board = ""; }, 24, 2, ""},
      {"control bytes in the board's name", [](DoorSysCaller& c) { c.board = hostile_value; }, 24,
       2, hostile_shown},
      {"control bytes in the alias",
       [](DoorSysCaller& c) { set_text(c.values.alias, hostile_value); }, 18, 6,
       hostile_shown + " #7"},
      {"control bytes in the name",
       [](DoorSysCaller& c) {
         set_text(c.values.alias, ""), set_text(c.values.user_name, hostile_value);
       },
       18, 6, hostile_shown + " #7"},
      {"control bytes in the city",
       [](DoorSysCaller& c) { set_text(c.values.location, hostile_value); }, 18, 14, hostile_shown},
      {"control bytes in a phone",
       [](DoorSysCaller& c) { set_text(c.values.home_phone, hostile_value); }, 18, 15,
       hostile_12_shown},
      {"control bytes in the speed",
       [](DoorSysCaller& c) { set_text(c.values.speed, hostile_value); }, 18, 20, hostile_shown},
  };
  for (const Case& c : cases) {
    DoorSysCaller caller;
    c.change(caller);
    EXPECT_EQ(text_at(caller.screen(), c.x, c.y), c.shown) << c.name;
  }
}

TEST(DisplayDoorSys, WithoutMessagesLineMailSentIsNotWritten) {
  DoorSysCaller caller;
  // The count stays at 13, so the flag alone must keep it off the screen. The check on row 9 shows
  // that drawing went on after the skipped value.
  caller.values.has_messages = false;
  std::string screen = caller.screen();
  EXPECT_EQ(text_at(screen, 70, 8), "<never moved there>");
  EXPECT_EQ(text_at(screen, 70, 9), "25");
}

TEST(KeyWait, AKeyAlreadyWaitingIsTakenBeforeAnyPrompt) {
  Caller caller;
  FakePlatform fake = machine(0);
  EXPECT_TRUE(draw_statistics(fake, caller.drop, caller.user, 0, caller.keys));
  std::string after_values(to_the_prompt);
  after_values += colour_reset;
  // Straight from the sysop text to the prompt's cell and the reset: the key test comes before the
  // first prompt, so neither prompt nor spinner is written.
  EXPECT_TRUE(fake.output.ends_with(std::string(line_and_sysop) + after_values));
  EXPECT_EQ(fake.calls_of(Call::Kind::read_key).size(), 1u);
  EXPECT_TRUE(fake.calls_of(Call::Kind::delay_ms).empty());
}

TEST(KeyWait, SpinsUntilTheKeyArrivesAndReadsOnlyOneCharacter) {
  Caller caller;
  FakePlatform fake;
  // One pass takes 1296 ms. The key comes at 1297, just after the test that follows the first
  // pass, so a second pass runs in full and the clock ends at 2592.
  fake.queue_keys(std::string("\0;", 2), 1296 + 1);  // a function key, just after the first pass
  EXPECT_TRUE(draw_statistics(fake, caller.drop, caller.user, 0, caller.keys));

  std::string cycle = std::string(white_prompt) + std::string(back_to_prompt_start) +
                      spinner_pass() + std::string(back_to_prompt_start);
  EXPECT_TRUE(fake.output.ends_with(std::string(to_the_prompt) + cycle + cycle +
                                    std::string(colour_reset)));
  EXPECT_EQ(fake.clock_ms, 2 * 1296u);
  EXPECT_EQ(fake.calls_of(Call::Kind::read_key).size(), 1u);
  EXPECT_EQ(fake.keys.size(), 1u);  // its second character is left unread
}

TEST(KeyWait, EndsWithoutTheResetWhenTheCallerIsGone) {
  Caller caller;
  FakePlatform no_input;  // nothing queued: the input has ended
  EXPECT_FALSE(draw_statistics(no_input, caller.drop, caller.user, 0, caller.keys));
  // The cursor is already at the prompt when the first key test finds the caller gone, and nothing
  // is written after that.
  EXPECT_TRUE(no_input.output.ends_with(to_the_prompt));

  // The key is a minute away, so the failing write is what ends the wait.
  FakePlatform hung_up = machine(60000);
  hung_up.writes_fail_after = 600;  // the line drops during the first pass
  EXPECT_FALSE(draw_statistics(hung_up, caller.drop, caller.user, 0, caller.keys));
  // The one test came before the pass; once a write has failed, the loop returns without testing
  // again.
  EXPECT_EQ(hung_up.calls_of(Call::Kind::test_key).size(), 1u);
  EXPECT_EQ(hung_up.output.find(colour_reset), std::string::npos);
}

// --- The ratio ---

double ratio_of(std::uint32_t uk, std::uint32_t dk) {
  userrec user{};
  set32(user.uk, uk);
  set32(user.dk, dk);
  return transfer_ratio(user);
}

TEST(TransferRatio, DividesAndCaps) {
  // No downloads gives 99.999 even when nothing was uploaded, so zero is never divided by zero.
  EXPECT_EQ(ratio_of(0, 0), 99.999);
  EXPECT_EQ(ratio_of(0xFFFFFFFF, 0), 99.999);
  EXPECT_EQ(ratio_of(0, 1), 0.0);
  EXPECT_EQ(ratio_of(3, 2), 1.5);
  EXPECT_EQ(ratio_of(99998, 1000), 99998.0 / 1000.0);  // exactly the cap: kept
  // 99.999 by division lies above the cap and comes back as 99.998, which keeps 99.999 for the
  // case without downloads.
  EXPECT_EQ(ratio_of(99999, 1000), 99.998);
  EXPECT_EQ(ratio_of(0xFFFFFFFF, 1), 99.998);
  EXPECT_EQ(ratio_of(0xFFFFFFFF, 0xFFFFFFFE), 4294967295.0 / 4294967294.0);
}

std::string printf_ratio(double value) {
  // The largest double has 309 digits before the point, so with sign, point, two decimals and
  // terminator it still fits.
  char text[512];
  std::snprintf(text, sizeof text, "%-2.2f", value);
  return text;
}

// 0.125, 0.375, 0.625 and 0.875 are exact in binary and therefore true ties: 12.5 hundredths go to
// 12, 37.5 to 38. 1.005 is stored slightly below its decimal value and goes down, while 0.005 is
// stored slightly above and goes up. 99.998 carries into the whole part, and negative zero keeps
// its sign.
TEST(FormatRatio, RoundsExactTiesToEven) {
  struct Case {
    double value;
    std::string_view text;
  } cases[] = {
      {0.125, "0.12"},    {0.375, "0.38"},    {0.625, "0.62"},      {0.875, "0.88"},
      {1.005, "1.00"},    {1.015, "1.01"},    {0.0, "0.00"},        {-0.0, "-0.00"},
      {99.998, "100.00"}, {99.999, "100.00"}, {99.994999, "99.99"}, {0.004999, "0.00"},
      {0.005, "0.01"},    {1e-300, "0.00"},   {5e-324, "0.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_ratio(c.value).view(), c.text) << c.value;
    // Holds the table itself against the C library, so a wrong expectation here cannot pass
    // unnoticed.
    EXPECT_EQ(printf_ratio(c.value), c.text) << c.value;
  }
}

TEST(FormatRatio, MatchesPrintfForEveryRatio) {
  std::size_t checked = 0;
  auto check = [&](std::uint32_t uk, std::uint32_t dk) {
    double ratio = ratio_of(uk, dk);
    std::string expected = printf_ratio(ratio);
    // A failed assertion leaves just the lambda: the loops go on, and the pair is not counted.
    ASSERT_EQ(format_ratio(ratio).view(), expected) << uk << " / " << dk;
    ++checked;
  };
  for (std::uint32_t uk = 0; uk <= 300; ++uk)
    for (std::uint32_t dk = 0; dk <= 300; ++dk) check(uk, dk);

  // A fixed seed repeats the same pairs on every run, so a failure can be reproduced.
  std::mt19937 random(20240607);
  for (int i = 0; i < 200000; ++i) check(random(), random());
  for (int i = 0; i < 100000; ++i) {  // ratios near 1
    std::uint32_t dk = random();
    // The offset runs from -1000 to 999. Unsigned wrap-around near the ends of the range is
    // harmless, since any pair is a valid input.
    check(dk + random() % 2000 - 1000, dk);
  }
  // The loops make 301 * 301 + 200000 + 100000 = 390601 checks.
  EXPECT_GT(checked, 390000u);
}

TEST(FormatRatio, MatchesPrintfForAnyDoubleBelow2To64) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 200000; ++i) {
    // Random bit patterns with exponents from subnormal up to 2^63.
    std::uint64_t bits = random() & ~(std::uint64_t{0x7FF} << 52);
    // The exponent field was cleared above and now gets 0 to 1086. Zero makes subnormals, and 1086
    // - 1023 = 63 keeps the value below 2^64, the limit of `format_ratio`. Sign and mantissa stay
    // random, so negative values are covered too.
    bits |= (random() % (1023 + 64)) << 52;
    double value = std::bit_cast<double>(bits);
    ASSERT_EQ(format_ratio(value).view(), printf_ratio(value)) << value;
  }
  // The exponent field of these is all ones, which the loop above does not produce. Comparing
  // texts also works for NaN, which does not equal itself as a number.
  for (double special :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(format_ratio(special).view(), printf_ratio(special));
}

}  // namespace
}  // namespace korvane
