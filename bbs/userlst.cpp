#include "bbs/userlst.h"

namespace korvane {
namespace {

constexpr std::int32_t record_size = 1024;

// A path built in a fixed array; text that would not fit is dropped.
struct Path {
  char text[128];
  std::size_t length = 0;

  void append(std::string_view part) {
    for (char c : part)
      if (length < sizeof text) text[length++] = c;
  }
  std::string_view view() const { return {text, length}; }
};
static_assert(sizeof(DropValues::data) + 1 + user_list_name().size() <= sizeof(Path::text));

bool ends_in_separator(std::string_view directory) {
  return !directory.empty() && (directory.back() == '/' || directory.back() == '\\');
}

// '/' unless the directory is written with backslashes only.
std::string_view separator_for(std::string_view directory) {
  bool backslash = false;
  bool slash = false;
  for (char c : directory) {
    backslash = backslash || c == '\\';
    slash = slash || c == '/';
  }
  return backslash && !slash ? "\\" : "/";
}

// Opens the directory followed directly by "USER.LST"; when that fails and the
// directory lacks its trailing separator, tries again with one put between.
FileHandle open_user_list(Platform& platform, std::string_view directory) {
  Path path;
  path.append(directory);
  path.append(user_list_name());
  FileHandle file = platform.open_read(path.view());
  if (file != no_file || directory.empty() || ends_in_separator(directory)) return file;

  Path joined;
  joined.append(directory);
  joined.append(separator_for(directory));
  joined.append(user_list_name());
  return platform.open_read(joined.view());
}

// Reads until the span is full or the file has no more to give.
void read_fully(Platform& platform, FileHandle file, std::span<std::uint8_t> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    std::uint32_t got = platform.read(file, into.subspan(filled));
    if (got == 0) break;
    filled += got < into.size() - filled ? got : into.size() - filled;
  }
}

}  // namespace

bool see_userlst(Platform& platform, const DropValues& values, userrec& thisuser) {
  FileHandle file = open_user_list(platform, values.data.view());
  if (file == no_file) return false;
  std::int32_t position = static_cast<std::int32_t>(values.usernum) * record_size;
  if (platform.seek(file, position)) read_fully(platform, file, thisuser.bytes());
  platform.close(file);
  return true;
}

}  // namespace korvane
