// The spinning retype of a prompt.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace korvane {

// Something to do between the spinner's steps, after each wait; it writes
// nothing to the caller.
class StepWatch {
 public:
  virtual void after_step() = 0;

 protected:
  ~StepWatch() = default;
};

// Retypes `text` at the cursor in bright blue, one character at a time, with
// a turning bar in each cell before its character lands. Gives up the time
// slice once per character. Returns false, at once, when the caller is gone.
// `watch`, when given, is called after every wait.
bool spin(Platform& platform, std::int16_t multitasker, std::string_view text,
          StepWatch* watch = nullptr);

}  // namespace korvane
