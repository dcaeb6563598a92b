#include "platform/sysop_line.h"

namespace korvane {

std::string sysop_line(FileTrouble trouble, std::string_view directory, std::string_view name,
                       std::string_view reason) {
  std::string line = "korvane: ";
  line += trouble == FileTrouble::cannot_allocate ? "cannot allocate memory for " : "cannot open ";
  for (std::string_view part : {directory, name})
    for (char c : part) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  line += ": ";
  line += reason;
  line += '\n';
  return line;
}

}  // namespace korvane
