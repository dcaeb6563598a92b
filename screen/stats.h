// The statistics screen: the caller's values over the template, then the
// spinning key prompt.
#pragma once

#include <cstdint>
#include <string_view>

#include "bbs/dropfile.h"
#include "bbs/userrec.h"
#include "platform/platform.h"
#include "screen/keys.h"

namespace korvane {

// The upload/download ratio: 99.999 without downloads, else uk / dk capped
// at 99.998.
double dlr(const userrec& thisuser);

// The ratio as "%-2.2f" writes it: correctly rounded to two decimals.
struct RatioText {
  char text[24];
  std::uint8_t length;
  std::string_view view() const { return {text, length}; }
};
RatioText format_ratio(double ratio);

// 1 while Scroll Lock is on at the sysop's keyboard, else 0.
std::int16_t sys1(Platform& platform);
std::int16_t sys2(Platform& platform);

// Draws every value at its position, spins the prompt until a key is
// waiting, consumes it and resets the colours. False when the caller left.
bool display_stuff(Platform& platform, const DropValues& values, const userrec& thisuser,
                   std::int16_t multitasker, CallerKeys& keys);

}  // namespace korvane
