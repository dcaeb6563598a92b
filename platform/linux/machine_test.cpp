#include <fcntl.h>
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host.h"
#include "test_support.h"

namespace korvane {
namespace {

using testing::TempDir;

struct TimeOfDay {
  int hour, minute, second;
  bool operator==(const TimeOfDay&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TimeOfDay& t) {
  return out << t.hour << ':' << t.minute << ':' << t.second;
}

// The door's clock arithmetic, step by step with its own constants.
TimeOfDay door_clock(const TimerReading& reading) {
  double x = reading.ticks_high;
  x *= 65536.0;
  x += reading.ticks_low;
  x *= 65536.0;
  x += static_cast<std::uint16_t>(0xFFFF - reading.latch);
  x *= 8.380955e-07;
  auto h = static_cast<std::int16_t>(x / 3600.0);
  x -= h * 3600.0;
  auto m = static_cast<std::int16_t>(x / 60.0);
  x -= m * 60.0;
  auto s = static_cast<std::int16_t>(x);
  return {h, m, s};
}

TEST(HostClock, EverySecondOfTheDayReadsBackAsItself) {
  // The first and last nanosecond, the first microsecond, the middle and the
  // last millisecond of each second.
  const std::uint32_t offsets[] = {0, 999, 500'000'000, 999'000'000, 999'999'999};
  for (std::uint32_t second = 0; second < 86400; ++second) {
    const TimeOfDay expected{static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                             static_cast<int>(second % 60)};
    for (std::uint32_t nanoseconds : offsets) {
      TimerReading reading = timer_reading_at(second, nanoseconds);
      ASSERT_EQ(door_clock(reading), expected) << second << " s + " << nanoseconds << " ns";
      // The BIOS count stays within one day's ticks.
      ASSERT_LT(reading.ticks_high * 65536u + reading.ticks_low, 1'573'040u) << second << " s";
    }
  }
}

TEST(HostClock, ReadsTheLocalTimeThatTzSets) {
  std::optional<std::string> saved_tz;
  if (const char* tz = std::getenv("TZ")) saved_tz = tz;
  // Two zones: UTC, and one 5 h 30 min ahead of it.
  for (auto [zone, offset] : {std::pair{"UTC0", 0}, std::pair{"<+0530>-5:30", 19800}}) {
    setenv("TZ", zone, 1);
    time_t before = time(nullptr);
    TimeOfDay shown = door_clock(Host(HostOptions{-1, -1}).read_timer());
    time_t after = time(nullptr);
    auto local = [&](time_t t) {
      long s = (t + offset) % 86400;
      return TimeOfDay{static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                       static_cast<int>(s % 60)};
    };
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
  for (const ScrollLockCase& c : cases) {
    TempDir root;
    for (const Led& led : c.leds)
      root.write(std::string("sys/class/leds/") + led.name + "/brightness", led.brightness);
    Host host(HostOptions{-1, -1, root.path().string()});
    EXPECT_EQ(host.keyboard_status(), c.status) << c.what;
  }
}

}  // namespace
}  // namespace korvane
