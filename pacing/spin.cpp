#include "pacing/spin.h"

namespace korvane {

bool spin(Platform&, std::int16_t, std::string_view) { return true; }

}  // namespace korvane
