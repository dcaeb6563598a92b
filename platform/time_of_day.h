// The time of day as a PC timer reading, for hosts that have no PC timer:
// shared by the Linux and Windows hosts.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace korvane {

// The timer reading that stands for a local time of day, `seconds` since
// midnight (0 to 86399) and `nanoseconds` into that second. The count is kept
// a little inside the second, so that the clock's arithmetic gives back
// exactly `seconds`.
TimerReading timer_reading_at(std::uint32_t seconds, std::uint32_t nanoseconds);

}  // namespace korvane
