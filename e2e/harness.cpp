#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

constexpr int data_directory_line = 18;  // of the drop file, counted from 1

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pty {
  int master = -1;
  int slave = -1;
};

Pty open_pty() {
  Pty pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) fail("posix_openpt");
  pty.slave = open(ptsname(pty.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) fail("open the pty's slave");
  return pty;
}

// In a job's shell: waits for the door, then ends as it ended.
[[noreturn]] void end_as(pid_t door) {
  int status = 0;
  while (waitpid(door, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// In a job: a process group of its own, made the terminal's foreground, as a
// shell's child does before it runs the command.
void take_foreground() {
  setpgid(0, 0);
  sigset_t ttou, found;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);  // sent to a background group that sets the foreground
  sigprocmask(SIG_BLOCK, &ttou, &found);
  tcsetpgrp(0, getpgrp());
  sigprocmask(SIG_SETMASK, &found, nullptr);
}

// In the child: `keys` becomes stdin, `screen` stdout and `log` stderr, a
// socket line (or -1) door_socket_descriptor, and the door starts with default signal handling, in
// a session of its own (or as a job of that session, whose pid goes to `report`).
[[noreturn]] void start_door(int keys, int screen, int log, int socket, const Launch& launch,
                             int report, const char* cwd, const std::vector<char*>& argv) {
  setsid();
  if (launch.line == LineKind::pty && launch.controlling_terminal) ioctl(keys, TIOCSCTTY, 0);
  dup2(keys, 0);
  dup2(screen, 1);
  dup2(log, 2);
  // Inherited: the copy has no close-on-exec, nor the socket when it is
  // already that descriptor, which dup2 would leave as it is.
  if (socket == door_socket_descriptor) fcntl(socket, F_SETFD, 0);
  if (socket >= 0 && socket != door_socket_descriptor) dup2(socket, door_socket_descriptor);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  for (int ignored : launch.ignored_signals) signal(ignored, SIG_IGN);
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT ends the door without a core file
  if (launch.job_control) {
    pid_t door = fork();
    if (door > 0) {
      if (::write(report, &door, sizeof door) != sizeof door) _exit(127);
      end_as(door);
    }
    take_foreground();
  }
  for (int fd : launch.closed) ::close(fd);
  if (chdir(cwd) == 0) execv(argv[0], argv.data());
  _exit(127);
}

// The door's end of a socket of the kind asked for; for a connected one,
// the harness's end goes to `harness`.
int socket_beside(SocketBeside kind, int& harness) {
  int ends[2] = {-1, -1};
  switch (kind) {
    case SocketBeside::connected:
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("socketpair");
      harness = ends[0];
      return ends[1];
    case SocketBeside::listening:
    case SocketBeside::unconnected:
      ends[1] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (ends[1] < 0) fail("socket");
      if (kind == SocketBeside::listening && listen(ends[1], 1) != 0) fail("listen");
      return ends[1];
    case SocketBeside::none:
      break;
  }
  return -1;
}

}  // namespace

std::string with_line(const std::string& text, int number, const std::string& line) {
  std::size_t start = 0;
  for (int i = 1; i < number; ++i) start = text.find('\n', start) + 1;
  return text.substr(0, start) + line + text.substr(text.find('\n', start));
}

std::string name_of(LineKind line) {
  switch (line) {
    case LineKind::pty:
      return "pty";
    case LineKind::pipes:
      return "pipes";
    case LineKind::socket:
      return "socket";
    case LineKind::socket_descriptor:
      return "socket_descriptor";
  }
  return "?";
}

Door::Door(const Launch& launch) {
  ::signal(SIGPIPE, SIG_IGN);  // a send to a door that has gone fails instead
  std::vector<std::string> words{launch.program.string()};
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string cwd = launch.cwd.string();

  int door_line = -1;    // the door's stdin, and its stdout and stderr too
  int door_screen = -1;  // unless it has a stdout of its own (pipes)
  int door_socket = -1;  // a socket line apart from them
  switch (launch.line) {
    case LineKind::pty: {
      Pty pty = open_pty();
      if (launch.settings && tcsetattr(pty.slave, TCSANOW, &*launch.settings) != 0)
        fail("set the pty's settings");
      caller_ = screen_ = pty.master;
      slave_ = door_line = pty.slave;
      break;
    }
    case LineKind::socket: {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("socketpair");
      caller_ = screen_ = ends[0];
      door_line = ends[1];
      if (launch.small_line_buffer) {
        const int bytes = 4096;  // the kernel doubles it, and holds it at its least
        setsockopt(door_line, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        setsockopt(screen_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
      }
      break;
    }
    case LineKind::socket_descriptor: {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("socketpair");
      caller_ = screen_ = ends[0];
      door_socket = ends[1];
      door_line = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (door_line < 0) fail("open /dev/null");
      break;
    }
    case LineKind::pipes: {
      int keys[2], screen[2];
      if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(screen, O_CLOEXEC) != 0) fail("pipe");
      caller_ = keys[1];
      door_line = keys[0];
      screen_ = screen[0];
      door_screen = screen[1];
      if (launch.small_line_buffer && fcntl(door_screen, F_SETPIPE_SZ, 4096) < 0)
        fail("F_SETPIPE_SZ");
      if (launch.non_blocking_output && fcntl(door_screen, F_SETFL, O_NONBLOCK) != 0)
        fail("O_NONBLOCK");
      break;
    }
  }

  if (launch.socket_beside != SocketBeside::none && door_socket < 0)
    door_socket = socket_beside(launch.socket_beside, beside_);
  int screen = door_screen >= 0 ? door_screen : door_line;
  int log = launch.sysop_log.empty()
                ? screen
                : open(launch.sysop_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) fail("open the sysop's log");
  if (launch.output_to_log) screen = log;
  int report[2];  // the job's shell sends the door's pid through it
  if (pipe2(report, O_CLOEXEC) != 0) fail("pipe");
  started_ = Clock::now();
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0)
    start_door(door_line, screen, log, door_socket, launch, report[1], cwd.c_str(), argv);
  ::close(report[1]);
  if (log != screen || launch.output_to_log) ::close(log);
  door_pid_ = pid_;
  if (launch.job_control && ::read(report[0], &door_pid_, sizeof door_pid_) != sizeof door_pid_)
    fail("read the door's pid from its shell");
  ::close(report[0]);
  if (launch.line != LineKind::pty) ::close(door_line);
  if (door_screen >= 0) ::close(door_screen);
  if (door_socket >= 0) ::close(door_socket);
}

Door::~Door() {
  if (!ending_ && pid_ > 0) {
    if (door_pid_ != pid_) kill(door_pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (screen_ != caller_) close_fd(screen_);
  close_fd(caller_);
  close_fd(slave_);
  close_fd(beside_);
}

void Door::send_beside(std::string_view bytes) {
  if (::send(beside_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(bytes.size()))
    fail("send to the socket beside");
}

std::string Door::socket_beside_received() {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = recv(beside_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

void Door::send(std::string_view keys) {
  while (!keys.empty() && caller_ >= 0) {
    ssize_t sent = ::write(caller_, keys.data(), keys.size());
    if (sent <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool Door::read_some(Milliseconds timeout) {
  if (reading_stopped_) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  if (screen_ < 0 || screen_ended_) return false;
  pollfd line{screen_, POLLIN, 0};
  if (poll(&line, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buffer[4096];
  ssize_t got = ::read(screen_, buffer, sizeof buffer);
  if (got <= 0) {
    // The door's end has closed, or the socket was shut down; keep the fd (for
    // the pty and the socket, it is the caller's end).
    if (screen_ != caller_) close_fd(screen_);
    screen_ended_ = true;
    return false;
  }
  output_.append(buffer, static_cast<std::size_t>(got));
  arrivals_.push_back({Clock::now(), output_.size()});
  return true;
}

void Door::read_waiting() {
  while (read_some(0ms)) {
  }
}

Clock::time_point Door::arrival_of(std::size_t offset) const {
  for (const Arrival& arrival : arrivals_)
    if (arrival.size > offset) return arrival.at;
  throw std::out_of_range("no byte " + std::to_string(offset) + " has been read");
}

bool Door::read_until(std::string_view text, Milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (output_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return false;
    if (!read_some(std::min(left, 10ms)) && !running() && !read_some(0ms)) {
      return output_.find(text) != std::string::npos;
    }
  }
  return true;
}

void Door::read_for(Milliseconds period) {
  auto deadline = Clock::now() + period;
  for (auto now = Clock::now(); now < deadline; now = Clock::now())
    read_some(std::min(std::chrono::ceil<Milliseconds>(deadline - now), Milliseconds(10)));
}

void Door::hang_up() {
  if (screen_ != caller_) close_fd(screen_);
  close_fd(caller_);
  screen_ = -1;
}

void Door::end_input() {
  if (screen_ == caller_) {
    if (slave_ >= 0) return hang_up();  // a pty
    shutdown(caller_, SHUT_WR);
  } else {
    close_fd(caller_);
  }
}

void Door::shut_down() {
  if (caller_ >= 0) ::shutdown(caller_, SHUT_RDWR);
}

void Door::signal(int signal_number) {
  if (!ending_) kill(door_pid_, signal_number);
}

bool Door::stopped() const {
  std::ifstream stat("/proc/" + std::to_string(door_pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::size_t name_end = line.rfind(')');  // the state follows the name in parentheses
  return name_end != std::string::npos && line.compare(name_end, 3, ") T") == 0;
}

bool Door::running() {
  if (ending_) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return true;
  Ending ending;
  ending.exited = WIFEXITED(status);
  ending.status = ending.exited ? WEXITSTATUS(status) : -1;
  ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  ending.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  ending.at = Clock::now();
  ending_ = ending;
  return false;
}

std::optional<Ending> Door::wait(Milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (running()) {
    if (Clock::now() >= deadline) return std::nullopt;
    if (!read_some(5ms) && (screen_ < 0 || screen_ended_)) usleep(5000);
  }
  read_waiting();
  return ending_;
}

termios Door::settings() const {
  termios settings{};
  if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) fail("read the pty's settings");
  return settings;
}

void Door::set_settings(const termios& settings) {
  if (slave_ < 0 || tcsetattr(slave_, TCSANOW, &settings) != 0) fail("set the pty's settings");
}

termios default_pty_settings() {
  Pty pty = open_pty();
  termios settings{};
  tcgetattr(pty.slave, &settings);
  ::close(pty.slave);
  ::close(pty.master);
  return settings;
}

termios scrambled_pty_settings() {
  termios settings = default_pty_settings();
  settings.c_iflag = ISTRIP | ICRNL | IXON | IXANY | IMAXBEL;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOCTL | ECHOKE;
  settings.c_cc[VINTR] = 0x04;     // ^D
  settings.c_cc[VSTART] = 0x03;    // ^C
  settings.c_cc[VSTOP] = 0x1C;     // ^\ .
  settings.c_cc[VEOF] = 0x17;      // ^W
  settings.c_cc[VEOL] = 0x19;      // ^Y
  settings.c_cc[VEOL2] = 0x01;     // ^A
  settings.c_cc[VREPRINT] = 0x11;  // ^Q
  settings.c_cc[VWERASE] = 0x16;   // ^V
  settings.c_cc[VLNEXT] = 0x0F;    // ^O
  settings.c_cc[VDISCARD] = 0x13;  // ^S
  settings.c_cc[VKILL] = 0x7F;     // DEL
  settings.c_cc[VMIN] = 18;
  settings.c_cc[VTIME] = 21;
  return settings;
}

std::string describe(const termios& settings) {
  std::ostringstream text;
  text << std::hex << "iflag " << settings.c_iflag << " oflag " << settings.c_oflag << " cflag "
       << settings.c_cflag << " lflag " << settings.c_lflag << " line " << +settings.c_line
       << " ispeed " << cfgetispeed(&settings) << " ospeed " << cfgetospeed(&settings) << " cc";
  for (cc_t c : settings.c_cc) text << ' ' << +c;
  return text.str();
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SampleBbs::SampleBbs() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-bbs-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  dir_ = pattern;
  // The sample BBS as examples/ builds it, laid out as a board lays out a
  // node's files: the drop file names this directory as the data directory,
  // which holds the user list under the name the door looks for.
  const std::filesystem::path sample = KORVANE_SAMPLE_BBS;
  std::string chain = read_file(sample / "chain.txt");
  write("CHAIN.TXT", with_line(chain, data_directory_line, dir_.string() + "/"));
  write("USER.LST", read_file(sample / "data" / "user.lst"));
  write("KORV.IDX", read_file(sample / "KORV.IDX"));
}

SampleBbs::~SampleBbs() { std::filesystem::remove_all(dir_); }

void SampleBbs::write(const std::string& name, std::string_view bytes) const {
  std::ofstream(dir_ / name, std::ios::binary) << bytes;
}

Launch SampleBbs::launch(LineKind line) const {
  Launch launch;
  launch.args = {chain_txt()};
  launch.cwd = dir_;
  launch.line = line;
  return launch;
}

TestSyslog::TestSyslog() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-log-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  dir_ = pattern;
  const std::string path = (dir_ / "log").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) fail("the test syslog's path is too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    fail("bind the test syslog");
  setenv("KORVANE_TEST_SYSLOG_SOCKET", path.c_str(), 1);
}

TestSyslog::~TestSyslog() {
  unsetenv("KORVANE_TEST_SYSLOG_SOCKET");
  close_fd(socket_);
  std::filesystem::remove_all(dir_);
}

std::vector<std::string> TestSyslog::lines(Milliseconds timeout) {
  std::vector<std::string> found;
  pollfd log{socket_, POLLIN, 0};
  while (poll(&log, 1, static_cast<int>(timeout.count())) > 0) {
    char datagram[2048];
    ssize_t got = recv(socket_, datagram, sizeof datagram, 0);
    if (got < 0) break;
    found.emplace_back(datagram, static_cast<std::size_t>(got));
  }
  return found;
}

}  // namespace korvane::e2e
