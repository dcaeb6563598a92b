// korvane-template: checks a screen template for the door, or previews it.
//
//   korvane-template check FILE            what in FILE would spoil the screen
//   korvane-template preview FILE PICTURE  the door's screen over FILE, as a PNG
//   korvane-template convert FILE NEW      a UTF-8 FILE as the CP437 file NEW
//   korvane-template --help                the usage, on standard output
//
// The Windows build checks and converts only: the preview starts the door
// with POSIX calls and draws with ansilove.
//
// Exit status: 0 clean (or the picture or file written, or the usage asked
// for), 1 findings (for the preview, a template the door refuses), 2 the file
// cannot be read or the preview or conversion cannot be made; 2 also for a
// wrong command line.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/template_check.h"
#ifndef _WIN32
#include "tools/template_preview.h"
#endif

namespace {

#ifdef _WIN32
constexpr std::string_view usage =
    "usage: korvane-template check FILE\n"
    "       korvane-template convert FILE NEW-FILE\n";
#else
constexpr std::string_view usage =
    "usage: korvane-template check FILE\n"
    "       korvane-template preview FILE PICTURE\n"
    "       korvane-template convert FILE NEW-FILE\n";

// The door installed beside this program.
std::string door_beside_us() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / "korvane").string();
}
#endif

int run(int argc, char** argv) {
  std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "--help" && argc == 2) {
    std::cout << usage;
    return 0;
  }
  if (command == "convert" && argc == 4)
    return korvane::templates::run_convert(argv[2], argv[3], std::cout, std::cerr);
  if (command == "check" && argc == 3)
    return korvane::templates::run_check(argv[2], std::cout, std::cerr);
#ifdef _WIN32
  if (command == "preview") {
    std::cerr << "korvane-template: the preview is not in the Windows build (it needs ansilove):"
                 " preview on Linux\n";
    return 2;
  }
#else
  if (command == "preview" && argc == 4) {
    int status =
        korvane::templates::run_preview(argv[2], argv[3], door_beside_us(), std::cout, std::cerr);
    if (status == 0) std::cout << "wrote " << argv[3] << '\n';
    return status;
  }
#endif
  std::cerr << usage;
  return 2;
}

}  // namespace

// Whatever goes wrong, the status stays one of the three.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "korvane-template: " << error.what() << '\n';
  }
  return 2;
}
