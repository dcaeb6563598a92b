#include "screen/stats.h"

namespace korvane {

double dlr(const userrec&) { return 0; }
RatioText format_ratio(double) { return {}; }
std::int16_t sys1(Platform&) { return 0; }
std::int16_t sys2(Platform& platform) { return sys1(platform); }
bool display_stuff(Platform&, const DropValues&, const userrec&, std::int16_t) { return true; }

}  // namespace korvane
