#include "pacing/spin.h"

#include "ansi/output.h"
#include "pacing/multitask.h"

namespace korvane {

namespace {

constexpr std::uint16_t step_ms = 18;  // ms between the steps of the animation

void step(Platform& platform, StepWatch* watch) {
  platform.delay_ms(step_ms);
  if (watch != nullptr) watch->after_step();
}

}  // namespace

bool spin(Platform& platform, std::int16_t multitasker, std::string_view text, StepWatch* watch) {
  constexpr char frames[] = {'/', '-', '\\', '|'};

  if (!put(platform, "\x1B[1;34;40m")) return false;  // ESC[1;34;40m: bright blue on black
  for (char character : text) {
    if (character == '\0') break;
    giveup_timeslice(platform, multitasker);  // a set detection cannot give releases nothing
    for (char frame : frames) {
      step(platform, watch);
      if (!put(platform, std::string_view(&frame, 1))) return false;
      if (!cursor_left(platform, 1)) return false;  // back onto the same cell for the next frame
    }
    step(platform, watch);
    if (!put(platform, std::string_view(&character, 1))) return false;
    step(platform, watch);
  }
  return true;
}

}  // namespace korvane
