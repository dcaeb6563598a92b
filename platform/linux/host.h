// The Linux host: the caller's line is standard input and output.
#pragma once

#include "platform/platform.h"

namespace korvane {

class Host final : public Platform {
 public:
  Host();
  ~Host() override;
  Key read_key() override;
  KeyState test_key() override;
  bool write(std::span<const std::uint8_t> bytes) override;
  void end(std::uint8_t status) override;
  void delay_ms(std::uint16_t ms) override;
  void pause_seconds(std::uint16_t seconds) override;
  std::uint8_t dos_major_version() override;
  FarPointer int2f_vector() override;
  std::uint16_t int2f(std::uint16_t ax) override;
  DesqviewAnswer desqview_check() override;
  void int15(std::uint16_t ax) override;
  TimerReading read_timer() override;
  std::uint8_t keyboard_status() override;
  FileHandle open_read(std::string_view path) override;
  std::uint32_t read(FileHandle file, std::span<std::uint8_t> into) override;
  bool seek(FileHandle file, std::int32_t offset) override;
  FileSize file_size(std::string_view path) override;
  void close(FileHandle file) override;
  std::string_view program_directory() override;
  bool allocate_block(std::uint16_t bytes) override;
  std::uint16_t read_into_block(FileHandle file, std::uint16_t count) override;
  void copy_from_block(std::uint16_t offset, std::span<std::uint8_t> into) override;
  void free_block() override;
};

}  // namespace korvane
