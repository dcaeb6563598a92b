#include "door/usage.h"

#include "ansi/output.h"

namespace korvane {
namespace {

// The compiler that built the door, with its version.
#if defined(__clang__)
#define KORVANE_COMPILER "clang " __clang_version__
#elif defined(__GNUC__)
#define KORVANE_COMPILER "GNU C++ " __VERSION__
#else
#error "Name this compiler in the build line."
#endif

// Some compilers end their version text with a blank.
constexpr std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The compiler, its version and the build date, which __DATE__ gives as
// "Aug 26 1995".
void show_build_line(Platform& platform) {
  put(platform, "Compiled with ");
  put(platform, without_trailing_blanks(KORVANE_COMPILER));
  put(platform, " on " __DATE__ " by the author of Korvane\n\n");
}

void show_credits(Platform& platform) {
  put(platform, "\n\nKorvane v3.50\n");
  show_build_line(platform);
  put(platform, "   Originally written by the door's first two authors\n");
  put(platform, "   Spinning pause courtesy of its original author\n");
  put(platform, "   Updated to Korvane by its author, with thanks to those above\n\n");
}

void show_syntax(Platform& platform) {
  put(platform, "Command Syntax is:\n");
  put(platform, "   KORVANE <chain.txt>\n\n");
  put(platform, "Example: \n");
  put(platform, "   KORVANE C:\\WWIV\\CHAIN.TXT \n\n");
}

// A mock disk error and format question that the door answers itself. Text
// and pauses only: no drive is touched and no key is read.
void play_mock_alarm(Platform& platform) {
  platform.pause_seconds(3);
  put(platform, "\n\n\a\aFdisk Error:  Error reading hard disk C:\n");  // two bells
  platform.pause_seconds(3);
  put(platform, "\n\n");
  put(platform, "WARNING! All data will be lost...\n");
  put(platform, "Format drive C: now (Y/n)? ");
  platform.pause_seconds(2);
  put(platform, "Yes\n");
  platform.pause_seconds(2);
  put(platform, "\n\n\n");
  put(platform, "Now formatting drive C:\n\n");
  platform.pause_seconds(2);
  put(platform, "Just kidding. But had ya worried didn't I? <grin>\n\n");
  put(platform, "Just follow the Example mentioned above...\n");
}

}  // namespace

void show_usage(Platform& platform) {
  show_credits(platform);
  show_syntax(platform);
  play_mock_alarm(platform);
}

}  // namespace korvane
