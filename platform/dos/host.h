// The DOS host: the real machine under a real-mode DOS program. Every
// operation is one DOS, BIOS or timer service, reached with inline assembly;
// nothing of a C library is used.
//
// The program is one 64 KiB segment for code, data and stack (CS = DS = ES =
// SS), so near pointers are plain offsets in it. Everything outside it (the
// PSP, the environment, the BIOS data area, the template's block) is reached
// through a segment register loaded for the one access.
#pragma once

#include <cstdint>

#include "platform/dos/serial.h"
#include "platform/platform.h"

namespace korvane {

// What startup learned from DOS before the host was made.
struct DosStart {
  std::uint16_t psp_segment = 0;
  std::string_view program_path;  // from the environment block; may be empty
};

// The program's entry point (main_dos.cpp, beside main.cpp), which the start
// code calls once it has read the command line: it makes the host and hands
// it to the run sequence, which ends the process.
[[noreturn]] void dos_main(const DosStart& start, int argc, const char* const* argv);

class Host final : public Platform {
 public:
  explicit Host(const DosStart& start);

  Key read_key() override;
  KeyState test_key() override;
  void set_idle_limit(std::uint32_t seconds) override;
  bool use_serial_port(SerialLine line) override;
  bool use_socket_line(std::int64_t handle, bool telnet) override;
  bool standard_input_is_line() override;
  bool write(std::span<const std::uint8_t> bytes) override;
  bool set_line_charset(LineCharset charset) override;
  [[noreturn]] void end(std::uint8_t status) override;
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
  FileTime file_modified(std::string_view path) override;
  void close(FileHandle file) override;
  std::string_view program_directory() override;
  std::string_view data_directory() override;
  void tell_sysop(FileTrouble trouble, std::string_view directory, std::string_view name) override;
  void tell_sysop_usage(std::string_view problem) override;
  bool append_line(std::string_view path, std::span<const std::uint8_t> line) override;
  LocalDateTime local_date_time() override;
  bool allocate_block(std::uint16_t bytes) override;
  std::uint16_t read_into_block(FileHandle file, std::uint16_t count) override;
  void copy_from_block(std::uint16_t offset, std::span<std::uint8_t> into) override;
  void free_block() override;

 private:
  bool find_first(std::string_view path);
  static constexpr std::uint16_t file_block = 512;

  bool write_handle(const std::uint8_t* bytes, std::uint16_t count);
  void flush_file_buffer();
  Key read_serial_key();
  KeyState test_serial_key();
  bool delay_on_bios_wait(std::uint16_t ms);
  void delay_on_timer_latch(std::uint16_t ms);

  bool output_is_file_ = false;
  bool caller_gone_ = false;
  std::uint16_t buffered_ = 0;
  std::uint8_t file_buffer_[file_block] = {};
  bool bios_wait_works_ = true;
  SerialPort serial_;  // the caller's line when open; else standard I/O

  std::string_view program_directory_;

  std::uint16_t block_segment_ = 0;  // 0: no block
  std::uint16_t block_size_ = 0;
};

}  // namespace korvane
