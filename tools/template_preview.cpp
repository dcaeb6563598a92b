#include "tools/template_preview.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
constexpr auto door_time_limit = std::chrono::seconds(20);

struct Failure {
  std::string reason;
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
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

// Starts `argv` in `directory` with the given standard input and output; its
// standard error goes nowhere, so nothing of it mixes with the preview's.
pid_t start(const std::vector<std::string>& argv, const fs::path& directory, int in, int out) {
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
  int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw Failure{"cannot run " + argv[0] + ": " + std::strerror(error)};
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A door that has already ended (or closed its input) takes no key: that is
// no failure of the preview's, and the door's status tells what happened.
void send(const Pipe& to, char key) {
  if (write(to.write_end(), &key, 1) != 1 && errno != EPIPE)
    throw Failure{std::string("cannot type to the door: ") + std::strerror(errno)};
}

// Runs the door as a caller would: "y" to its question, a key once the prompt
// spins. Returns everything it wrote.
std::string run_door(const std::string& door, const fs::path& board) {
  Pipe keys, screen;
  pid_t pid = start({door, "chain.txt"}, board, keys.read_end(), screen.write_end());
  keys.close_read();
  screen.close_write();
  send(keys, 'y');

  std::string output;
  bool pressed = false;
  auto deadline = std::chrono::steady_clock::now() + door_time_limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{screen.read_end(), POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
      kill(pid, SIGKILL);
      wait_for(pid);
      throw Failure{"the door did not finish its screen"};
    }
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
  int status = wait_for(pid);
  if (!pressed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Failure{"the door did not draw its screen over the template (it ended with " +
                  (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                     : "signal " + std::to_string(WTERMSIG(status))) +
                  ")"};
  return output;
}

void draw_picture(const std::string& screen, const fs::path& work, const std::string& picture) {
  fs::path ans = work / "screen.ans";
  write_file(ans, std::span(reinterpret_cast<const unsigned char*>(screen.data()), screen.size()));
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = start({"ansilove", "-q", "-c", "80", "-o", picture, ans.string()}, fs::current_path(),
                    null, null);
  close(null);
  int status = wait_for(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Failure{"ansilove could not draw " + picture};
}

// A directory of its own, removed with everything in it.
class WorkDirectory {
 public:
  WorkDirectory() {
    std::string name = (fs::temp_directory_path() / "korvane-preview.XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr)
      throw Failure{std::string("cannot make a work directory: ") + std::strerror(errno)};
    path_ = name;
  }
  ~WorkDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

int run_preview(const std::string& path, const std::string& picture, const std::string& door,
                std::ostream& out, std::ostream& err) {
  // A door that ends early must not end the preview with it.
  signal(SIGPIPE, SIG_IGN);
  std::optional<TemplateFile> file = read_template(path, err);
  if (!file) return 2;
  if (std::optional<Finding> refused = refusal(*file)) {
    out << path << ": " << summary({*refused}) << '\n';
    report(path, *refused, out);
    return 1;
  }
  try {
    WorkDirectory work;
    lay_out_board(work.path() / "bbs", file->bytes);
    std::string screen = run_door(door, work.path() / "bbs");
    draw_picture(screen, work.path(), fs::absolute(picture).string());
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
