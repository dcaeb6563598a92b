// The Linux host: the caller's line is standard input and output, a pty, a
// pipe or a socket that the BBS carries to the caller.
//
// A host is made before anything else: a door whose standard output is
// closed has no caller, and ends there with status 0, having written
// nothing. One whose standard input is closed ends so at its first use of
// the line, unless a socket was given in its place first. A closed standard
// descriptor is filled with /dev/null, so that nothing the door opens lands
// on 0, 1 or 2.
//
// The line is standard input and output unless the drop file names a socket
// (use_socket_line, before the door's first write or key): then that socket,
// with telnet's rules (telnet.h) or without, and standard input and output
// are left as they are. The line's terminal is set and its end watched from its first use
// (a write, a key test or read, a wait), so that a terminal that is not the
// line is never touched.
//
// While a host lives it holds the line: raw mode on a terminal, SIGPIPE
// ignored, handlers for every signal whose default action ends the process
// (send what the line takes of what is held, restore the terminal, then end
// as the signal would), SIGHUP (the caller is gone), and SIGTSTP and SIGCONT
// (the terminal's own settings while the door is stopped, raw mode again when
// it goes on). A signal the door was started with ignored stays ignored.
// end() and the destructor give everything back as it was found. One host at
// a time.
//
// Output is held in one buffer and goes out in one write before anything that
// takes time: a wait, a key test, a key read, the end, or a full buffer. The
// caller sees the same bytes at the same moments as if each went out on its
// own, in far fewer system calls. No write waits inside the kernel: a pipe or
// terminal is written through a non-blocking description of the door's own,
// a socket with MSG_DONTWAIT, and a line without room is waited on in the
// same watch as every wait (so the caller's end is seen within a step). A
// line that takes nothing for the idle limit, 60 s at most, is a caller gone.
//
// The idle limit (set_idle_limit) is counted on the monotonic clock from the
// last byte taken off the line: the key read sleeps no longer, and the key
// test answers idle once it has passed.
//
// A short delay is owed rather than slept at once: the host sleeps it off
// before the next thing the caller or the door could tell time by (output
// going out, a key test or read, the clock, Scroll Lock, a pause, the end).
// Delays that follow one another with nothing between them so cost one
// wake-up, not one each: the spinner's steps end at the same moments with
// fewer trips through the scheduler. An owed sleep holds stops and starts off
// until it ends, so that no storm of signals cuts the steps short.
//
// Every wait, short or long, watches the line for its end (a hangup, a pipe's
// writer gone, a socket shut down for writing) without taking keys, so that a
// caller who leaves is noticed within one step. An end seen in a wait is the
// caller gone, whether or not keys are still unread on the line: keys typed
// before the end still count at a key read or test that finds them before a
// wait has seen the end.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/host_base.h"
#include "platform/telnet.h"

namespace korvane {

struct HostOptions {
  int input = 0;                  // the caller's keys
  int output = 1;                 // the caller's screen
  std::string device_root = "/";  // where sys/class/leds is looked for
  int sysop_log = 2;              // the error stream, the board's log when it is apart
};

class Host final : public HostBase {
 public:
  Host();
  explicit Host(HostOptions options);
  ~Host() override;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Key read_key() override;
  KeyState test_key() override;
  void set_idle_limit(std::uint32_t seconds) override;
  bool use_socket_line(std::int64_t handle, bool telnet) override;
  bool standard_input_is_line() override;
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
  // The signals the door is started with unblocked, whatever mask it came with.
  static constexpr int unblocked_signals[] = {SIGPIPE, SIGTERM, SIGINT, SIGQUIT,
                                              SIGHUP,  SIGTSTP, SIGCONT};
  static constexpr int signal_count = NSIG;
  static constexpr std::size_t output_capacity = 8192;

  // The line (line.cpp).
  bool write_line(std::span<const std::uint8_t> bytes) override;
  void take_line();
  void hold_line();
  bool take_signals();
  bool watch_hangup();
  bool take_terminal();
  void give_back_line(bool ending = false);
  void restore_terminal();
  void retake_terminal();
  static void end_on_signal(int signal_number);
  static void note_hangup(int signal_number);
  static void stop_on_signal(int signal_number);
  static void continue_on_signal(int signal_number);
  bool take_signal(int signal_number, const sigset_t& held_in_handlers);
  void open_private_output();
  void flush_output();
  bool write_escaped(std::span<const std::uint8_t> bytes);
  bool is_key(std::uint8_t& byte);
  bool send(const std::uint8_t* bytes, std::size_t count);
  bool wait_for_room(std::int64_t stalled_since_ns, bool room_promised);
  std::int64_t stall_limit_ns() const;
  bool idle_now();
  void wait_ms(std::uint32_t ms);
  void sleep_off_owed_delay();
  bool sleep_watching(int ms, bool hold_job_control = false);
  bool watch_line();
  bool owns(FileHandle file) const;

  HostOptions options_;

  // Touched by the signal handlers.
  volatile sig_atomic_t caller_gone_ = 0;
  volatile sig_atomic_t terminal_taken_ = 0;  // raw mode is set: the settings are owed back
  volatile sig_atomic_t terminal_held_ = 0;   // from taking the terminal to giving it back
  volatile sig_atomic_t buffered_ = 0;        // bytes held in output_
  volatile sig_atomic_t sending_ = 0;         // a write to the line is under way
  int terminal_ = -1;
  // Where the door's bytes go: the output itself, or a non-blocking
  // description of the same pipe or terminal of the door's own, so that no
  // write waits inside the kernel, unwatched.
  int write_fd_ = -1;
  bool private_output_ = false;    // write_fd_ is the door's own, closed with the host
  bool output_is_socket_ = false;  // written with MSG_DONTWAIT instead
  int hangup_fd_ = -1;             // an eventfd the SIGHUP handler counts up, watched by every wait
  int watch_fd_ = -1;              // an epoll set: the hangup eventfd, and the line for its end
  termios found_settings_{};
  termios raw_settings_{};
  std::array<std::uint8_t, output_capacity> output_{};

  bool line_held_ = false;     // the line's terminal and watch are taken (hold_line)
  bool telnet_ = false;        // the line is a socket with telnet's rules (use_socket_line)
  bool input_closed_ = false;  // standard input was closed at the start: no line but a socket
  TelnetInput telnet_input_;   // telnet's state on that line, from one read to the next
  int socket_error_ = EBADF;   // errno of the last use_socket_line that failed
  int pending_key_ = -1;       // a byte the key test has already read
  std::uint32_t owed_ms_ = 0;  // delays owed, slept off before the next thing that shows
  int found_timer_slack_ = -1;
  bool mask_taken_ = false;
  bool signal_taken_[signal_count] = {};
  struct sigaction found_actions_[signal_count] = {};
  sigset_t found_mask_{};
  sigset_t sleep_mask_{};  // the mask of the owed sleeps: stops and starts held off

  // The idle limit (0: none), and the last key taken or the limit set.
  std::int64_t idle_limit_ns_ = 0;
  std::int64_t last_key_ns_ = 0;

  // The machine (machine.cpp).
  LocalTime local_time() override;
  bool scroll_lock_on() override;
  void open_console();
  int console_ = -1;  // the Linux console, for its LED state, or -1

  // Files (files.cpp).
  std::bitset<32768> open_files_;
  std::string program_directory_;
  std::string data_directory_;
  int open_error_ = 0;    // errno of the last open_read that failed
  int append_error_ = 0;  // errno of the last append_line that failed
  void write_sysop_line(const std::string& line);
  void write_system_log(const std::string& line);
};

}  // namespace korvane
