#include "screen/row_clip.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "screen/cursor_track.h"

namespace korvane {
namespace {

// The template's bytes through the tracker: the place after the last byte,
// and what that byte did.
struct Tracked {
  ScreenPlace place;
  CursorEffect effect;
  bool wrap_pending;
};

Tracked track(const std::string& bytes) {
  CursorTrack track;
  CursorEffect effect = CursorEffect::passive;
  for (char c : bytes) effect = track.take(static_cast<std::uint8_t>(c));
  return {track.place(), effect, track.wrap_pending()};
}

std::string repeated(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

TEST(CursorTrack, FollowsMovesLineEndsAndTheWrap) {
  using E = CursorEffect;
  struct Case {
    std::string bytes;
    ScreenPlace place;
    E effect;
    bool wrap_pending = false;
  } cases[] = {
      {"\x1B[12;40H", {12, 40}, E::place},
      {"\x1B[H", {1, 1}, E::place},
      {"\x1B[;5f", {1, 5}, E::place},
      {"\x1B[0;0H", {1, 1}, E::place},
      {"\x1B[99;120H", {25, 80}, E::place},  // held at the screen's edges
      {"\x1B[10;10H\x1B[3A", {7, 10}, E::move},
      {"\x1B[10;10H\x1B[40B", {25, 10}, E::move},
      {"\x1B[10;10H\x1B[C", {10, 11}, E::move},
      {"\x1B[10;10H\x1B[20D", {10, 1}, E::move},
      {"\x1B[10;10H\x1B[2E", {12, 1}, E::move},
      {"\x1B[10;10H\x1B[2F", {8, 1}, E::move},
      {"\x1B[10;10H\x1B[33G", {10, 33}, E::move},
      {"\x1B[10;10H\x1B[4d", {4, 10}, E::move},
      {"\x1B[10;10H\x1B[2e", {12, 10}, E::move},
      {"ab\r", {1, 1}, E::move},
      {"ab\ncd", {2, 3}, E::draw},         // LF goes out as CR LF
      {"\x1B[25;5H\n", {25, 1}, E::move},  // the screen scrolls under the cursor
      {"\x1B[10;10H\b", {10, 9}, E::move},
      {"\x1B[10;1H\b", {10, 1}, E::move},
      {"\t", {1, 9}, E::move},
      {"\x1B[1;9H\t", {1, 17}, E::move},
      {"\x1B[1;75H\t", {1, 80}, E::move},
      {"\x1B[1;20H\x1B[2Z", {1, 9}, E::move},
      {"\x1B[1;2H\x1B[3I", {1, 25}, E::move},
      {repeated('x', 80), {1, 80}, E::draw, true},  // VT100: the next character wraps
      {repeated('x', 81), {2, 2}, E::draw},
      {repeated('x', 80) + "\r", {1, 1}, E::move},
      {"\x1B[?7l" + repeated('x', 85), {1, 80}, E::draw},  // no wrap: column 80 again
      {"\x1B[25;1H" + repeated('x', 81), {25, 2}, E::draw},
      {"\x1B[5;6H\x1B[s\x1B[20;1H\x1B[u", {5, 6}, E::restore},
      {"\x1B[5;6H\x1B"
       "7\x1B[9;9H\x1B[s\x1B[1;1H\x1B"
       "8",
       {5, 6},
       E::restore},
      {"\x1B[10;10H\x1B"
       "D",
       {11, 10},
       E::move},
      {"\x1B[10;10H\x1B"
       "E",
       {11, 1},
       E::move},
      {"\x1B[10;10H\x1B"
       "M",
       {9, 10},
       E::move},
      {"\x1B[10;10H\x1B[2J", {1, 1}, E::clear},  // as on BBS callers' terminals
      {"\x1B[10;10H\x1B"
       "c",
       {1, 1},
       E::clear},
      {"\x1B[10;10H\x1B[1;20r", {1, 1}, E::place},
      {"\x1B[10;10H\x1B[20;5r", {10, 10}, E::passive},  // no such margins
      {"\x1B[10;10H\x1B[K", {10, 10}, E::edit},
      {"\x1B[10;10H\x1B[0;1;33;44m", {10, 10}, E::passive},
      {"\x1B[10;10H\x1B[1:2H", {10, 10}, E::passive},  // malformed: not followed
      {"\x1B[10;10H\x1B[?5H", {10, 10}, E::passive},
      {"\x1B[10;10H\x1B[>1H", {10, 10}, E::passive},
      {"\x1B[10;10H\x1B(B", {10, 10}, E::passive},
      // An ESC cuts the title short and starts a sequence of its own.
      {"\x1B[10;10H\x1B]0;title\x1B[5;5H\a", {5, 5}, E::passive},
      {"\x1B]0;title\x1B\\x", {1, 2}, E::draw},
      {"\x1B[10;10H\x07\x0E", {10, 10}, E::passive},
  };
  for (const Case& c : cases) {
    Tracked t = track(c.bytes);
    EXPECT_EQ(t.place.row, c.place.row) << c.bytes;
    EXPECT_EQ(t.place.column, c.place.column) << c.bytes;
    EXPECT_EQ(t.effect, c.effect) << c.bytes;
    EXPECT_EQ(t.wrap_pending, c.wrap_pending) << c.bytes;
  }
}

// What a screen of `rows` rows is sent for `bytes`.
std::string clipped(std::int16_t rows, const std::string& bytes) {
  RowClip clip(rows);
  std::string sent;
  std::uint8_t out[RowClip::most_sent];
  for (char c : bytes) {
    std::size_t n = clip.take(static_cast<std::uint8_t>(c), out);
    sent.append(reinterpret_cast<const char*>(out), n);
  }
  std::size_t n = clip.finish(out);
  return sent.append(reinterpret_cast<const char*>(out), n);
}

TEST(RowClip, LeavesOutWhatLandsPastTheLastRow) {
  constexpr char to_row_24[] = "\x1B[24;1H";
  constexpr char to_row_25[] = "\x1B[25;1H";
  const std::string full_row = repeated('a', 79) + "b";
  struct Case {
    std::int16_t rows;
    std::string bytes;
    std::string sent;
  } cases[] = {
      // Rows placed by moves: row 25's move and art are left out, its colours sent.
      {24, std::string(to_row_24) + "foot" + to_row_25 + "\x1B[0;34m\xDF\xDF\x1B[0m",
       std::string(to_row_24) + "foot\x1B[0;34m\x1B[0m"},
      // Rows joined by CR LF: the line end on the last row would scroll.
      {2, "one\r\ntwo\r\nthree\r\n", "one\r\ntwo\r"},
      // The last row ends in a line feed.
      {24, std::string(to_row_24) + "last\n", std::string(to_row_24) + "last"},
      // The last row's last cell: a terminal that wraps at once would scroll.
      {24, to_row_24 + full_row, to_row_24 + repeated('a', 79)},
      {24, "\x1B[23;1H" + full_row + "x", "\x1B[23;1H" + full_row + "x"},
      {24, "\x1B[24;80H\x1B[0mb\x1B[24;1Hc", "\x1B[24;80H\x1B[0m\x1B[24;1Hc"},
      // Back on the screen by a relative move: the caller's cursor is put there.
      {24, std::string(to_row_24) + "\nx\x1B[Ay", std::string(to_row_24) + "\x1B[24;2Hy"},
      {24, std::string(to_row_24) + "\n\x1B[A\x1B[K", std::string(to_row_24) + "\x1B[24;1H\x1B[K"},
      {24, std::string(to_row_25) + "\x1B[K\x1B[2J", "\x1B[2J"},  // the erase there, not the clear
      {24, "\x1B[99;1Hx", ""},
      {24, "\x1B[22;1H\x1B[5Bx\x1B[1Ay", "\x1B[22;1H\x1B[24;2Hy"},
      // A place saved below the last row: the restore is sent for its colours.
      {24,
       std::string(to_row_25) + "\x1B"
                                "7\x1B[1;1Ha\x1B"
                                "8b",
       "\x1B"
       "7\x1B[1;1Ha\x1B"
       "8"},
      {24, "\x1B[3;3H\x1B[s\x1B[25;1Hz\x1B[uq", "\x1B[3;3H\x1B[s\x1B[uq"},
      // A restore that cuts a title short goes out with it; the place saved
      // out of step is put right before the next character.
      {24,
       "\x1B[24;5H\n\x1B[A\x1B"
       "7\x1B[1;1Ha\x1B]0;t\x1B"
       "8b",
       "\x1B[24;5H\x1B"
       "7\x1B[1;1Ha\x1B]0;t\x1B"
       "8\x1B[24;1Hb"},
      // Strings move nothing and go out whole, wherever the cursor stands.
      {24, std::string(to_row_25) + "\x1B]0;Board\a", "\x1B]0;Board\a"},
      // A sequence longer than the clip holds goes out as it comes.
      {24, "\x1B[" + repeated('1', 70) + "m", "\x1B[" + repeated('1', 70) + "m"},
      // The template ends inside a sequence: sent as it stands.
      {24, std::string(to_row_24) + "\x1B[0;3", std::string(to_row_24) + "\x1B[0;3"},
      {1, "top\r\nsecond", "top\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(clipped(c.rows, c.bytes), c.sent) << c.bytes;
}

TEST(RowClip, SendsEveryByteOnTwentyFiveRows) {
  const std::string bytes = "\x1B[1;1Htop\r\n\x1B[25;1H" + repeated('\xDF', 80) +
                            "\n\x1B[99;99Hx\x1B"
                            "7\x1B[A\x1B"
                            "8\x1B]2;t\a\x1B[0";
  EXPECT_EQ(clipped(25, bytes), bytes);
}

// Each character drawn, where it lands, as the tracker follows the bytes.
struct Drawn {
  ScreenPlace at;
  std::uint8_t character;
  bool operator==(const Drawn&) const = default;
};

std::vector<Drawn> drawn(const std::string& bytes) {
  CursorTrack track;
  std::vector<Drawn> characters;
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (track.take(byte) == CursorEffect::draw) characters.push_back({track.drawn_at(), byte});
  }
  return characters;
}

// A template of moves, line ends, saves, erases, colours and text, at random.
std::string random_template(std::mt19937& random) {
  const auto number = [&](int most) { return std::to_string(random() % most + 1); };
  std::string bytes;
  for (int i = 0; i < 60; ++i) {
    switch (random() % 12) {
      case 0:
        bytes += "\x1B[" + number(27) + ";" + number(82) + "H";
        break;
      case 1:
        bytes += "\x1B[" + number(6) + "ABCDEFG"[random() % 7];
        break;
      case 2:
        bytes += "\r\n";
        break;
      case 3:
        bytes += "\n";
        break;
      case 4:
        bytes += random() % 2 ? "\x1B"
                                "7"
                              : "\x1B"
                                "8";
        break;
      case 5:
        bytes += random() % 2 ? "\x1B[s" : "\x1B[u";
        break;
      case 6:
        bytes += random() % 2 ? "\x1B[K" : "\x1B[0;1;3" + number(7) + "m";
        break;
      case 7:
        bytes += "\t\b\r"[random() % 3];
        break;
      case 8:
        bytes += random() % 2 ? "\x1B"
                                "D"
                              : "\x1B"
                                "M";
        break;
      default:
        bytes += std::string(random() % 90, static_cast<char>('A' + random() % 26));
    }
  }
  return bytes;
}

// Whatever the template does, every character the caller's screen is sent
// stands where the template puts it, and it is every character the template
// puts on the screen's rows (short of the last row's last cell).
TEST(RowClip, EveryCharacterSentStandsWhereTheTemplatePutsIt) {
  std::mt19937 random(28);
  for (int run = 0; run < 400; ++run) {
    const auto rows = static_cast<std::int16_t>(run % 24 + 1);
    const std::string bytes = random_template(random);
    std::vector<Drawn> expected;
    for (const Drawn& d : drawn(bytes))
      if (d.at.row < rows || (d.at.row == rows && d.at.column < template_columns))
        expected.push_back(d);
    const std::vector<Drawn> sent = drawn(clipped(rows, bytes));
    ASSERT_EQ(sent.size(), expected.size()) << rows << " rows: " << bytes;
    for (std::size_t i = 0; i < sent.size(); ++i)
      ASSERT_EQ(sent[i], expected[i]) << rows << " rows, character " << i << ": " << bytes;
  }
}

}  // namespace
}  // namespace korvane
