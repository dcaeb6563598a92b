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

}  // namespace
}  // namespace korvane
