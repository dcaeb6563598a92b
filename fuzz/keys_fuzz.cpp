// Any key sequence at the opening question.
//
// The first Y, y, Enter, N or n decides, and nothing else does: every other
// byte is read and ignored without a byte of output. After a yes, the next
// key (already waiting) ends the screen, except a LF or NUL directly after an
// Enter, which is the rest of that Enter, and a CR or LF directly after a Y
// or y answer (typed with it, so within its second), which is the answer's
// own Enter (an LF where a cooked terminal turned its CR into one); when the keys run out the
// caller is gone, and the door must end instead of waiting or spinning forever.
#include <string>

#include "fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

FakePlatform& prepare(FakePlatform& fake) {
  install_bbs(fake, 1, std::string(2048, 'u'), "TEMPLATE\n");
  return fake;
}

// The whole output of a run answered "y", then ended by a waiting key.
const std::string& completed_run() {
  static const std::string output = [] {
    FakePlatform fake;
    prepare(fake).queue_keys("yk");
    run_door(fake);
    return fake.output;
  }();
  return output;
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  std::string keys(reinterpret_cast<const char*>(data), size);
  std::size_t decider = keys.find_first_of("YyNn\r");

  FakePlatform fake;
  prepare(fake).queue_keys(keys);
  const std::string& completed = completed_run();
  run_door(fake);
  check_tidy(fake);
  check(fake.status == 0, "declining, hanging up and completing all end with status 0");
  std::size_t key_reads = fake.calls_of(Call::Kind::read_key).size();

  if (decider == std::string::npos) {
    check_equal(fake.output, asked, "keys that decide nothing write nothing");
    check(key_reads == keys.size() + 1, "every key is read, then the caller is gone");
    return 0;
  }
  char answer = keys[decider];
  if (answer == 'N' || answer == 'n') {
    check_equal(fake.output, asked + std::string(refusal), "a no ends the question line");
    check(fake.keys.size() == keys.size() - decider - 1, "no key after the no is read");
    return 0;
  }
  std::size_t left = keys.size() - decider - 1;
  // A LF or NUL directly after an Enter is the rest of it, never a key; so is
  // a CR or LF directly after a Y, and the LF or NUL after that.
  auto ends_enter = [&](std::size_t at) {
    return at < keys.size() && (keys[at] == '\n' || keys[at] == '\0');
  };
  std::size_t enter_tail = answer == '\r' && ends_enter(decider + 1);
  if (answer != '\r' && left > 0 && (keys[decider + 1] == '\r' || keys[decider + 1] == '\n'))
    enter_tail = 1 + ends_enter(decider + 2);
  if (left > enter_tail) {
    check_equal(fake.output, completed, "a yes shows the whole screen");
    check(fake.keys.size() == left - enter_tail - 1, "the screen consumes exactly one key");
    check(key_reads == decider + 2 + enter_tail,
          "one read per key up to the yes, one for the screen");
  } else {
    check(completed.starts_with(fake.output), "a caller gone at the screen ends it early");
    check(fake.output.starts_with(asked + std::string(erase_screen)),
          "a yes goes on to the screen");
  }
  return 0;
}
