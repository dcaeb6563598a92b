// The caller's line: keys, output, the terminal's mode, signals, waits and
// the end of the process.
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

// Writes what the line takes at once, never waiting for room: the bytes
// taken, 0 when it takes none just now, -1 when it takes no more (EPIPE, EIO:
// the caller is gone). Safe in a signal handler.
ssize_t write_now(int fd, bool socket, const std::uint8_t* bytes, std::size_t count) {
  for (;;) {
    ssize_t written =
        socket ? ::send(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, bytes, count);
    if (written > 0) return written;
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }
}

// The signals whose default action ends the process, and that a handler can
// catch: each restores the terminal before it ends the door.
bool ends_the_process(int signal_number) {
  switch (signal_number) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
    case SIGSYS:
      return true;
    default:
      return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
  }
}

// The milliseconds to sleep for `ns` nanoseconds, rounded up.
int whole_ms(std::int64_t ns) {
  constexpr std::int64_t most = 1'000'000'000;  // about 11 days: poll takes an int
  return static_cast<int>((std::min(ns, most * 1'000'000) + 999'999) / 1'000'000);
}

// The longest a write may take nothing, whatever the idle limit.
constexpr std::int64_t longest_stall_ns = 60'000'000'000LL;
// A wait for room that the line promised and then did not give sleeps this
// long before it tries again, rather than spinning.
constexpr int retry_step_ms = 18;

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
  if (!is_open(options_.output)) end(status_caller_gone);
  input_closed_ = !is_open(options_.input);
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

// The signals and the waits' epoll set are taken with the host; the line
// itself (its terminal's mode, its watch in the set) at its first use, so
// that a drop file read before then may name another line.
void Host::take_line() {
  struct stat status;
  const bool known = fstat(options_.output, &status) == 0;
  set_output_is_file(known && S_ISREG(status.st_mode));
  output_is_socket_ = known && S_ISSOCK(status.st_mode);
  write_fd_ = options_.output;
  if (known && !S_ISREG(status.st_mode) && !output_is_socket_) open_private_output();
  line_holder = this;
  // Waits end on time rather than up to 50 us late: the spinner's 72 waits a
  // pass then add up to its length more closely.
  found_timer_slack_ = prctl(PR_GET_TIMERSLACK);
  if (found_timer_slack_ > 0) prctl(PR_SET_TIMERSLACK, 1UL);
  if (!take_signals()) {
    give_back_line();
    caller_gone_ = 1;  // a line that cannot be set up carries nothing
  }
}

// Before the first key, write or wait on the line.
void Host::hold_line() {
  if (line_held_ || caller_gone_) return;
  if (input_closed_) end(status_caller_gone);  // no caller: no socket was given in its place
  line_held_ = true;
  if (!watch_line() || !take_terminal()) {
    give_back_line();
    caller_gone_ = 1;
  }
}

bool Host::take_signals() {
  if (sigprocmask(SIG_SETMASK, nullptr, &found_mask_) != 0) return false;
  mask_taken_ = true;
  // The SIGHUP handler counts this up, and every wait watches it: a hangup
  // that lands between a check of caller_gone_ and the sleep after it still
  // ends the sleep at once.
  hangup_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (hangup_fd_ < 0 || !watch_hangup()) return false;
  // No handler of ours runs inside another.
  sigset_t held_in_handlers;
  sigemptyset(&held_in_handlers);
  for (int signal_number = 1; signal_number < signal_count; ++signal_number)
    if (ends_the_process(signal_number) || signal_number == SIGTSTP || signal_number == SIGCONT)
      sigaddset(&held_in_handlers, signal_number);
  for (int signal_number = 1; signal_number < signal_count; ++signal_number) {
    if (!ends_the_process(signal_number) && signal_number != SIGTSTP && signal_number != SIGCONT)
      continue;
    const bool needed = signal_number == SIGPIPE || signal_number == SIGHUP ||
                        signal_number == SIGTSTP || signal_number == SIGCONT;
    if (!take_signal(signal_number, held_in_handlers) && needed) return false;
  }
  // Every handled signal gets through, whatever mask the door was started with.
  sigset_t mask = found_mask_;
  for (int signal_number : unblocked_signals) sigdelset(&mask, signal_number);
  if (sigprocmask(SIG_SETMASK, &mask, nullptr) != 0) return false;
  sleep_mask_ = mask;
  sigaddset(&sleep_mask_, SIGTSTP);
  sigaddset(&sleep_mask_, SIGCONT);
  return true;
}

// Sets the door's action for one signal, keeping the one found to give back.
// A signal the door was started with ignored stays ignored: a board that
// keeps its doors from being interrupted or stopped. SIGCONT is taken all
// the same: it does not end or stop the door, and raw mode is owed back after
// a stop.
bool Host::take_signal(int signal_number, const sigset_t& held_in_handlers) {
  struct sigaction action = {};
  action.sa_mask = held_in_handlers;
  if (signal_number == SIGPIPE || (signal_number != SIGCONT && is_ignored(signal_number))) {
    action.sa_handler = SIG_IGN;  // for SIGPIPE: a closed line shows as a failed write
  } else if (signal_number == SIGHUP) {
    action.sa_handler = note_hangup;
  } else if (signal_number == SIGTSTP || signal_number == SIGCONT) {
    action.sa_handler = signal_number == SIGTSTP ? stop_on_signal : continue_on_signal;
    action.sa_flags = SA_RESTART;  // a stop and a start go unnoticed by a read
  } else {
    action.sa_handler = end_on_signal;
  }
  if (sigaction(signal_number, &action, &found_actions_[signal_number]) != 0) return false;
  signal_taken_[signal_number] = true;
  return true;
}

// The epoll set every wait sleeps in: the hangup eventfd, and (watch_line)
// the line for its end only (a key does not wake it).
bool Host::watch_hangup() {
  watch_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (watch_fd_ < 0) return false;
  epoll_event hangup{};
  hangup.events = EPOLLIN;
  hangup.data.fd = hangup_fd_;
  return epoll_ctl(watch_fd_, EPOLL_CTL_ADD, hangup_fd_, &hangup) == 0;
}

// A line that epoll cannot watch (a file, /dev/null) has no end to wait for.
bool Host::watch_line() {
  if (watch_fd_ < 0) return false;
  // EPOLLHUP and EPOLLERR come unasked: a pty or pipe hung up, a socket reset.
  // EPOLLRDHUP is a socket whose other end shut down its writing.
  epoll_event line{};
  line.events = EPOLLRDHUP;
  line.data.fd = options_.input;
  epoll_ctl(watch_fd_, EPOLL_CTL_ADD, options_.input, &line);
  return true;
}

// A pipe or a terminal is opened again, non-blocking, through /proc: the
// same line in a description of the door's own, whose mode the board (which
// may share the one it handed over) never sees. Without /proc, or where the
// line was handed over non-blocking already, the output is written as it is.
void Host::open_private_output() {
  const int flags = fcntl(options_.output, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return;
  char path[32] = "/proc/self/fd/";
  int digits = 0;
  char reversed[12];
  for (int fd = options_.output; digits == 0 || fd > 0; fd /= 10)
    reversed[digits++] = '0' + fd % 10;
  std::size_t at = std::strlen(path);
  while (digits > 0) path[at++] = reversed[--digits];
  path[at] = '\0';
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat found, opened;
  if (fstat(options_.output, &found) != 0 || fstat(fd, &opened) != 0 ||
      found.st_dev != opened.st_dev || found.st_ino != opened.st_ino ||
      found.st_rdev != opened.st_rdev) {
    ::close(fd);
    return;
  }
  write_fd_ = fd;
  private_output_ = true;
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

void Host::give_back_line(bool ending) {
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
  if (mask_taken_) {
    // A door on its way out keeps SIGHUP held: a hangup that comes after the
    // door saw the line's end (a pty says so before the kernel sends the
    // signal) then finds the found action in place and would end the door by
    // the signal instead of with its status. _exit discards it.
    sigset_t mask = found_mask_;
    if (ending) sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
  }
  mask_taken_ = false;
  for (int signal_number = signal_count - 1; signal_number > 0; --signal_number) {
    if (!signal_taken_[signal_number]) continue;
    sigaction(signal_number, &found_actions_[signal_number], nullptr);
    signal_taken_[signal_number] = false;
  }
  if (line_holder == this) line_holder = nullptr;
  if (found_timer_slack_ > 0)
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(found_timer_slack_));
  found_timer_slack_ = -1;
  if (watch_fd_ >= 0) ::close(watch_fd_);
  watch_fd_ = -1;
  if (hangup_fd_ >= 0) ::close(hangup_fd_);  // no handler of ours is left to count it up
  hangup_fd_ = -1;
  if (private_output_) ::close(write_fd_);
  private_output_ = false;
  write_fd_ = options_.output;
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

// Sends what is held and the line takes at once, unless a write of it is
// already under way (its bytes may be partly out), restores the terminal,
// then ends as the signal would. A fault (SIGSEGV, SIGBUS, ...) comes back
// at once with its default action when this returns.
void Host::end_on_signal(int signal_number) {
  if (Host* host = line_holder) {
    if (!host->sending_ && !host->caller_gone_)
      write_now(host->write_fd_, host->output_is_socket_, host->output_.data(),
                static_cast<std::size_t>(host->buffered_));  // what the line takes at once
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
  hold_line();
  sleep_off_owed_delay();
  flush_output();
  for (;;) {
    if (pending_key_ >= 0) {
      Key key{false, static_cast<std::uint8_t>(pending_key_)};
      pending_key_ = -1;
      return key;
    }
    if (caller_gone_) return {true, 0};
    int timeout = -1;
    if (idle_limit_ns_ > 0) {
      const std::int64_t left = last_key_ns_ + idle_limit_ns_ - monotonic_ns();
      if (left <= 0) return {false, 0, true};
      timeout = whole_ms(left);
    }
    pollfd watched[] = {{options_.input, POLLIN, 0}, {hangup_fd_, POLLIN, 0}};
    const int ready = poll(watched, 2, timeout);
    if (ready < 0) {
      if (errno != EINTR) caller_gone_ = 1;
    } else if (ready == 0) {
      // The idle limit, found at the top.
    } else if (watched[1].revents != 0) {
      caller_gone_ = 1;  // the hangup handler has set it already
    } else if (watched[0].revents & POLLIN) {
      std::uint8_t byte;
      ssize_t got = ::read(options_.input, &byte, 1);
      if (got == 1) {
        if (!is_key(byte)) continue;  // a telnet command's byte
        last_key_ns_ = monotonic_ns();
        return {false, byte};
      }
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) caller_gone_ = 1;
    } else {
      caller_gone_ = 1;  // POLLHUP, POLLERR or POLLNVAL with nothing to read
    }
  }
}

// On a socket line a byte is a key unless telnet's rules take it (it
// belongs to a command); on any other line every byte is one.
bool Host::is_key(std::uint8_t& byte) { return !telnet_ || telnet_input_.take(byte, byte); }

void Host::set_idle_limit(std::uint32_t seconds) {
  idle_limit_ns_ = seconds * 1'000'000'000LL;
  last_key_ns_ = monotonic_ns();
}

// Taken only while the door has used no line yet (run does it before its
// first write); a later switch gives the old line back first.
bool Host::use_socket_line(std::int64_t handle, bool telnet) {
  if (handle < 0 || handle > INT_MAX) {
    socket_error_ = EBADF;
    return false;
  }
  const int fd = static_cast<int>(handle);
  int type = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) {
    socket_error_ = errno;  // EBADF: not open; ENOTSOCK: a file, a pipe, a terminal
    return false;
  }
  if (type != SOCK_STREAM) {
    socket_error_ = EPROTOTYPE;  // a datagram socket carries no caller
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peer_size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
    socket_error_ = errno;  // ENOTCONN: a listening or unconnected socket has no caller
    return false;
  }
  flush_output();
  if (line_held_) {
    restore_terminal();
    terminal_held_ = 0;
    epoll_ctl(watch_fd_, EPOLL_CTL_DEL, options_.input, nullptr);
    line_held_ = false;
  }
  options_.input = fd;
  options_.output = fd;
  input_closed_ = false;
  if (private_output_) ::close(write_fd_);
  private_output_ = false;
  write_fd_ = fd;
  output_is_socket_ = true;  // written with MSG_DONTWAIT, never blocking
  set_output_is_file(false);
  telnet_ = telnet;
  return true;
}

bool Host::standard_input_is_line() {
  if (input_closed_) return false;
  struct stat input;
  struct stat null_device;
  if (fstat(options_.input, &input) != 0) return false;
  if (S_ISREG(input.st_mode)) return false;
  return !(S_ISCHR(input.st_mode) && stat("/dev/null", &null_device) == 0 &&
           S_ISCHR(null_device.st_mode) && input.st_rdev == null_device.st_rdev);
}

// Whether no key has been taken for the idle limit.
bool Host::idle_now() {
  return idle_limit_ns_ > 0 && monotonic_ns() - last_key_ns_ >= idle_limit_ns_;
}

// Reads the waiting byte ahead into pending_key_, so that the end of the input
// shows here rather than as a key that never comes. Telnet commands on the
// line are taken on the way, up to a bound, so that a flood of them never
// holds the test up.
KeyState Host::test_key() {
  hold_line();
  sleep_off_owed_delay();
  flush_output();
  if (pending_key_ >= 0) return KeyState::waiting;
  if (caller_gone_) return KeyState::gone;
  constexpr int most_bytes_looked_at = 64;
  for (int looked = 0; looked < most_bytes_looked_at; ++looked) {
    pollfd line{options_.input, POLLIN, 0};
    int ready = poll(&line, 1, 0);
    if (ready == 0 || (ready < 0 && errno == EINTR))
      return idle_now() ? KeyState::idle : KeyState::none;
    std::uint8_t byte;
    ssize_t got = 0;
    if (ready > 0 && (line.revents & POLLIN)) got = ::read(options_.input, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return KeyState::none;
    if (got != 1) {
      caller_gone_ = 1;  // the end of the input, an error, or a hangup with nothing to read
      return KeyState::gone;
    }
    if (is_key(byte)) {
      pending_key_ = byte;
      last_key_ns_ = monotonic_ns();
      return KeyState::waiting;
    }
  }
  return idle_now() ? KeyState::idle : KeyState::none;  // telnet commands only, so far
}

// --- Output.

// Bytes are held until the next flush; a block as large as the buffer goes
// out at once, after what was held.
bool Host::write_line(std::span<const std::uint8_t> bytes) {
  hold_line();
  if (caller_gone_) return false;
  if (bytes.empty()) return true;
  if (telnet_) return write_escaped(bytes);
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

// The bytes with every 0xFF doubled, held as far as the buffer has room,
// which goes out whenever it is full.
bool Host::write_escaped(std::span<const std::uint8_t> bytes) {
  note_written(bytes.size());
  while (!bytes.empty()) {
    auto used = static_cast<std::size_t>(buffered_);
    TelnetEscaped done = escape_output(bytes, std::span(output_).subspan(used));
    buffered_ = static_cast<sig_atomic_t>(used + done.written);  // only after the copy
    bytes = bytes.subspan(done.taken);
    if (!bytes.empty()) flush_output();
    if (caller_gone_) return false;
  }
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

// Writes every byte; false when the caller is gone. A line that takes
// nothing is waited on, and watched for its end, as every wait does; one that
// has taken nothing for the stall limit is a caller gone. Bytes taken, however
// few, start that count again.
bool Host::send(const std::uint8_t* bytes, std::size_t count) {
  std::int64_t stalled_since = 0;  // 0: the last write took bytes
  bool room_promised = false;      // the last wait ended with the line writable
  while (count > 0) {
    if (caller_gone_) return false;
    const ssize_t written = write_now(write_fd_, output_is_socket_, bytes, count);
    if (written < 0) return false;  // EPIPE, EIO: the caller is gone
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
      stalled_since = 0;
      room_promised = false;
      continue;
    }
    if (stalled_since == 0) stalled_since = monotonic_ns();
    if (!wait_for_room(stalled_since, room_promised)) return false;
    room_promised = true;
  }
  return true;
}

// The stall limit: the idle limit, at most a minute (a minute with none).
std::int64_t Host::stall_limit_ns() const {
  return idle_limit_ns_ > 0 && idle_limit_ns_ < longest_stall_ns ? idle_limit_ns_
                                                                 : longest_stall_ns;
}

// Sleeps until the line has room, watching it for its end in the same epoll
// set as every wait. False, with the caller gone, at the line's end or once
// nothing was taken for the stall limit. A line that said it had room and
// then took nothing is given a step before it is tried again.
bool Host::wait_for_room(std::int64_t stalled_since_ns, bool room_promised) {
  const std::int64_t deadline = stalled_since_ns + stall_limit_ns();
  for (;;) {
    if (caller_gone_) return false;
    const std::int64_t left = deadline - monotonic_ns();
    if (left <= 0) {
      caller_gone_ = 1;  // the line has stalled: nobody reads it
      return false;
    }
    pollfd watched[] = {{watch_fd_, POLLIN, 0}, {write_fd_, POLLOUT, 0}};
    const int timeout = room_promised ? std::min(retry_step_ms, whole_ms(left)) : whole_ms(left);
    const int ready = poll(watched, room_promised ? 1 : 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;  // on to the same deadline
      caller_gone_ = 1;
      return false;
    }
    if (watched[0].revents != 0 || (watched[1].revents & (POLLERR | POLLHUP | POLLNVAL))) {
      caller_gone_ = 1;  // the hangup, or the line's end
      return false;
    }
    if (room_promised && ready == 0) return true;  // the step is over: try again
    if (watched[1].revents & POLLOUT) return true;
  }
}

// --- The end of the process.

void Host::end(std::uint8_t status) {
  sleep_off_owed_delay();
  flush_output();
  if (last_bytes_grace_due(caller_gone_)) wait_ms(last_bytes_ms);
  give_back_line(true);
  _exit(status);
}

// --- Waits: they sleep, and end early when the caller is gone.

// A short delay is owed (see host.h): what is held goes out now, at its
// moment, and the delay is added to what is owed after it.
void Host::delay_ms(std::uint16_t ms) {
  hold_line();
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
  if (!caller_gone_ && !sleep_watching(ms, true) && !caller_gone_) sleep_watching(ms, true);
}

void Host::pause_seconds(std::uint16_t seconds) { wait_ms(seconds * 1000u); }

// Sleeps until the deadline by the clock, through any early wake-up.
void Host::wait_ms(std::uint32_t ms) {
  hold_line();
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
//
// An owed sleep (hold_job_control) holds off stops and starts until it ends,
// a few milliseconds at most: no storm of them can cut the spinner's steps
// short, and no clock reading is needed to go on to the step's end.
bool Host::sleep_watching(int ms, bool hold_job_control) {
  epoll_event events[2];
  const int ready = hold_job_control ? epoll_pwait(watch_fd_, events, 2, ms, &sleep_mask_)
                                     : epoll_wait(watch_fd_, events, 2, ms);
  if (ready == 0) return true;
  if (ready > 0 || errno != EINTR) caller_gone_ = 1;  // the end, or no way left to wait on the line
  return false;
}

}  // namespace korvane
