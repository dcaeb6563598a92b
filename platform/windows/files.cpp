// Files, read only (Windows finds names without regard to case itself); the
// program's directory; the sysop's log; the run's line appended to the log
// file.
#include <algorithm>
#include <climits>
#include <optional>

#include "host.h"
#include "platform/sysop_line.h"

namespace korvane {
namespace {

// The event the sysop's lines are logged as. No message file is registered
// for the source, so the event viewer shows the line as the event's text.
constexpr DWORD sysop_event_id = 1;

// The path as the operating system takes it; none when it holds a NUL, which
// would cut it short.
std::optional<std::string> os_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

// Opens a file on a disk only: a directory cannot be opened this way, and a
// device (NUL, CON, COM1) or a pipe is refused.
HANDLE open_disk_file(const std::string& path, DWORD access) {
  HANDLE file =
      CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return file;
}

}  // namespace

bool Host::owns(FileHandle file) const {
  return file >= 0 && static_cast<std::size_t>(file) < open_files_.size() &&
         open_files_[static_cast<std::size_t>(file)] != nullptr;
}

FileHandle Host::open_read(std::string_view path) {
  std::optional<std::string> name = os_path(path);
  if (!name) {
    open_error_ = ERROR_INVALID_NAME;
    return no_file;
  }
  auto free_slot = std::find(open_files_.begin(), open_files_.end(), nullptr);
  if (free_slot == open_files_.end()) {
    open_error_ = ERROR_TOO_MANY_OPEN_FILES;  // as DOS runs out of handles
    return no_file;
  }
  HANDLE file = open_disk_file(*name, GENERIC_READ);
  if (file == nullptr) {
    open_error_ = GetLastError();
    return no_file;
  }
  *free_slot = file;
  return static_cast<FileHandle>(free_slot - open_files_.begin());
}

std::uint32_t Host::read(FileHandle file, std::span<std::uint8_t> into) {
  if (!owns(file)) return 0;
  HANDLE handle = open_files_[static_cast<std::size_t>(file)];
  into = into.first(std::min<std::size_t>(into.size(), UINT32_MAX));
  std::size_t total = 0;
  while (total < into.size()) {
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(into.size() - total, 1u << 20));
    DWORD got = 0;
    if (!ReadFile(handle, into.data() + total, piece, &got, nullptr) || got == 0) break;
    total += got;
  }
  return static_cast<std::uint32_t>(total);
}

bool Host::seek(FileHandle file, std::int32_t offset) {
  if (!owns(file) || offset < 0) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return SetFilePointerEx(open_files_[static_cast<std::size_t>(file)], distance, nullptr,
                          FILE_BEGIN) != 0;
}

FileSize Host::file_size(std::string_view path) {
  std::optional<std::string> name = os_path(path);
  if (!name) return {};
  HANDLE file = open_disk_file(*name, FILE_READ_ATTRIBUTES);
  if (file == nullptr) return {};
  LARGE_INTEGER size;
  bool known = GetFileSizeEx(file, &size) != 0 && size.QuadPart <= UINT32_MAX;
  CloseHandle(file);
  if (!known) return {};
  return {true, static_cast<std::uint32_t>(size.QuadPart)};
}

FileTime Host::file_modified(std::string_view path) {
  std::optional<std::string> name = os_path(path);
  if (!name) return {};
  HANDLE file = open_disk_file(*name, FILE_READ_ATTRIBUTES);
  if (file == nullptr) return {};
  FILETIME written;
  const bool known = GetFileTime(file, nullptr, nullptr, &written) != 0;
  CloseHandle(file);
  if (!known) return {};
  // 100-nanosecond intervals since 1601, in whole seconds.
  const ULONGLONG intervals =
      (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  return {true, static_cast<std::int64_t>(intervals / 10'000'000ULL)};
}

void Host::close(FileHandle file) {
  if (!owns(file)) return;
  HANDLE& handle = open_files_[static_cast<std::size_t>(file)];
  CloseHandle(handle);
  handle = nullptr;
}

std::string_view Host::program_directory() {
  if (program_directory_.empty()) {
    std::string path(MAX_PATH, '\0');
    for (;;) {
      DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return program_directory_;
      if (length < path.size()) {
        path.resize(length);
        break;
      }
      if (path.size() >= 32768) return program_directory_;  // longer than any Windows path
      path.resize(path.size() * 2);                         // cut short: try a larger buffer
    }
    std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string::npos) program_directory_ = path.substr(0, separator + 1);
  }
  return program_directory_;
}

// The Windows door's folder holds its template beside it: no data directory.
std::string_view Host::data_directory() { return {}; }

namespace {

// The system's text for an error code, without its line end.
std::string reason_text(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  if (reason.empty()) reason = "error " + std::to_string(error);
  return reason;
}

bool is_console(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

// Whether two handles reach the same console, file or pipe. A pair that
// cannot be told apart counts as the same, so that nothing meant for the
// sysop could reach the caller.
bool same_file(HANDLE one, HANDLE other) {
  if (one == other) return true;
  if (is_console(one) || is_console(other)) return is_console(one) && is_console(other);
  BY_HANDLE_FILE_INFORMATION a, b;
  if (!GetFileInformationByHandle(one, &a) || !GetFileInformationByHandle(other, &b))
    return GetFileType(one) == GetFileType(other);
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

void Host::tell_sysop(FileTrouble trouble, std::string_view directory, std::string_view name) {
  if (trouble == FileTrouble::passed_over &&
      (open_error_ == ERROR_FILE_NOT_FOUND || open_error_ == ERROR_PATH_NOT_FOUND))
    return;  // nothing there to tell of
  DWORD reason = trouble == FileTrouble::cannot_allocate ? ERROR_NOT_ENOUGH_MEMORY
                 : trouble == FileTrouble::cannot_open || trouble == FileTrouble::passed_over
                     ? open_error_
                 : trouble == FileTrouble::cannot_log ? append_error_
                                                      : socket_error_;  // the socket line
  write_sysop_line(sysop_line(trouble, directory, name, reason_text(reason)));
}

void Host::tell_sysop_usage(std::string_view problem) {
  write_sysop_line(sysop_usage_line(problem));
}

// Writes the line to the sysop's log: the error stream where that is not the
// caller's line, else the Application event log.
void Host::write_sysop_line(const std::string& line) {
  HANDLE log = options_.sysop_log;
  if (log == INVALID_HANDLE_VALUE || log == nullptr || GetFileType(log) == FILE_TYPE_UNKNOWN)
    return;
  if (same_file(log, options_.output)) {
    write_event_log(line);
    return;
  }
  for (std::size_t sent = 0; sent < line.size();) {
    DWORD written = 0;
    if (!WriteFile(log, line.data() + sent, static_cast<DWORD>(line.size() - sent), &written,
                   nullptr) ||
        written == 0)
      return;
    sent += written;
  }
}

// The line without its "korvane: " and its line feed, as an error event of
// the source Korvane, event 1, with the line as its one string; where the
// event log cannot be written (no right to, or no event log), nowhere.
void Host::write_event_log(const std::string& line) {
  std::string message = line;
  if (message.starts_with("korvane: ")) message.erase(0, 9);
  if (!message.empty() && message.back() == '\n') message.pop_back();
  HANDLE source = RegisterEventSourceA(nullptr, "Korvane");
  if (source == nullptr) return;
  const char* strings[] = {message.c_str()};
  ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, sysop_event_id, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

// Opened for each line with FILE_APPEND_DATA alone, so that every write goes
// to the file's end as one piece, whichever door writes at the same time; a
// log rotated away between runs is made anew. A disk file only: a pipe or a
// device could hold the write.
bool Host::append_line(std::string_view path, std::span<const std::uint8_t> line) {
  std::optional<std::string> name = os_path(path);
  if (!name) {
    append_error_ = ERROR_INVALID_NAME;
    return false;
  }
  HANDLE file = CreateFileA(name->c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    append_error_ = GetLastError();
    return false;
  }
  DWORD written = 0;
  bool whole = false;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    append_error_ = ERROR_ACCESS_DENIED;
  } else if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
    append_error_ = GetLastError();
  } else {
    whole = written == line.size();
    append_error_ = ERROR_HANDLE_DISK_FULL;  // a short write: the rest never went
  }
  CloseHandle(file);
  return whole;
}

}  // namespace korvane
