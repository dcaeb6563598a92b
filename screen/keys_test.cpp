#include "screen/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

using namespace std::string_literals;

// Every key the filter hands on, read until the caller is gone.
std::string keys_taken(const std::string& line) {
  FakePlatform fake;
  fake.queue_keys(line);
  CallerKeys keys;
  std::string taken;
  for (Key key = read_caller_key(fake, keys); !key.gone; key = read_caller_key(fake, keys))
    taken += static_cast<char>(key.byte);
  return taken;
}

TEST(CallerKeys, TheSecondByteOfATelnetEnterIsDropped) {
  struct Case {
    std::string line, taken;
  };
  const std::vector<Case> cases = {
      {"\r\nx"s, "\rx"s},             // CR LF
      {"\r\0x"s, "\rx"s},             // CR NUL
      {"\r\r\n"s, "\r\r"s},           // two Enters from a client that sends a bare CR first
      {"\n\0x"s, "\n\0x"s},           // LF and NUL are keys when no CR came before them
      {"\rx\n"s, "\rx\n"s},           // only the byte directly after the CR is looked at
      {"\r\n\n\0"s, "\r\n\0"s},       // and only one byte, whatever follows
      {"\0;\r"s, "\0;\r"s},           // an extended key stays two keys
      {"\xD\x8D\x0A"s, "\r\x8D\n"s},  // a high byte after a CR is a key
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys_taken(c.line), c.taken) << testing::PrintToString(c.line);
}

TEST(CallerKeys, TheSecondByteIsDroppedAlsoWhenItArrivesLater) {
  FakePlatform fake;
  fake.queue_keys("\r");
  fake.queue_keys("\n", 50);
  fake.queue_keys("x", 100);
  CallerKeys keys;
  ASSERT_EQ(read_caller_key(fake, keys).byte, '\r');
  EXPECT_EQ(test_caller_key(fake, keys), KeyState::none);
  fake.clock_ms = 50;
  EXPECT_EQ(test_caller_key(fake, keys), KeyState::none);  // the LF came and was dropped
  EXPECT_EQ(fake.keys.size(), 1u);
  fake.clock_ms = 100;
  EXPECT_EQ(test_caller_key(fake, keys), KeyState::waiting);
  EXPECT_EQ(read_caller_key(fake, keys).byte, 'x');
}

TEST(CallerKeys, AKeyAfterACrIsHeldForTheReadThatFollowsTheTest) {
  FakePlatform fake;
  fake.queue_keys("\ry");
  CallerKeys keys;
  ASSERT_EQ(read_caller_key(fake, keys).byte, '\r');
  EXPECT_EQ(test_caller_key(fake, keys), KeyState::waiting);
  EXPECT_EQ(test_caller_key(fake, keys), KeyState::waiting);
  EXPECT_TRUE(fake.keys.empty());  // taken off the line to look at it
  Key key = read_caller_key(fake, keys);
  EXPECT_FALSE(key.gone);
  EXPECT_EQ(key.byte, 'y');
  EXPECT_EQ(test_caller_key(fake, keys), KeyState::gone);
}

TEST(CallerKeys, TheEndOfTheInputAfterACrIsTheCallerGone) {
  FakePlatform fake;
  fake.queue_keys("\r\n");
  CallerKeys keys;
  ASSERT_EQ(read_caller_key(fake, keys).byte, '\r');
  EXPECT_EQ(test_caller_key(fake, keys), KeyState::gone);
  EXPECT_TRUE(read_caller_key(fake, keys).gone);
}

// A machine whose timer runs with its clock, and a Y answer taken at 0 ms.
struct AfterYes {
  FakePlatform fake;
  CallerKeys keys;
  AfterYes() {
    fake.timer_runs = true;
    fake.timer = {0xFFF0, 0x0017, 0xFFFF};  // late in the day
    note_yes_answer(fake, keys);
  }
  // The key test every 18 ms, as between the spinner's steps, until a key
  // is waiting or `until_ms` has passed.
  KeyState look_until(std::uint64_t until_ms) {
    for (;; fake.clock_ms += 18) {
      look_for_answer_enter(fake, keys);
      KeyState state = test_caller_key(fake, keys);
      if (state != KeyState::none || fake.clock_ms >= until_ms) return state;
    }
  }
};

TEST(CallerKeys, TheEnterAfterAYesWithinASecondIsDropped) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t at_ms;
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"CR with the answer", "\r", 0, true},
      {"CR NUL 200 ms later", "\r\0"s, 200, true},
      {"CR LF 900 ms later", "\r\n", 900, true},
      {"CR 1100 ms later", "\r", 1100, false},
      {"x with the answer", "x", 0, false},
      {"LF alone", "\n", 100, true},
      // Enter typed ahead through a cooked pty, each CR an LF: CR LF as LF LF.
      {"LF LF with the answer", "\n\n", 0, true},
      {"LF NUL 300 ms later", "\n\0"s, 300, true},
      {"LF 1100 ms later", "\n", 1100, false},
      {"NUL with the answer", "\0"s, 0, false},
  };
  for (const Case& c : cases) {
    AfterYes after;
    after.fake.queue_keys(c.bytes, c.at_ms);
    after.fake.queue_keys("k", 3000);
    ASSERT_EQ(after.look_until(5000), KeyState::waiting) << c.what;
    const std::uint8_t key = read_caller_key(after.fake, after.keys).byte;
    EXPECT_EQ(key, c.dropped ? 'k' : static_cast<std::uint8_t>(c.bytes[0])) << c.what;
  }
}

TEST(CallerKeys, TheLineNotLookedAtSinceTheAnswerGivesTheCrToIt) {
  AfterYes after;
  after.fake.queue_keys("\r", 1500);  // came while the screen was drawn, 1.5 s long
  after.fake.queue_keys("k", 3000);
  after.fake.clock_ms = 1600;
  EXPECT_EQ(after.look_until(5000), KeyState::waiting);
  EXPECT_EQ(read_caller_key(after.fake, after.keys).byte, 'k');
}

TEST(CallerKeys, OnlyTheFirstEnterAfterAYesIsTheAnswers) {
  AfterYes after;
  after.fake.queue_keys("\r\n\r");
  ASSERT_EQ(after.look_until(100), KeyState::waiting);
  EXPECT_EQ(read_caller_key(after.fake, after.keys).byte, '\r');
}

TEST(CallerKeys, IdleAndGoneComeThroughTheFilter) {
  FakePlatform fake;
  fake.queue_keys("\r", 0);
  fake.queue_keys("x", 9000);
  fake.set_idle_limit(2);
  CallerKeys keys;
  ASSERT_EQ(read_caller_key(fake, keys).byte, '\r');
  EXPECT_EQ(test_caller_key(fake, keys), KeyState::none);
  fake.clock_ms = 2000;
  EXPECT_EQ(test_caller_key(fake, keys), KeyState::idle);
  Key key = read_caller_key(fake, keys);
  EXPECT_TRUE(key.idle);
  EXPECT_FALSE(key.gone);
}

}  // namespace
}  // namespace korvane
