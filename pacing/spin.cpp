#include "pacing/spin.h"

#include "ansi/output.h"
#include "pacing/multitask.h"

namespace korvane {

bool spin(Platform& platform, std::int16_t multitasker, std::string_view text) {
  constexpr std::uint16_t step_ms = 18;  // ms between the steps of the animation
  constexpr char frames[] = {'/', '-', '\\', '|'};

  if (!put(platform, "\x1B[1;34;40m")) return false;  // ESC[1;34;40m: bright blue on black
  for (char character : text) {
    if (character == '\0') break;
    giveup_timeslice(platform, multitasker);  // a set detection cannot give releases nothing
    for (char frame : frames) {
      platform.delay_ms(step_ms);
      if (!put(platform, std::string_view(&frame, 1))) return false;
      if (!cursor_left(platform, 1)) return false;  // back onto the same cell for the next frame
    }
    platform.delay_ms(step_ms);
    if (!put(platform, std::string_view(&character, 1))) return false;
    platform.delay_ms(step_ms);
  }
  return true;
}

}  // namespace korvane
