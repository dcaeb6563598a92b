#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "clock/clock_shown.h"
#include "host.h"

namespace korvane {
namespace {

long local_second_of_day() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wHour * 3600L + now.wMinute * 60L + now.wSecond;
}

TEST(HostClock, ReadsTheLocalTimeOfDay) {
  Host host(HostOptions{});
  long before = local_second_of_day();
  std::string shown = door_clock(host.read_timer());
  long after = local_second_of_day();
  EXPECT_TRUE(shown == shown_as(before) || shown == shown_as(after)) << shown;
}

// The keyboard state is the thread's own, so that a test can set it.
TEST(HostKeyboard, ScrollLockComesFromItsToggleState) {
  Host host(HostOptions{});
  BYTE keys[256];
  ASSERT_TRUE(GetKeyboardState(keys));
  const BYTE found = keys[VK_SCROLL];
  struct Case {
    BYTE state;  // bit 0 toggled, bit 7 held down
    std::uint8_t status;
  };
  for (Case c : {Case{0x01, 0x10}, Case{0x81, 0x10}, Case{0x80, 0}, Case{0x00, 0}}) {
    keys[VK_SCROLL] = c.state;
    ASSERT_TRUE(SetKeyboardState(keys));
    EXPECT_EQ(host.keyboard_status(), c.status) << int{c.state};
  }
  keys[VK_SCROLL] = found;
  SetKeyboardState(keys);
}

}  // namespace
}  // namespace korvane
