#include "pacing/multitask.h"

namespace korvane {

void get_dos_version(Platform&, std::int16_t&) {}
std::int16_t get_win_version(Platform&, std::int16_t&) { return 0; }
std::int16_t get_dv_version(Platform&, std::int16_t&) { return 0; }
void detect_multitask(Platform&, std::int16_t&) {}
void giveup_timeslice(Platform&, std::int16_t) {}

}  // namespace korvane
