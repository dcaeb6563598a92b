// A drop file read as a DOS text stream, shared by the drop-file readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace korvane {

inline constexpr int end_of_file = -1;

// How a reader takes its file: the bytes one read asks for, and the most it
// reads in all (the file counts as ending there).
struct TextReads {
  std::uint16_t size;
  std::uint32_t most;
};
// CHAIN.TXT's reads: 128 bytes each, as far as its line limits go.
inline constexpr TextReads chain_txt_reads{128, 0xFFFFFFFF};
// DOOR.SYS's: 2 KiB each, and no more than 64 KiB of the file, so that a
// file with no line ends, or a huge one, never holds up the caller.
inline constexpr TextReads door_sys_reads{2048, 65536};

// Every carriage return is dropped wherever it stands, and a Ctrl-Z ends the
// input. Closes the file when it goes out of scope.
class TextFile {
 public:
  TextFile(Platform& platform, std::string_view path, TextReads reads = chain_txt_reads)
      : platform_(platform),
        handle_(platform.open_read(path)),
        read_size_(reads.size < sizeof buffer_ ? reads.size : sizeof buffer_),
        left_(reads.most) {}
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
    std::size_t asked = read_size_ < left_ ? read_size_ : left_;
    std::uint32_t got =
        asked == 0 ? 0 : platform_.read(handle_, std::span<std::uint8_t>(buffer_, asked));
    position_ = 0;
    filled_ = got < asked ? got : asked;
    left_ -= static_cast<std::uint32_t>(filled_);
    if (filled_ == 0) ended_ = true;
    return !ended_;
  }

  Platform& platform_;
  FileHandle handle_;
  std::uint8_t buffer_[2048];
  std::size_t read_size_;
  std::uint32_t left_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace korvane
