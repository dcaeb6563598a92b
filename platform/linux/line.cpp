// The caller's line: keys, output, the terminal's mode, signals, waits and
// the end of the process.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "host.h"

namespace korvane {
namespace {

// The host that holds the line, for the signal handlers.
Host* line_holder = nullptr;

// Bytes written before the end are given this long to reach the caller: one
// real host stops relaying the door's output the moment its process ends.
constexpr std::uint32_t last_bytes_ms = 250;

// Writes all bytes to a file; false when the file takes no more.
bool write_fully(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

std::int64_t monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

// The settings the door relies on, whatever the terminal was handed over with:
// every byte arrives as sent, one at a time, and nothing is echoed, mapped,
// stripped, held back by flow control or turned into a signal; output goes out
// as written.
termios raw_settings(termios settings) {
  settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC |
                        IXON | IXANY | IXOFF | IMAXBEL);
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE);
  settings.c_cflag &= ~(CSIZE | PARENB);
  settings.c_cflag |= CS8 | CREAD;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

bool raw_mode_holds(const termios& wanted, const termios& now) {
  return now.c_iflag == wanted.c_iflag && now.c_oflag == wanted.c_oflag &&
         now.c_lflag == wanted.c_lflag && now.c_cc[VMIN] == wanted.c_cc[VMIN] &&
         now.c_cc[VTIME] == wanted.c_cc[VTIME];
}

}  // namespace

Host::Host() : Host(HostOptions{}) {}

Host::Host(HostOptions options) : options_(std::move(options)) { take_line(); }

Host::~Host() {
  give_back_line();
  free_block();
  for (int fd = 0; fd < static_cast<int>(open_files_.size()); ++fd)
    if (open_files_[fd]) ::close(fd);
}

// --- Taking and giving back the line: all or nothing, one reverse teardown.

void Host::take_line() {
  struct stat status;
  output_is_file_ = fstat(options_.output, &status) == 0 && S_ISREG(status.st_mode);
  line_holder = this;
  if (!take_signals() || !take_terminal()) {
    give_back_line();
    caller_gone_ = 1;  // a line that cannot be set up carries nothing
  }
}

bool Host::take_signals() {
  sigemptyset(&ending_signals_);
  for (int signal_number : {SIGTERM, SIGINT, SIGQUIT}) sigaddset(&ending_signals_, signal_number);
  for (int signal_number : held_signals) {
    struct sigaction action = {};
    action.sa_mask = ending_signals_;  // no handler runs inside another
    if (signal_number == SIGPIPE)
      action.sa_handler = SIG_IGN;  // a closed line shows as a failed write
    else if (signal_number == SIGHUP)
      action.sa_handler = note_hangup;
    else
      action.sa_handler = end_on_signal;
    // No SA_RESTART: a hangup interrupts the wait it arrives in.
    if (sigaction(signal_number, &action, &found_actions_[signals_taken_]) != 0) return false;
    ++signals_taken_;
  }
  // SIGHUP is held back except inside the waits, which let it in atomically,
  // so that it can never slip in between a check and a sleep.
  if (sigprocmask(SIG_SETMASK, nullptr, &found_mask_) != 0) return false;
  sigset_t mask = found_mask_;
  for (int signal_number : {SIGTERM, SIGINT, SIGQUIT}) sigdelset(&mask, signal_number);
  sigaddset(&mask, SIGHUP);
  waiting_mask_ = mask;
  sigdelset(&waiting_mask_, SIGHUP);
  if (sigprocmask(SIG_SETMASK, &mask, nullptr) != 0) return false;
  mask_taken_ = true;
  return true;
}

bool Host::take_terminal() {
  if (isatty(options_.input))
    terminal_ = options_.input;
  else if (isatty(options_.output))
    terminal_ = options_.output;
  else
    return true;  // a pipe, a socket or a file: nothing to set
  if (tcgetattr(terminal_, &found_settings_) != 0) return false;
  terminal_taken_ = 1;
  termios raw = raw_settings(found_settings_);
  termios now;
  return tcsetattr(terminal_, TCSANOW, &raw) == 0 && tcgetattr(terminal_, &now) == 0 &&
         raw_mode_holds(raw, now);
}

void Host::give_back_line() {
  flush_file_buffer();
  restore_terminal();
  if (mask_taken_) sigprocmask(SIG_SETMASK, &found_mask_, nullptr);
  mask_taken_ = false;
  while (signals_taken_ > 0) {
    --signals_taken_;
    sigaction(held_signals[signals_taken_], &found_actions_[signals_taken_], nullptr);
  }
  if (line_holder == this) line_holder = nullptr;
}

// The one way the terminal gets its settings back. Safe to call twice and from
// a signal handler.
void Host::restore_terminal() {
  if (!terminal_taken_) return;
  tcsetattr(terminal_, TCSANOW, &found_settings_);
  terminal_taken_ = 0;
}

void Host::end_on_signal(int signal_number) {
  if (Host* host = line_holder) {
    write_fully(host->options_.output, host->file_buffer_.data(),
                static_cast<std::size_t>(host->buffered_));
    host->buffered_ = 0;
    host->restore_terminal();
  }
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);  // delivered with its default action once this returns
}

void Host::note_hangup(int) {
  if (Host* host = line_holder) host->caller_gone_ = 1;
}

// --- Keys.

Key Host::read_key() {
  for (;;) {
    if (pending_key_ >= 0) {
      Key key{false, static_cast<std::uint8_t>(pending_key_)};
      pending_key_ = -1;
      return key;
    }
    if (caller_gone_) return {true, 0};
    pollfd line{options_.input, POLLIN, 0};
    if (ppoll(&line, 1, nullptr, &waiting_mask_) < 0) {
      if (errno == EINTR) continue;
      caller_gone_ = 1;
    } else if (line.revents & POLLIN) {
      std::uint8_t byte;
      ssize_t got = ::read(options_.input, &byte, 1);
      if (got == 1) return {false, byte};
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) caller_gone_ = 1;
    } else {
      caller_gone_ = 1;  // POLLHUP, POLLERR or POLLNVAL with nothing to read
    }
  }
}

// Reads the waiting byte ahead into pending_key_, so that the end of the input
// shows here rather than as a key that never comes.
KeyState Host::test_key() {
  if (pending_key_ >= 0) return KeyState::waiting;
  if (caller_gone_) return KeyState::gone;
  pollfd line{options_.input, POLLIN, 0};
  int ready = poll(&line, 1, 0);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return KeyState::none;
  if (ready > 0 && (line.revents & POLLIN)) {
    std::uint8_t byte;
    ssize_t got = ::read(options_.input, &byte, 1);
    if (got == 1) {
      pending_key_ = byte;
      return KeyState::waiting;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return KeyState::none;
  }
  caller_gone_ = 1;
  return KeyState::gone;
}

// --- Output.

bool Host::write(std::span<const std::uint8_t> bytes) {
  if (caller_gone_) return false;
  bool sent = output_is_file_ ? buffer_for_file(bytes) : send_to_line(bytes);
  if (!sent) {
    caller_gone_ = 1;
    return false;
  }
  if (!output_is_file_ && !bytes.empty()) wrote_to_line_ = true;
  return true;
}

// Every byte goes out at once; a hangup may interrupt a write that waits for
// room on the line.
bool Host::send_to_line(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    sigset_t held;
    sigprocmask(SIG_SETMASK, &waiting_mask_, &held);  // a pending hangup lands here
    ssize_t written = -1;
    int error = EINTR;
    if (!caller_gone_) {
      written = ::write(options_.output, bytes.data(), bytes.size());
      error = errno;
    }
    sigprocmask(SIG_SETMASK, &held, nullptr);
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written < 0 && error == EINTR) {
      if (caller_gone_) return false;
    } else if (written < 0 && error == EAGAIN) {
      pollfd line{options_.output, POLLOUT, 0};
      ppoll(&line, 1, nullptr, &waiting_mask_);
    } else {
      return false;  // EPIPE, EIO: the caller is gone
    }
  }
  return true;
}

bool Host::buffer_for_file(std::span<const std::uint8_t> bytes) {
  auto used = static_cast<std::size_t>(buffered_);
  if (used + bytes.size() > file_buffer_.size()) {
    flush_file_buffer();
    if (caller_gone_) return false;
    used = 0;
  }
  if (bytes.size() >= file_buffer_.size())
    return write_fully(options_.output, bytes.data(), bytes.size());
  std::memcpy(file_buffer_.data() + used, bytes.data(), bytes.size());
  buffered_ = static_cast<sig_atomic_t>(used + bytes.size());  // only after the copy
  return true;
}

// The ending signals flush the buffer too, so they wait while this runs.
void Host::flush_file_buffer() {
  if (buffered_ == 0) return;
  sigset_t held;
  sigprocmask(SIG_BLOCK, &ending_signals_, &held);
  if (!write_fully(options_.output, file_buffer_.data(), static_cast<std::size_t>(buffered_)))
    caller_gone_ = 1;
  buffered_ = 0;
  sigprocmask(SIG_SETMASK, &held, nullptr);
}

// --- The end of the process.

void Host::end(std::uint8_t status) {
  flush_file_buffer();
  if (wrote_to_line_ && !caller_gone_) wait_ms(last_bytes_ms);
  give_back_line();
  _exit(status);
}

// --- Waits: they sleep, and end early when the caller is gone.

void Host::delay_ms(std::uint16_t ms) { wait_ms(ms); }

void Host::pause_seconds(std::uint16_t seconds) { wait_ms(seconds * 1000u); }

// Sleeps in ppoll, which lets SIGHUP in and also wakes when the line hangs
// up. A line that reports a hangup but still holds keys is not watched
// further, so that the rest of the wait still sleeps.
void Host::wait_ms(std::uint32_t ms) {
  const std::int64_t deadline = monotonic_ms() + ms;
  bool watch_line = true;
  while (!caller_gone_) {
    std::int64_t left = deadline - monotonic_ms();
    if (left <= 0) return;
    timespec timeout{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1'000'000};
    pollfd line{watch_line ? options_.input : -1, 0, 0};
    if (ppoll(&line, 1, &timeout, &waiting_mask_) > 0) {
      if ((line.revents & POLLNVAL) || test_key() != KeyState::gone) watch_line = false;
    }
  }
}

}  // namespace korvane
