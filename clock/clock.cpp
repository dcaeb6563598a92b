#include "clock/clock.h"

namespace korvane {

double seconds_since_midnight(const TimerReading&) { return 0; }
double timie(Platform& platform) { return seconds_since_midnight(platform.read_timer()); }
ClockText clock_text(double) { return {}; }
ClockText mytime(Platform& platform) { return clock_text(timie(platform)); }

}  // namespace korvane
