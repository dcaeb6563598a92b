// The statistics screen: the caller's values over the template, then the
// spinning key prompt.
#pragma once

#include <cstdint>
#include <string_view>

#include "bbs/dropfile.h"
#include "bbs/userrec.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "text/text.h"

namespace korvane {

// The upload/download ratio: 99.999 without downloads, else uk / dk capped
// at 99.998.
double transfer_ratio(const userrec& thisuser);

// The ratio as "%-2.2f" writes it: correctly rounded to two decimals. Room
// for any double below 2^64: a sign, 20 digits and the hundredths.
using RatioText = Text<24>;
RatioText format_ratio(double ratio);

// 1 while Scroll Lock is on at the sysop's keyboard, else 0.
std::int16_t sysop_watching(Platform& platform);

// Draws every value at its position, spins the prompt until a key is
// waiting, consumes it and resets the colours. False when the caller left.
bool draw_statistics(Platform& platform, const DropValues& values, const userrec& thisuser,
                     std::int16_t multitasker, CallerKeys& keys);

}  // namespace korvane
