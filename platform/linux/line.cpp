// The caller's line: keys, output, the terminal's mode, signals, waits and
// the end of the process.
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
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

// Delays up to this long (the spinner's steps) are owed rather than slept at
// once (see host.h).
constexpr std::uint16_t short_delay_ms = 100;

// Whether a descriptor is open.
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Whether the door was started with the signal ignored.
bool is_ignored(int signal_number) {
  struct sigaction found;
  return sigaction(signal_number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

// Fills closed standard descriptors with /dev/null (or, without one, with a
// copy of the caller's output), so that nothing the door opens lands on them
// and a stray write to standard error reaches no one's file.
void fill_standard_descriptors(int output) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (is_open(fd)) continue;
    // The lowest free descriptor is this one: those below it are open.
    if (open("/dev/null", O_RDWR) < 0) fcntl(output, F_DUPFD, fd);
  }
}

// Writes all bytes; false when the output takes no more. Safe in a signal
// handler.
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

std::int64_t monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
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

Host::Host(HostOptions options) : options_(std::move(options)) {
  if (!is_open(options_.input) || !is_open(options_.output)) end(status_caller_gone);
  fill_standard_descriptors(options_.output);
  take_line();
  // The machine's time zone and console are looked up now, while the door
  // starts, rather than between the caller's answer and the screen.
  tzset();
  open_console();
}

Host::~Host() {
  give_back_line();
  if (console_ >= 0) ::close(console_);
  free_block();
  for (int fd = 0; fd < static_cast<int>(open_files_.size()); ++fd)
    if (open_files_[fd]) ::close(fd);
}

// --- Taking and giving back the line: all or nothing, one reverse teardown.

void Host::take_line() {
  struct stat status;
  set_output_is_file(fstat(options_.output, &status) == 0 && S_ISREG(status.st_mode));
  line_holder = this;
  // Waits end on time rather than up to 50 us late: the spinner's 72 waits a
  // pass then add up to its length more closely.
  found_timer_slack_ = prctl(PR_GET_TIMERSLACK);
  if (found_timer_slack_ > 0) prctl(PR_SET_TIMERSLACK, 1UL);
  if (!take_signals() || !take_terminal()) {
    give_back_line();
    caller_gone_ = 1;  // a line that cannot be set up carries nothing
  }
}

bool Host::take_signals() {
  if (sigprocmask(SIG_SETMASK, nullptr, &found_mask_) != 0) return false;
  mask_taken_ = true;
  // The SIGHUP handler counts this up, and every wait watches it: a hangup
  // that lands between a check of caller_gone_ and the sleep after it still
  // ends the sleep at once.
  hangup_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (hangup_fd_ < 0 || !watch_line()) return false;
  sigset_t terminal_signals;  // those whose handlers touch the terminal
  sigemptyset(&terminal_signals);
  for (int signal_number : {SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGCONT})
    sigaddset(&terminal_signals, signal_number);
  for (int signal_number : held_signals) {
    struct sigaction action = {};
    action.sa_mask = terminal_signals;  // none of those runs inside another
    if (signal_number == SIGPIPE) {
      action.sa_handler = SIG_IGN;  // a closed line shows as a failed write
    } else if (signal_number == SIGHUP) {
      action.sa_handler = note_hangup;
    } else if (signal_number == SIGTSTP && is_ignored(SIGTSTP)) {
      action.sa_handler = SIG_IGN;  // a host that keeps its doors from stopping
    } else if (signal_number == SIGTSTP || signal_number == SIGCONT) {
      action.sa_handler = signal_number == SIGTSTP ? stop_on_signal : continue_on_signal;
      action.sa_flags = SA_RESTART;  // a stop and a start go unnoticed by a write or a read
    } else {
      action.sa_handler = end_on_signal;
    }
    // No SA_RESTART for the others: a hangup interrupts a write that waits for
    // room on the line.
    if (sigaction(signal_number, &action, &found_actions_[signals_taken_]) != 0) return false;
    ++signals_taken_;
  }
  // Every handled signal gets through, whatever mask the door was started with.
  sigset_t mask = found_mask_;
  for (int signal_number : held_signals) sigdelset(&mask, signal_number);
  return sigprocmask(SIG_SETMASK, &mask, nullptr) == 0;
}

// The epoll set every wait sleeps in: the hangup eventfd, and the line for its
// end only (a key does not wake it). A line that epoll cannot watch (a file,
// /dev/null) has no end to wait for.
bool Host::watch_line() {
  watch_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (watch_fd_ < 0) return false;
  epoll_event hangup{};
  hangup.events = EPOLLIN;
  hangup.data.fd = hangup_fd_;
  if (epoll_ctl(watch_fd_, EPOLL_CTL_ADD, hangup_fd_, &hangup) != 0) return false;
  // EPOLLHUP and EPOLLERR come unasked: a pty or pipe hung up, a socket reset.
  // EPOLLRDHUP is a socket whose other end shut down its writing.
  epoll_event line{};
  line.events = EPOLLRDHUP;
  line.data.fd = options_.input;
  epoll_ctl(watch_fd_, EPOLL_CTL_ADD, options_.input, &line);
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
  raw_settings_ = raw_settings(found_settings_);
  terminal_held_ = 1;
  termios now;
  return tcsetattr(terminal_, TCSANOW, &raw_settings_) == 0 && tcgetattr(terminal_, &now) == 0 &&
         raw_mode_holds(raw_settings_, now);
}

void Host::give_back_line() {
  flush_output();
  if (mask_taken_) {
    // Held off from here on: a stop or a start that comes now finds the
    // terminal given back and the signal's own action in place.
    sigset_t job_control;
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGTSTP);
    sigaddset(&job_control, SIGCONT);
    sigprocmask(SIG_BLOCK, &job_control, nullptr);
  }
  terminal_held_ = 0;
  restore_terminal();
  if (mask_taken_) sigprocmask(SIG_SETMASK, &found_mask_, nullptr);
  mask_taken_ = false;
  while (signals_taken_ > 0) {
    --signals_taken_;
    sigaction(held_signals[signals_taken_], &found_actions_[signals_taken_], nullptr);
  }
  if (line_holder == this) line_holder = nullptr;
  if (found_timer_slack_ > 0)
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(found_timer_slack_));
  found_timer_slack_ = -1;
  if (watch_fd_ >= 0) ::close(watch_fd_);
  watch_fd_ = -1;
  if (hangup_fd_ >= 0) ::close(hangup_fd_);  // no handler of ours is left to count it up
  hangup_fd_ = -1;
}

// The one way the terminal gets its settings back. Safe to call twice and from
// a signal handler.
void Host::restore_terminal() {
  if (!terminal_taken_) return;
  tcsetattr(terminal_, TCSANOW, &found_settings_);
  terminal_taken_ = 0;
}

// Raw mode again while the host holds the terminal. Safe from a signal handler.
void Host::retake_terminal() {
  if (!terminal_held_) return;
  terminal_taken_ = 1;
  tcsetattr(terminal_, TCSANOW, &raw_settings_);
}

// Sends what is held, unless a write of it is already under way (its bytes
// may be partly out), then ends as the signal would.
void Host::end_on_signal(int signal_number) {
  if (Host* host = line_holder) {
    if (!host->sending_ && !host->caller_gone_)
      write_fully(host->options_.output, host->output_.data(),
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
  Host* host = line_holder;
  if (host == nullptr) return;
  const int saved_errno = errno;  // this may land between a failed call and its errno check
  host->caller_gone_ = 1;
  const std::uint64_t one = 1;
  if (::write(host->hangup_fd_, &one, sizeof one) < 0) {
  }  // the count is already non-zero: the waits see it either way
  errno = saved_errno;
}

// The terminal's own settings for the shell while the door is stopped, then
// the stop itself, as SIGTSTP's default action; raw mode again when the door
// goes on, or at once when the stop is dropped (a process group with no
// shell to start it again is never stopped).
void Host::stop_on_signal(int) {
  const int saved_errno = errno;
  Host* host = line_holder;
  if (host != nullptr) host->restore_terminal();
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  struct sigaction ours;
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // the door stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (host != nullptr) host->retake_terminal();
  errno = saved_errno;
}

// Going on after any stop (also SIGSTOP, which no handler sees): the shell
// may have set the terminal for itself meanwhile.
void Host::continue_on_signal(int) {
  const int saved_errno = errno;
  if (Host* host = line_holder) host->retake_terminal();
  errno = saved_errno;
}

// --- Keys.

Key Host::read_key() {
  sleep_off_owed_delay();
  flush_output();
  for (;;) {
    if (pending_key_ >= 0) {
      Key key{false, static_cast<std::uint8_t>(pending_key_)};
      pending_key_ = -1;
      return key;
    }
    if (caller_gone_) return {true, 0};
    pollfd watched[] = {{options_.input, POLLIN, 0}, {hangup_fd_, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) {
      if (errno != EINTR) caller_gone_ = 1;
    } else if (watched[1].revents != 0) {
      caller_gone_ = 1;  // the hangup handler has set it already
    } else if (watched[0].revents & POLLIN) {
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
void Host::set_idle_limit(std::uint32_t) {}

bool Host::use_socket_line(std::int64_t) { return false; }

KeyState Host::test_key() {
  sleep_off_owed_delay();
  flush_output();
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

// Bytes are held until the next flush; a block as large as the buffer goes
// out at once, after what was held.
bool Host::write_line(std::span<const std::uint8_t> bytes) {
  if (caller_gone_) return false;
  if (bytes.empty()) return true;
  auto used = static_cast<std::size_t>(buffered_);
  if (used + bytes.size() > output_.size()) {
    flush_output();
    if (caller_gone_) return false;
    used = 0;
  }
  if (bytes.size() >= output_.size()) {
    sleep_off_owed_delay();
    sending_ = 1;
    bool sent = send(bytes.data(), bytes.size());
    sending_ = 0;
    if (!sent) {
      caller_gone_ = 1;
      return false;
    }
  } else {
    std::memcpy(output_.data() + used, bytes.data(), bytes.size());
    buffered_ = static_cast<sig_atomic_t>(used + bytes.size());  // only after the copy
  }
  note_written(bytes.size());
  return true;
}

// Sends what is held, at its moment: after the delays owed before it. A
// failure means the caller is gone. Once the caller is gone, what is held is
// dropped.
void Host::flush_output() {
  if (buffered_ == 0) return;
  sleep_off_owed_delay();
  sending_ = 1;  // from here on the ending handlers leave these bytes alone
  if (!send(output_.data(), static_cast<std::size_t>(buffered_))) caller_gone_ = 1;
  buffered_ = 0;
  sending_ = 0;
}

// Writes every byte; false when the caller is gone. A hangup interrupts a
// write that waits for room on the line.
bool Host::send(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (caller_gone_) return false;
    ssize_t written = ::write(options_.output, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      wait_for_room();  // a line handed over in non-blocking mode
    } else if (written == 0 || errno != EINTR) {
      return false;  // EPIPE, EIO: the caller is gone
    }
  }
  return true;
}

void Host::wait_for_room() {
  pollfd watched[] = {{options_.output, POLLOUT, 0}, {hangup_fd_, POLLIN, 0}};
  poll(watched, 2, -1);
}

// --- The end of the process.

void Host::end(std::uint8_t status) {
  sleep_off_owed_delay();
  flush_output();
  if (last_bytes_grace_due(caller_gone_)) wait_ms(last_bytes_ms);
  give_back_line();
  _exit(status);
}

// --- Waits: they sleep, and end early when the caller is gone.

// A short delay is owed (see host.h): what is held goes out now, at its
// moment, and the delay is added to what is owed after it.
void Host::delay_ms(std::uint16_t ms) {
  if (ms > short_delay_ms) return wait_ms(ms);
  flush_output();
  if (caller_gone_) return;
  owed_ms_ += ms;
}

// Sleeps off the owed delays in one wait, timed from now, with no clock
// reading (see docs/BENCHMARKS.md for what one costs a spinning node). Each
// sleep so ends a little late, by the wake-up's own latency, and a step that
// comes late is never made up for by cutting the next delay short. An early
// wake-up that is not the caller's end (a stop and a start) sleeps the whole
// delay again.
void Host::sleep_off_owed_delay() {
  if (owed_ms_ == 0) return;
  const auto ms = static_cast<int>(owed_ms_);
  owed_ms_ = 0;
  if (!caller_gone_ && !sleep_watching(ms) && !caller_gone_) sleep_watching(ms);
}

void Host::pause_seconds(std::uint16_t seconds) { wait_ms(seconds * 1000u); }

// Sleeps until the deadline by the clock, through any early wake-up.
void Host::wait_ms(std::uint32_t ms) {
  sleep_off_owed_delay();
  flush_output();
  const std::int64_t deadline = monotonic_ns() + ms * 1'000'000LL;
  while (!caller_gone_) {
    std::int64_t left = deadline - monotonic_ns();
    if (left <= 0) return;
    sleep_watching(static_cast<int>((left + 999'999) / 1'000'000));  // whole ms, rounded up
  }
}

// Sleeps up to `ms` in the epoll set. True when the time ran out; false when
// woken early: the caller gone, or a signal (a stop and a start).
//
// Every event in the set is the caller's end (a key never wakes it): the
// hangup, or the line's end, which counts as the caller gone even with keys
// still unread on the line. Nobody is left to see what those keys would lead
// to, and sleeping on would hold the node for a caller who has left.
bool Host::sleep_watching(int ms) {
  epoll_event events[2];
  const int ready = epoll_wait(watch_fd_, events, 2, ms);
  if (ready == 0) return true;
  if (ready > 0 || errno != EINTR) caller_gone_ = 1;  // the end, or no way left to wait on the line
  return false;
}

}  // namespace korvane
