// For the hosts' clock tests: a time of day as the door's clock should show
// it, worked out with printf, and as it does show it for a timer reading.
#pragma once

#include <cstdio>
#include <string>

#include "clock/clock.h"
#include "platform/platform.h"

namespace korvane {

inline std::string shown_as(long second_of_day) {
  int hour = static_cast<int>(second_of_day / 3600);
  const char* half = hour >= 12 ? "pm" : "am";
  if (hour > 12) hour -= 12;
  if (hour == 0) hour = 12;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d.%02d %s", hour,
                static_cast<int>(second_of_day / 60 % 60), static_cast<int>(second_of_day % 60),
                half);
  return text;
}

inline std::string door_clock(const TimerReading& reading) {
  return std::string(clock_text(seconds_since_midnight(reading)).view());
}

}  // namespace korvane
