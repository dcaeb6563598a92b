// Small helpers for the host's tests: text as bytes, a temporary directory and
// a pipe.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

namespace korvane::testing {

// Text as the bytes the host writes.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> made = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("korvane-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (and its directories) below the directory; returns its path.
  std::string write(const std::string& name, std::string_view bytes) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

// An anonymous pipe whose ends a test can close on their own. The writer goes
// first, so that a read still waiting on the pipe ends before its handle
// closes.
struct Pipe {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  Pipe() {
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) read_end = write_end = nullptr;
  }
  ~Pipe() {
    close_writer();
    close_reader();
  }
  void close_reader() { close_end(read_end); }
  void close_writer() { close_end(write_end); }
  static void close_end(HANDLE& end) {
    if (end != nullptr) CloseHandle(end);
    end = nullptr;
  }
};

}  // namespace korvane::testing
