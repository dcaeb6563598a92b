// The time of day from the PC's timer: the BIOS tick count and the latched
// count of timer channel 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"

namespace korvane {

// Seconds since midnight that a timer reading stands for.
double seconds_since_midnight(const TimerReading& reading);
// Reads the timer once and returns the seconds since midnight.
double seconds_now(Platform& platform);

// 12-hour text such as "03:04.09 pm". Eleven characters for any time of day;
// room for the longest text a nonsense reading can give.
using ClockText = Text<23>;
ClockText clock_text(double seconds);
// Reads the timer and returns the current time of day as text.
ClockText time_of_day_text(Platform& platform);

}  // namespace korvane
