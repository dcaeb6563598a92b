// A drop file read as a DOS text stream, shared by the drop-file readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace korvane {

inline constexpr int end_of_file = -1;

// Every carriage return is dropped wherever it stands, and a Ctrl-Z ends the
// input. Closes the file when it goes out of scope.
class TextFile {
 public:
  TextFile(Platform& platform, std::string_view path)
      : platform_(platform), handle_(platform.open_read(path)) {}
  ~TextFile() {
    if (is_open()) platform_.close(handle_);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool is_open() const { return handle_ != no_file; }

  // The next character, or end_of_file; once the input has ended it stays so.
  int next() {
    for (;;) {
      if (ended_) return end_of_file;
      if (position_ == filled_ && !refill()) return end_of_file;
      std::uint8_t byte = buffer_[position_++];
      if (byte == ctrl_z) ended_ = true;
      if (byte != carriage_return && byte != ctrl_z) return byte;
    }
  }

 private:
  static constexpr std::uint8_t carriage_return = 0x0D;
  static constexpr std::uint8_t ctrl_z = 0x1A;

  bool refill() {
    std::uint32_t got = platform_.read(handle_, buffer_);
    position_ = 0;
    filled_ = got < sizeof buffer_ ? got : sizeof buffer_;
    if (filled_ == 0) ended_ = true;
    return !ended_;
  }

  Platform& platform_;
  FileHandle handle_;
  std::uint8_t buffer_[128];
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace korvane
