#include "bbs/userlst.h"

#include "text/text.h"

namespace korvane {
namespace {

constexpr std::int32_t record_size = 1024;

// A path built in a fixed array, long enough for any data directory, a
// separator and the file's name.
using Path = Text<128>;
static_assert(sizeof(DropValues::data_directory) + 1 + user_list_name.size() <= Path::capacity);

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
  FileHandle file = platform.open_read(Path(directory).append(user_list_name).view());
  if (file != no_file || directory.empty() || ends_in_separator(directory)) return file;
  return platform.open_read(
      Path(directory).append(separator_for(directory)).append(user_list_name).view());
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

bool read_user_record(Platform& platform, const DropValues& values, userrec& thisuser) {
  FileHandle file = open_user_list(platform, values.data_directory.view());
  if (file == no_file) return false;
  std::int32_t position = static_cast<std::int32_t>(values.usernum) * record_size;
  if (platform.seek(file, position)) read_fully(platform, file, thisuser.bytes());
  platform.close(file);
  return true;
}

}  // namespace korvane
