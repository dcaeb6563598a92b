#include "platform/sysop_line.h"

namespace korvane {
namespace {

void append_plain(std::string& line, std::string_view part) {
  for (char c : part) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
}

}  // namespace

std::string sysop_line(FileTrouble trouble, std::string_view directory, std::string_view name,
                       std::string_view reason) {
  std::string line = "korvane: ";
  switch (trouble) {
    case FileTrouble::cannot_open:
    case FileTrouble::passed_over:
      line += "cannot open ";
      break;
    case FileTrouble::cannot_allocate:
      line += "cannot allocate memory for ";
      break;
    case FileTrouble::no_socket_line:
      line += "cannot take the caller's socket named in ";
      break;
    case FileTrouble::cannot_log:
      line += "cannot append to the log ";
      break;
  }
  for (std::string_view part : {directory, name}) append_plain(line, part);
  line += ": ";
  line += reason;
  line += '\n';
  return line;
}

std::string sysop_usage_line(std::string_view problem) {
  std::string line = "korvane: ";
  append_plain(line, problem);
  line += '\n';
  return line;
}

}  // namespace korvane
