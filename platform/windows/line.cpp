// The caller's line: keys, output, the console's modes and events, waits and
// the end of the process.
#include <algorithm>
#include <utility>

#include "host.h"

namespace korvane {
namespace {

// The reader is one key ahead of the door at most: everything the caller
// types beyond it stays in the pipe or the console for whoever reads the line
// after the door.
constexpr std::size_t queue_room = 1;

}  // namespace

struct KeyQueue {
  HANDLE input = INVALID_HANDLE_VALUE;
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;  // a key, the end, or room
  std::array<std::uint8_t, queue_room> bytes{};
  std::size_t first = 0;
  std::size_t count = 0;
  bool ended = false;            // the input gave no more: end of file, broken pipe, error
  bool abandoned = false;        // the host is gone; the reader stops at its next chance
  HANDLE ended_event = nullptr;  // set once `ended` is, for the waits

  KeyQueue() : ended_event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~KeyQueue() {
    if (ended_event != nullptr) CloseHandle(ended_event);
  }
  KeyQueue(const KeyQueue&) = delete;
  KeyQueue& operator=(const KeyQueue&) = delete;
};

namespace {

// The host that holds the line, for the console event handler.
Host* line_holder = nullptr;

// What Windows itself ends a process with on Ctrl-C and its kin.
constexpr UINT ended_by_event = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// The console input settings the door relies on: every key arrives as its
// bytes, one at a time, with nothing echoed, edited into lines or turned into
// a Ctrl-C event, and no mouse or window events in between.
constexpr DWORD cooked_input_modes = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                     ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT |
                                     ENABLE_MOUSE_INPUT;

class Locked {
 public:
  explicit Locked(KeyQueue& queue) : queue_(queue) { AcquireSRWLockExclusive(&queue_.lock); }
  ~Locked() { ReleaseSRWLockExclusive(&queue_.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  void wait() { SleepConditionVariableSRW(&queue_.changed, &queue_.lock, INFINITE, 0); }

 private:
  KeyQueue& queue_;
};

std::uint8_t take_first(KeyQueue& queue) {
  std::uint8_t byte = queue.bytes[queue.first];
  queue.first = (queue.first + 1) % queue.bytes.size();
  --queue.count;
  WakeAllConditionVariable(&queue.changed);  // room for the reader
  return byte;
}

// Reads the line one byte at a time into the queue until the input ends or
// the host lets go. Only this thread touches the input handle once it runs:
// a second call on a synchronous pipe would wait behind its blocked read.
DWORD WINAPI read_line(void* parameter) {
  std::unique_ptr<std::shared_ptr<KeyQueue>> held(
      static_cast<std::shared_ptr<KeyQueue>*>(parameter));
  KeyQueue& queue = **held;
  for (;;) {
    {
      Locked locked(queue);
      while (queue.count == queue.bytes.size() && !queue.abandoned) locked.wait();
      if (queue.abandoned) return 0;
    }
    std::uint8_t byte = 0;
    DWORD got = 0;
    BOOL read = ReadFile(queue.input, &byte, 1, &got, nullptr);
    Locked locked(queue);
    if (read && got == 1) {
      queue.bytes[(queue.first + queue.count) % queue.bytes.size()] = byte;
      ++queue.count;
    } else {
      queue.ended = true;  // end of file, a broken pipe, a closed console
      SetEvent(queue.ended_event);
    }
    WakeAllConditionVariable(&queue.changed);
    if (queue.ended) return 0;
  }
}

// Writes all bytes to a handle; false when it takes no more.
bool write_fully(HANDLE handle, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(handle, bytes, piece, &written, nullptr) || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

}  // namespace

Host::Host()
    : Host(HostOptions{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                       GetStdHandle(STD_ERROR_HANDLE)}) {}

Host::Host(HostOptions options) : options_(options) { take_line(); }

Host::~Host() {
  give_back_line();
  stop_reader();
  free_block();
  for (HANDLE& file : open_files_) {
    if (file != nullptr) CloseHandle(file);
    file = nullptr;
  }
}

// --- Taking and giving back the line.

void Host::take_line() {
  set_output_is_file(GetFileType(options_.output) == FILE_TYPE_DISK);
  line_holder = this;
  handler_set_ = SetConsoleCtrlHandler(end_on_event, TRUE) != 0;
  if (!handler_set_ || !take_console() || !start_reader()) {
    give_back_line();
    caller_gone_ = true;  // a line that cannot be set up carries nothing
  }
}

// Raw keys on a console input; ANSI and code page 437 on a console output.
// The handler is already in place, so that an event from here on finds the
// modes to restore.
bool Host::take_console() {
  input_is_console_ = GetConsoleMode(options_.input, &found_input_mode_) != 0;
  output_is_console_ = GetConsoleMode(options_.output, &found_output_mode_) != 0;
  if (output_is_console_) found_output_code_page_ = GetConsoleOutputCP();
  if (!input_is_console_ && !output_is_console_) return true;  // pipes or files: nothing to set
  InterlockedExchange(&console_taken_, 1);
  if (input_is_console_) {
    DWORD raw = found_input_mode_ & ~cooked_input_modes;
    // Keys without a character of their own (arrows, function keys) come as
    // VT sequences where the console can do it, so that they count as keys.
    if (!SetConsoleMode(options_.input, raw | ENABLE_VIRTUAL_TERMINAL_INPUT) &&
        !SetConsoleMode(options_.input, raw))
      return false;
  }
  if (output_is_console_) {
    // Without virtual-terminal processing a console shows the escape sequences
    // as text; one too old for it still gets every byte.
    SetConsoleMode(options_.output, found_output_mode_ | ENABLE_PROCESSED_OUTPUT |
                                        ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    SetConsoleOutputCP(437);  // the door's art is in the IBM PC character set
  }
  return true;
}

bool Host::start_reader() {
  keys_ = std::make_shared<KeyQueue>();
  if (keys_->ended_event == nullptr) return false;
  keys_->input = options_.input;
  auto* parameter = new std::shared_ptr<KeyQueue>(keys_);
  reader_ = CreateThread(nullptr, 64 * 1024, read_line, parameter,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (reader_ == nullptr) {
    delete parameter;
    return false;
  }
  return true;
}

// Asks the reader to stop and cancels its blocked read. A reader that does
// not stop in time keeps its own share of the queue and ends with its read.
void Host::stop_reader() {
  if (!keys_) return;
  {
    Locked locked(*keys_);
    keys_->abandoned = true;
    WakeAllConditionVariable(&keys_->changed);
  }
  if (reader_ != nullptr) {
    CancelSynchronousIo(reader_);
    WaitForSingleObject(reader_, 100);
    CloseHandle(reader_);
    reader_ = nullptr;
  }
  keys_.reset();
}

void Host::give_back_line() {
  restore_console();
  if (handler_set_) SetConsoleCtrlHandler(end_on_event, FALSE);
  handler_set_ = false;
  if (line_holder == this) line_holder = nullptr;
}

// The one way the console gets its modes back. Safe to call twice and from
// the event handler's thread.
void Host::restore_console() {
  if (InterlockedExchange(&console_taken_, 0) == 0) return;
  if (input_is_console_) SetConsoleMode(options_.input, found_input_mode_);
  if (output_is_console_) {
    SetConsoleMode(options_.output, found_output_mode_);
    SetConsoleOutputCP(found_output_code_page_);
  }
}

// Runs on a thread of its own. The console is put back, and the default
// handler then ends the process as it would have without the door's.
BOOL WINAPI Host::end_on_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (Host* host = line_holder) host->restore_console();
      ExitProcess(ended_by_event);
  }
  return FALSE;
}

// --- Keys.

Key Host::read_key() {
  if (keys_) {
    Locked locked(*keys_);
    while (keys_->count == 0 && !keys_->ended && !caller_gone_) locked.wait();
    if (keys_->count > 0) return {false, take_first(*keys_)};
  }
  caller_gone_ = true;
  return {true, 0};
}

// A key typed before the input ended still counts; the end shows only once
// every key is taken.
KeyState Host::test_key() {
  if (keys_) {
    Locked locked(*keys_);
    if (keys_->count > 0) return KeyState::waiting;
    if (caller_gone_) return KeyState::gone;
    if (!keys_->ended) return KeyState::none;
  }
  caller_gone_ = true;
  return KeyState::gone;
}

// --- Output.

bool Host::write(std::span<const std::uint8_t> bytes) {
  if (caller_gone_) return false;
  if (!send_to_line(bytes)) {
    caller_gone_ = true;
    return false;
  }
  note_written(bytes.size());
  return true;
}

// Every byte goes out at once, in binary: the door writes its own CR LF.
bool Host::send_to_line(std::span<const std::uint8_t> bytes) {
  return write_fully(options_.output, bytes.data(), bytes.size());
}

// --- The end of the process.

void Host::end(std::uint8_t status) {
  if (last_bytes_grace_due(caller_gone_)) wait_ms(last_bytes_ms);
  give_back_line();
  ExitProcess(status);
}

// --- Waits: they sleep, and end early when the caller is gone.

void Host::delay_ms(std::uint16_t ms) { wait_ms(ms); }

void Host::pause_seconds(std::uint16_t seconds) { wait_ms(seconds * 1000u); }

// Sleeps on the event of the input's end. An input that has ended but still
// holds a key is not watched further, so that the rest of the wait still
// sleeps.
void Host::wait_ms(std::uint32_t ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  bool watch_line = keys_ != nullptr;
  while (!caller_gone_) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    DWORD left = static_cast<DWORD>(deadline - now);
    if (!watch_line) {
      Sleep(left);
    } else if (WaitForSingleObject(keys_->ended_event, left) == WAIT_OBJECT_0) {
      if (test_key() != KeyState::gone) watch_line = false;
    }
  }
}

}  // namespace korvane
