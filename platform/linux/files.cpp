// Files, read only, found as DOS finds them; the program's directory; the
// sysop's log; the run's line appended to the log file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host.h"
#include "platform/sysop_line.h"

namespace korvane {
namespace {

bool same_name_in_any_case(std::string_view wanted, std::string_view name) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return wanted.size() == name.size() &&
         std::equal(wanted.begin(), wanted.end(), name.begin(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

// The path with its last component replaced by the name in that directory
// that matches it without regard to ASCII case (the first such name in byte
// order, when several do). The directory part is used as written.
std::optional<std::string> name_in_any_case(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string_view wanted = std::string_view(path).substr(directory.size());
  if (wanted.empty()) return std::nullopt;
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = readdir(listing)) {
    if (same_name_in_any_case(wanted, entry->d_name) && (!found || entry->d_name < *found))
      found = entry->d_name;
  }
  closedir(listing);
  if (!found) return std::nullopt;
  return directory + *found;
}

// The path as the operating system takes it; none when it holds a NUL, which
// would cut it short.
std::optional<std::string> os_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

// Opens a regular file only: a directory, a device or a pipe is refused, and
// O_NONBLOCK keeps a pipe from holding up the open itself.
int open_regular_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;  // the reason the sysop is told
    return -1;
  }
  return fd;
}

}  // namespace

bool Host::owns(FileHandle file) const { return file >= 0 && open_files_[file]; }

FileHandle Host::open_read(std::string_view path) {
  std::optional<std::string> name = os_path(path);
  if (!name) {
    open_error_ = EINVAL;
    return no_file;
  }
  int fd = open_regular_file(*name);
  if (fd < 0 && errno == ENOENT) {
    std::optional<std::string> other = name_in_any_case(*name);
    errno = ENOENT;  // as the first open left it, whatever the listing did
    if (other) fd = open_regular_file(*other);
  }
  if (fd < 0) {
    open_error_ = errno;
    return no_file;
  }
  if (fd >= static_cast<int>(open_files_.size())) {
    ::close(fd);  // beyond what a file handle can hold
    open_error_ = EMFILE;
    return no_file;
  }
  open_files_[fd] = true;
  return static_cast<FileHandle>(fd);
}

std::uint32_t Host::read(FileHandle file, std::span<std::uint8_t> into) {
  if (!owns(file)) return 0;
  into = into.first(std::min<std::size_t>(into.size(), UINT32_MAX));
  std::size_t total = 0;
  while (total < into.size()) {
    ssize_t got = ::read(file, into.data() + total, into.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<std::uint32_t>(total);
}

bool Host::seek(FileHandle file, std::int32_t offset) {
  return owns(file) && offset >= 0 && lseek(file, offset, SEEK_SET) == offset;
}

namespace {

// The status of the regular file the door's path names, found as open_read
// finds it (in any case when the exact name is missing).
bool regular_file_status(std::string_view path, struct stat& status) {
  std::optional<std::string> name = os_path(path);
  if (!name) return false;
  int result = stat(name->c_str(), &status);
  if (result != 0 && errno == ENOENT) {
    if (std::optional<std::string> other = name_in_any_case(*name))
      result = stat(other->c_str(), &status);
  }
  return result == 0 && S_ISREG(status.st_mode);
}

}  // namespace

FileSize Host::file_size(std::string_view path) {
  struct stat status;
  if (!regular_file_status(path, status) || status.st_size > UINT32_MAX) return {};
  return {true, static_cast<std::uint32_t>(status.st_size)};
}

FileTime Host::file_modified(std::string_view path) {
  struct stat status;
  if (!regular_file_status(path, status)) return {};
  return {true, static_cast<std::int64_t>(status.st_mtime)};
}

void Host::close(FileHandle file) {
  if (!owns(file)) return;
  ::close(file);
  open_files_[file] = false;
}

std::string_view Host::program_directory() {
  if (program_directory_.empty()) {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
      std::string_view exe(path, static_cast<std::size_t>(length));
      std::size_t slash = exe.rfind('/');
      if (slash != std::string_view::npos) program_directory_ = exe.substr(0, slash + 1);
    }
  }
  return program_directory_;
}

// The build names the installed data directory relative to the installed
// program's (KORVANE_DATA_FROM_PROGRAM, "../share/korvane/" for the usual
// layout), so that an installed tree may be moved as a whole.
std::string_view Host::data_directory() {
  if (data_directory_.empty() && !program_directory().empty())
    data_directory_ = program_directory_ + KORVANE_DATA_FROM_PROGRAM;
  return data_directory_;
}

namespace {

// Whether two descriptors reach the same file, pipe or terminal.
bool same_file(int one, int other) {
  struct stat a, b;
  if (fstat(one, &a) != 0 || fstat(other, &b) != 0) return false;
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

}  // namespace

// Only where the error stream is open and is not the caller's line: on a
// board that gives the door one terminal for everything, the caller's bytes
// stay exactly as they were.
void Host::tell_sysop(FileTrouble trouble, std::string_view directory, std::string_view name) {
  if (trouble == FileTrouble::passed_over && (open_error_ == ENOENT || open_error_ == ENOTDIR))
    return;  // nothing there to tell of
  int reason = trouble == FileTrouble::cannot_allocate  ? ENOMEM
               : trouble == FileTrouble::no_socket_line ? socket_error_
               : trouble == FileTrouble::cannot_log     ? append_error_
                                                        : open_error_;
  write_sysop_line(sysop_line(trouble, directory, name, std::strerror(reason)));
}

void Host::tell_sysop_usage(std::string_view problem) {
  write_sysop_line(sysop_usage_line(problem));
}

// Writes the line to the sysop's log: the error stream where that is not the
// caller's line, else the system log.
void Host::write_sysop_line(const std::string& line) {
  struct stat status;
  if (fstat(options_.sysop_log, &status) != 0) return;
  if (same_file(options_.sysop_log, options_.output)) {
    write_system_log(line);
    return;
  }
  for (std::size_t sent = 0; sent < line.size();) {
    ssize_t written = ::write(options_.sysop_log, line.data() + sent, line.size() - sent);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
}

namespace {

// The tests' stand-in for the system log: a datagram socket they bind, named
// by this variable. Only the tests set it.
constexpr const char* test_syslog_variable = "KORVANE_TEST_SYSLOG_SOCKET";

// user.err (LOG_USER | LOG_ERR), as the line's priority.
constexpr int sysop_priority = LOG_USER | LOG_ERR;

// "<11>Jan  4 05:13:24 korvane[1234]: MESSAGE", the syslog line as the
// system log's socket takes it, with the local time.
std::string system_log_line(std::string_view message) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::size_t length = strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  return "<" + std::to_string(sysop_priority) + ">" + std::string(stamp, length) + " korvane[" +
         std::to_string(getpid()) + "]: " + std::string(message);
}

// Sends one datagram to the socket `path` without waiting: a system log that
// is slow to read loses the line rather than holding the node.
bool send_datagram(const char* path, const std::string& datagram) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ssize_t sent = sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int error = errno;
  ::close(fd);
  errno = error;
  return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace

// The line without its "korvane: " and its line feed (the log names the
// program itself), under the identity korvane and the facility LOG_USER:
// `journalctl -t korvane` shows it. Sent to /dev/log without waiting; where
// that socket takes no datagrams, through syslog(3).
void Host::write_system_log(const std::string& line) {
  std::string_view message = line;
  if (message.starts_with("korvane: ")) message.remove_prefix(9);
  if (message.ends_with('\n')) message.remove_suffix(1);
  if (const char* test_socket = getenv(test_syslog_variable)) {
    send_datagram(test_socket, system_log_line(message));
    return;
  }
  if (send_datagram("/dev/log", system_log_line(message)) || errno != EPROTOTYPE) return;
  openlog("korvane", LOG_PID, LOG_USER);
  syslog(LOG_ERR, "%.*s", static_cast<int>(message.size()), message.data());
  closelog();
}

// Opened for each line, so that a log rotated away between runs is made
// anew; O_NONBLOCK, so that a pipe without a reader is refused at once
// rather than waited on.
bool Host::append_line(std::string_view path, std::span<const std::uint8_t> line) {
  std::optional<std::string> name = os_path(path);
  if (!name) {
    append_error_ = ENOENT;
    return false;
  }
  int fd =
      open(name->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    append_error_ = errno;
    return false;
  }
  ssize_t written;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  append_error_ = written < 0 ? errno : EIO;  // a short write: the rest never went
  ::close(fd);
  return written == static_cast<ssize_t>(line.size());
}

}  // namespace korvane
