#include "tools/template_preview.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "sample_board.h"
#include "tools/template_check.h"  // generated: the sample board's chain.txt and user.lst

extern char** environ;

namespace korvane::templates {
namespace {

namespace fs = std::filesystem;

// The prompt the door draws once the screen is complete: the key goes in
// when it shows, so the picture holds exactly one spinner pass.
constexpr std::string_view prompt = "\x1B[1;37;40mSlap Any Key";  // ESC[1;37;40m: white on black
// Covers the door's whole run, not each wait for output.
constexpr auto door_time_limit = std::chrono::seconds(20);

struct Failure {
  std::string reason;
};

// The preview was told to stop by this signal.
struct Stopped {
  int signal;
};

// While it lives, SIGINT, SIGTERM and SIGHUP are held back and read from a
// descriptor the preview's waits watch, so that a stop always comes at a
// point where the work directory can still be removed. The programs the
// preview starts get the signal mask and actions it found.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&stops_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops_, signal);
    if (sigprocmask(SIG_BLOCK, &stops_, &before_) != 0 ||
        (fd_ = signalfd(-1, &stops_, SFD_CLOEXEC | SFD_NONBLOCK)) < 0)
      throw Failure{std::string("cannot watch for signals: ") + std::strerror(errno)};
  }
  ~StopSignals() {
    if (fd_ >= 0) close(fd_);
    sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  int fd() const { return fd_; }
  const sigset_t& stops() const { return stops_; }
  const sigset_t& mask_before() const { return before_; }
  // Throws Stopped when a stop has come.
  void check() const {
    signalfd_siginfo info{};
    if (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      throw Stopped{static_cast<int>(info.ssi_signo)};
  }

 private:
  sigset_t stops_{}, before_{};
  int fd_ = -1;
};

void write_file(const fs::path& path, std::span<const unsigned char> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw Failure{"cannot write " + path.string() + ": " + std::strerror(errno)};
}

// The sample board in a fresh directory, with the template as its KORV.IDX.
void lay_out_board(const fs::path& board, std::span<const std::uint8_t> korv_idx) {
  fs::create_directories(board / "data");
  write_file(board / "chain.txt", sample_chain_txt);
  write_file(board / "data" / "user.lst", sample_user_lst);
  write_file(board / "KORV.IDX", korv_idx);
}

class Pipe {
 public:
  Pipe() {
    // Close-on-exec keeps the spare ends out of the children, which get only the copies made by
    // dup2. A door that held the write end of its own input would never see it end.
    if (pipe2(fds_, O_CLOEXEC) != 0) throw Failure{std::string("pipe: ") + std::strerror(errno)};
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read() { close_fd(fds_[0]); }
  void close_write() { close_fd(fds_[1]); }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    // Marks the end as closed, so the destructor does not close a number that has since been given
    // to another file.
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

// Starts `argv` in `directory` with the given standard input and output; its
// standard error goes nowhere, so nothing of it mixes with the preview's.
pid_t start(const std::vector<std::string>& argv, const fs::path& directory, int in, int out,
            const StopSignals& stops) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&attributes, &stops.mask_before());
  posix_spawnattr_setsigdefault(&attributes, &stops.stops());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error == ENOENT && argv[0] == "ansilove")
    throw Failure{"cannot run ansilove: it is not installed (install the ansilove package)"};
  if (error != 0) throw Failure{"cannot run " + argv[0] + ": " + std::strerror(error)};
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Ends `pid` at once and takes its status.
void end(pid_t pid) {
  kill(pid, SIGKILL);
  wait_for(pid);
}

// Waits for `pid` to end, or for a stop: then it is ended first.
int wait_or_stop(pid_t pid, const StopSignals& stops) {
  constexpr int look_every_ms = 50;
  for (;;) {
    int status = 0;
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) return status;
    pollfd stop{stops.fd(), POLLIN, 0};
    if (poll(&stop, 1, look_every_ms) > 0) {
      end(pid);
      stops.check();
    }
  }
}

// A door that has already ended (or closed its input) takes no key: that is
// no failure of the preview's, and the door's status tells what happened.
void send(const Pipe& to, char key) {
  if (write(to.write_end(), &key, 1) != 1 && errno != EPIPE)
    throw Failure{std::string("cannot type to the door: ") + std::strerror(errno)};
}

// Runs the door as a caller would: "y" to its question, a key once the prompt
// spins. Returns everything it wrote.
std::string run_door(const std::string& door, const fs::path& board, const StopSignals& stops) {
  Pipe keys, screen;
  pid_t pid = start({door, "chain.txt"}, board, keys.read_end(), screen.write_end(), stops);
  keys.close_read();
  screen.close_write();
  send(keys, 'y');

  std::string output;
  bool pressed = false;
  auto deadline = std::chrono::steady_clock::now() + door_time_limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready[] = {{screen.read_end(), POLLIN, 0}, {stops.fd(), POLLIN, 0}};
    if (left.count() <= 0 || poll(ready, 2, static_cast<int>(left.count())) == 0) {
      end(pid);
      throw Failure{"the door did not finish its screen"};
    }
    if (ready[1].revents != 0) {
      end(pid);
      stops.check();
    }
    if (ready[0].revents == 0) continue;
    char chunk[4096];
    ssize_t got = read(screen.read_end(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(chunk, static_cast<std::size_t>(got));
    if (!pressed && output.find(prompt) != std::string::npos) {
      send(keys, 'x');
      pressed = true;
    }
  }
  keys.close_write();
  int status = wait_or_stop(pid, stops);
  if (!pressed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Failure{"the door did not draw its screen over the template (it ended with " +
                  (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                     : "signal " + std::to_string(WTERMSIG(status))) +
                  ")"};
  return output;
}

// The door's output as the checker's screen draws it, each row placed, so that
// ansilove (which wraps at once, and stops at a 0x1A) draws the cells a
// caller's terminal shows.
void draw_picture(const std::string& output, const fs::path& work, const std::string& picture,
                  const StopSignals& stops) {
  fs::path ans = work / "screen.ans";
  std::string screen =
      drawn_screen(std::span(reinterpret_cast<const std::uint8_t*>(output.data()), output.size()));
  write_file(ans, std::span(reinterpret_cast<const unsigned char*>(screen.data()), screen.size()));
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = start({"ansilove", "-q", "-c", "80", "-o", picture, ans.string()}, fs::current_path(),
                    null, null, stops);
  close(null);
  int status = wait_or_stop(pid, stops);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Failure{"ansilove could not draw " + picture};
}

// A directory of its own, removed with everything in it.
class WorkDirectory {
 public:
  WorkDirectory() {
    // mkdtemp replaces the six X characters in place, so it needs a string it can write to.
    std::string name = (fs::temp_directory_path() / "korvane-preview.XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr)
      throw Failure{std::string("cannot make a work directory: ") + std::strerror(errno)};
    path_ = name;
  }
  ~WorkDirectory() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do while a Failure is on its way.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Why the picture cannot be written where it is asked for, before any work:
// a folder that is not there, or the template itself (by device and inode, so
// that no other name for it is missed).
std::optional<std::string> unwritable(const std::string& path, const std::string& picture) {
  fs::path folder = fs::absolute(picture).parent_path();
  std::error_code error;
  if (!fs::is_directory(folder, error)) return "the folder " + folder.string() + " does not exist";
  struct stat in {
  }, out{};
  if (stat(path.c_str(), &in) == 0 && stat(picture.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino)
    return "it is the template " + path + " itself, which the picture would overwrite";
  return std::nullopt;
}

// Ends the preview by the signal that stopped it, as it would have without
// the watch, now that the work directory is gone.
[[noreturn]] void end_by(int signal) {
  std::signal(signal, SIG_DFL);
  raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

int run_preview(const std::string& path, const std::string& picture, const std::string& door,
                std::ostream& out, std::ostream& err) {
  // A door that ends early must not end the preview with it.
  signal(SIGPIPE, SIG_IGN);
  std::optional<TemplateFile> file = read_template(path, err);
  if (!file) return 2;
  if (std::optional<std::string> why = unwritable(path, picture)) {
    err << "korvane-template: cannot write " << picture << ": " << *why << '\n';
    return 2;
  }
  if (std::optional<Finding> refused = refusal(*file)) {
    out << path << ": " << summary({*refused}) << '\n';
    report(path, *refused, out);
    return 1;
  }
  try {
    StopSignals stops;
    WorkDirectory work;
    lay_out_board(work.path() / "bbs", file->bytes);
    std::string screen = run_door(door, work.path() / "bbs", stops);
    draw_picture(screen, work.path(), fs::absolute(picture).string(), stops);
    stops.check();
  } catch (const Stopped& stopped) {
    end_by(stopped.signal);
  } catch (const Failure& failure) {
    err << "korvane-template: " << failure.reason << '\n';
    return 2;
  } catch (const fs::filesystem_error& error) {
    err << "korvane-template: " << error.what() << '\n';
    return 2;
  }
  return 0;
}

}  // namespace korvane::templates
