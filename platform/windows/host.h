// The Windows host: the caller's line is standard input and output, the
// sysop's console or pipes that the BBS carries to the caller.
//
// While a host lives it holds the line: on a console, raw keys without echo,
// virtual-terminal output in code page 437 (UTF-8 once the line's character
// set is), and a handler for the console's
// Ctrl-C, Ctrl-Break, close, logoff and shutdown events (restore the console,
// then end as the event would). Keys come through a reader thread, so that
// the key test never waits for the caller, yet sees a key already on the
// line. Bytes go out through a writer thread, so that a write the line does
// not take never keeps the door from watching for the caller's end. A socket,
// as the standard handles or given as the line, takes socket calls only, and
// telnet's rules for 0xFF. end() and the destructor give the console back as
// it was found. One host at a time.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "line_writer.h"
#include "platform/host_base.h"

namespace korvane {

struct HostOptions {
  HANDLE input = INVALID_HANDLE_VALUE;      // the caller's keys
  HANDLE output = INVALID_HANDLE_VALUE;     // the caller's screen
  HANDLE sysop_log = INVALID_HANDLE_VALUE;  // the error stream, the board's log when it is apart
};

// What the reader thread and the door share (line.cpp).
struct KeyQueue;

class Host final : public HostBase {
 public:
  Host();  // standard input and output
  explicit Host(HostOptions options);
  ~Host() override;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Key read_key() override;
  KeyState test_key() override;
  void set_idle_limit(std::uint32_t seconds) override;
  bool use_socket_line(std::int64_t handle, bool telnet) override;
  bool standard_input_is_line() override;
  // A console shows the line's character set: code page 437 or UTF-8.
  bool set_line_charset(LineCharset charset) override;
  [[noreturn]] void end(std::uint8_t status) override;
  void delay_ms(std::uint16_t ms) override;
  void pause_seconds(std::uint16_t seconds) override;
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

 private:
  // The line (line.cpp).
  bool write_line(std::span<const std::uint8_t> bytes) override;
  void take_line();
  bool take_console();
  bool start_reader();
  void stop_reader();
  void give_back_line();
  void restore_console();
  static BOOL WINAPI end_on_event(DWORD event);
  bool is_socket(HANDLE handle);
  bool send_to_line(std::span<const std::uint8_t> bytes);
  bool line_took_all();
  bool input_ended();
  ULONGLONG idle_left_ms() const;
  void end_if_no_line();
  void wait_ms(std::uint32_t ms);
  bool owns(FileHandle file) const;

  HostOptions options_;

  // The console as it was found; console_taken_ is also read by the event
  // handler, which runs on a thread of its own.
  volatile LONG console_taken_ = 0;
  bool input_is_console_ = false;
  bool output_is_console_ = false;
  DWORD found_input_mode_ = 0;
  DWORD found_output_mode_ = 0;
  UINT found_output_code_page_ = 0;
  bool handler_set_ = false;

  std::shared_ptr<KeyQueue> keys_;
  HANDLE reader_ = nullptr;

  LineWriter writer_;

  bool caller_gone_ = false;  // seen by the door's own calls
  bool no_line_ = false;      // no standard handles, and no socket line given yet
  // Sockets take socket calls only; on a socket line telnet's rules apply.
  bool input_is_socket_ = false;
  bool output_is_socket_ = false;
  bool winsock_started_ = false;
  bool telnet_ = true;                // a socket line carries telnet (standard handles: always)
  DWORD socket_error_ = WSAENOTSOCK;  // why the last use_socket_line failed, for the sysop

  // The idle limit, and when the time without a key began.
  ULONGLONG idle_limit_ms_ = 0;
  ULONGLONG idle_from_ = 0;

  // The machine (machine.cpp).
  LocalTime local_time() override;
  bool scroll_lock_on() override;

  // Files (files.cpp).
  std::array<HANDLE, 16> open_files_{};
  std::string program_directory_;
  DWORD open_error_ = 0;    // GetLastError() of the last open_read that failed
  DWORD append_error_ = 0;  // GetLastError() of the last append_line that failed
  void write_sysop_line(const std::string& line);
  void write_event_log(const std::string& line);
};

}  // namespace korvane
