// cp437relay: runs a program that speaks CP437 in a UTF-8 terminal.
//
//   cp437relay program [arguments...]
//
// The program runs in a pseudo-terminal of the same size as this one. While
// it runs, this terminal is in raw mode, so that every key goes to the
// program at once and unchanged; the program's output is passed on with each
// byte from 0x80 up turned into the UTF-8 of its CP437 character. When the
// program ends, the terminal's settings are restored and its exit status is
// returned.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/cp437.h"

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Passes keys to the program and its output to this terminal until the
// program has closed its side of the pseudo-terminal.
void relay(int master) {
  bool keys_open = true;
  unsigned char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {keys_open ? 0 : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) {
      ssize_t count = read(master, buffer, sizeof buffer);
      if (count <= 0) return;  // EIO: the program's side is closed
      std::string text = korvane::cp437_to_utf8(
          std::string_view(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(count)));
      write_all(1, text.data(), text.size());
    }
    if (fds[1].revents != 0) {
      ssize_t count = read(0, buffer, sizeof buffer);
      if (count <= 0)
        keys_open = false;
      else if (!write_all(master, reinterpret_cast<char*>(buffer), static_cast<std::size_t>(count)))
        return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cp437relay program [arguments...]\n");
    return 2;
  }
  winsize size{};
  if (ioctl(0, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) size = {25, 80, 0, 0};

  bool terminal = isatty(0) == 1;
  termios saved{};
  if (terminal) tcgetattr(0, &saved);

  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("cp437relay: forkpty");
    return 1;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }

  if (terminal) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  relay(master);
  if (terminal) tcsetattr(0, TCSANOW, &saved);
  close(master);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
