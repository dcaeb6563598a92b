#include "door/usage.h"

namespace korvane {

void help(Platform&) {}

}  // namespace korvane
