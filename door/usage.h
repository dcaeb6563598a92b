// The usage screen, shown when the door is started without a drop file.
#pragma once

#include "platform/platform.h"

namespace korvane {

// Writes the usage screen and its mock alarm, with its pauses.
void show_usage(Platform& platform);

}  // namespace korvane
