#include <fcntl.h>
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock_shown.h"
#include "host.h"
#include "test_support.h"

namespace korvane {
namespace {

using testing::NullLine;
using testing::TempDir;

TEST(HostClock, ReadsTheLocalTimeThatTzSets) {
  std::optional<std::string> saved_tz;
  if (const char* tz = std::getenv("TZ")) saved_tz = tz;
  // Two zones: UTC, and one 5 h 30 min ahead of it.
  NullLine line;
  for (auto [zone, offset] : {std::pair{"UTC0", 0}, std::pair{"<+0530>-5:30", 19800}}) {
    setenv("TZ", zone, 1);
    // The host's clock, not time(), which may trail it by a kernel tick.
    auto now = [] {
      timespec at{};
      clock_gettime(CLOCK_REALTIME, &at);
      return at.tv_sec;
    };
    time_t before = now();
    std::string shown = door_clock(Host(HostOptions{line.fd, line.fd}).read_timer());
    time_t after = now();
    auto local = [&](time_t t) { return shown_as((t + offset) % 86400); };
    EXPECT_TRUE(shown == local(before) || shown == local(after)) << zone << ": " << shown;
  }
  if (saved_tz)
    setenv("TZ", saved_tz->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

struct Led {
  const char* name;
  const char* brightness;
};

struct ScrollLockCase {
  const char* what;
  std::vector<Led> leds;
  std::uint8_t status;
};

TEST(HostKeyboard, ScrollLockComesFromTheLedDevices) {
  const ScrollLockCase cases[] = {
      {"lit", {{"input3::scrolllock", "1\n"}}, 0x10},
      {"lit at full brightness", {{"input3::scrolllock", "255\n"}}, 0x10},
      {"dark", {{"input3::scrolllock", "0\n"}}, 0},
      {"only other LEDs lit", {{"input3::capslock", "1\n"}, {"input3::numlock", "1\n"}}, 0},
      {"the second keyboard's lit",
       {{"input3::scrolllock", "0\n"}, {"input9::scrolllock", "1\n"}},
       0x10},
      {"an empty brightness file", {{"input3::scrolllock", ""}}, 0},
      {"no LED devices", {}, 0},
  };
  NullLine line;
  for (const ScrollLockCase& c : cases) {
    TempDir root;
    for (const Led& led : c.leds)
      root.write(std::string("sys/class/leds/") + led.name + "/brightness", led.brightness);
    Host host(HostOptions{line.fd, line.fd, root.path().string()});
    EXPECT_EQ(host.keyboard_status(), c.status) << c.what;
  }
}

TEST(HostKeyboard, AConsoleThatIsNoTerminalReadsAsOff) {
  TempDir root;
  root.write("dev/console", "");
  root.write("dev/tty0", "");
  NullLine line;
  Host host(HostOptions{line.fd, line.fd, root.path().string()});
  EXPECT_EQ(host.keyboard_status(), 0);
}

}  // namespace
}  // namespace korvane
