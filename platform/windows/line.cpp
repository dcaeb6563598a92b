// The caller's line: keys, output, the console's modes and events, waits and
// the end of the process.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "host.h"
#include "platform/telnet.h"
#include "socket_io.h"

namespace korvane {
namespace {

// The reader is one key ahead of the door at most: everything the caller
// types beyond it stays in the pipe or the console for whoever reads the line
// after the door.
constexpr std::size_t queue_room = 1;

// What the input is, for looking at it without reading, and for reading it:
// a socket is read through SocketIo (a plain ReadFile on an overlapped one
// comes back pending).
enum class LineKind { pipe, console, socket, other };

// How long a write that the line takes nothing of may wait at most, whatever
// the idle limit.
constexpr std::uint32_t longest_stall_ms = 60'000;

// How often a write that waits for the line looks whether the caller is still
// there.
constexpr DWORD write_watch_ms = 18;

}  // namespace

struct KeyQueue {
  HANDLE input = INVALID_HANDLE_VALUE;
  LineKind kind = LineKind::other;
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;  // a key, the end, or room
  std::array<std::uint8_t, queue_room> bytes{};
  std::size_t first = 0;
  std::size_t count = 0;
  bool ended = false;      // the input gave no more: end of file, broken pipe, error
  bool abandoned = false;  // the host is gone; the reader stops at its next chance
  // The reader has looked and found nothing beyond the queue: its read waits
  // for the caller. False while it is still to look, or cannot tell.
  bool read_waits = false;
  bool reader_ending = false;        // the reader has let go of the lock for good
  HANDLE ended_event = nullptr;      // set once `ended` is, for the waits
  TelnetInput telnet;                // a socket line's bytes into keys (the reader's own)
  bool telnet_rules = true;          // whether the socket line carries telnet
  std::unique_ptr<SocketIo> socket;  // the input's calls when it is a socket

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

// How long the key test waits at most for the reader to take a key that is
// already on the line. It takes microseconds; the bound is for a reader
// starved of the processor, or a console whose key the read then skips.
constexpr DWORD catch_up_ms = 100;

// How long the end and the host's destructor give the reader to end.
constexpr DWORD reader_stop_ms = 100;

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
  void wait() { wait_ms(INFINITE); }
  void wait_ms(DWORD ms) { SleepConditionVariableSRW(&queue_.changed, &queue_.lock, ms, 0); }

 private:
  KeyQueue& queue_;
};

// Waits, while the queue is empty, until the reader has taken a key or the
// input's end from the line, or found that its read waits for the caller. On
// a time-out the read counts as waiting, so that a line that cannot be looked
// into costs the key test one wait after each key the door takes.
void catch_up(KeyQueue& queue, Locked& locked) {
  const ULONGLONG give_up = GetTickCount64() + catch_up_ms;
  while (queue.count == 0 && !queue.ended && !queue.read_waits) {
    ULONGLONG now = GetTickCount64();
    if (now >= give_up) {
      queue.read_waits = true;
      return;
    }
    locked.wait_ms(static_cast<DWORD>(give_up - now));
  }
}

std::uint8_t take_first(KeyQueue& queue) {
  std::uint8_t byte = queue.bytes[queue.first];
  queue.first = (queue.first + 1) % queue.bytes.size();
  --queue.count;
  queue.read_waits = false;
  WakeAllConditionVariable(&queue.changed);  // room for the reader
  return byte;
}

// One byte of the line; false at its end: end of file, a broken pipe, a
// closed console, the socket's close, reset or error.
bool read_byte(const KeyQueue& queue, std::uint8_t& byte) {
  if (queue.socket) return queue.socket->receive(&byte, 1) == 1;
  DWORD got = 0;
  return ReadFile(queue.input, &byte, 1, &got, nullptr) && got == 1;
}

// Whether a console's input holds a key that a read returns: a key pressed
// with a character. Key releases and window, focus and mouse events a read
// skips.
bool console_has_key(HANDLE input) {
  std::array<INPUT_RECORD, 32> records;
  DWORD count = 0;
  if (!PeekConsoleInputW(input, records.data(), records.size(), &count)) return false;
  return std::any_of(records.begin(), records.begin() + count, [](const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           record.Event.KeyEvent.uChar.UnicodeChar != 0;
  });
}

// Whether the next read of the line is sure to wait for the caller: an empty
// pipe or socket, or a console without a key. A line that cannot be looked
// into (Wine's own pipes, which take no look) may hold a key.
bool read_waits(const KeyQueue& queue) {
  if (queue.kind == LineKind::console) return !console_has_key(queue.input);
  if (queue.socket) return queue.socket->nothing_to_read();
  if (queue.kind != LineKind::pipe) return false;
  DWORD waiting = 0;
  return PeekNamedPipe(queue.input, nullptr, 0, nullptr, &waiting, nullptr) && waiting == 0;
}

// Looks whether the next read waits for the caller, for the key test.
bool look_ahead(KeyQueue& queue) {
  bool waits = read_waits(queue);
  Locked locked(queue);
  if (queue.abandoned) return false;
  queue.read_waits = waits;
  WakeAllConditionVariable(&queue.changed);
  return true;
}

// The next key from the line; false at its end or once the host lets go. On
// a socket line the telnet commands among the bytes are no keys.
bool next_key(KeyQueue& queue, std::uint8_t& key) {
  for (;;) {
    if (!look_ahead(queue)) return false;
    std::uint8_t byte = 0;
    if (!read_byte(queue, byte)) return false;
    if (queue.kind != LineKind::socket || !queue.telnet_rules) {
      key = byte;
      return true;
    }
    if (queue.telnet.take(byte, key)) return true;
  }
}

// One key from the line into the queue, once there is room. False when the
// reader is to stop: the input has ended, or the host let go.
bool read_one_key(KeyQueue& queue) {
  {
    Locked locked(queue);
    while (queue.count == queue.bytes.size() && !queue.abandoned) locked.wait();
    if (queue.abandoned) return false;
  }
  std::uint8_t key = 0;
  bool read = next_key(queue, key);
  Locked locked(queue);
  if (queue.abandoned) return false;
  if (read) {
    queue.bytes[(queue.first + queue.count) % queue.bytes.size()] = key;
    ++queue.count;
  } else {
    queue.ended = true;  // end of file, a broken pipe, a closed console or socket
    SetEvent(queue.ended_event);
  }
  WakeAllConditionVariable(&queue.changed);
  return !queue.ended;
}

// The reader thread: reads the line one byte at a time into the queue until
// the input ends or the host lets go; before each read it looks whether a key
// is already there, for the key test. Only this thread touches the input
// handle once it runs: on a synchronous pipe any second call, a look
// included, would wait behind its blocked read.
DWORD WINAPI read_line(void* parameter) {
  std::unique_ptr<std::shared_ptr<KeyQueue>> held(
      static_cast<std::shared_ptr<KeyQueue>*>(parameter));
  KeyQueue& queue = **held;
  bool more = true;
  while (more) more = read_one_key(queue);
  Locked locked(queue);
  queue.reader_ending = true;  // the lock's last use: from here the thread only ends
  return 0;
}

// A handle that was never given or is already closed.
bool names_nothing(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  SetLastError(NO_ERROR);
  return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

LineKind kind_of(HANDLE input, bool is_console, bool is_socket) {
  if (is_console) return LineKind::console;
  if (is_socket) return LineKind::socket;
  return GetFileType(input) == FILE_TYPE_PIPE ? LineKind::pipe : LineKind::other;
}

// The standard handles as the line.
HostOptions standard_line() {
  return {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
          GetStdHandle(STD_ERROR_HANDLE)};
}

}  // namespace

// A standard handle that names nothing (none was given, or it is closed)
// leaves the door without a line until a socket line is given: the first use
// of the line then ends it (status 0, nothing written).
Host::Host() : options_(standard_line()) {
  if (names_nothing(options_.input) || names_nothing(options_.output)) {
    no_line_ = true;
    caller_gone_ = true;
    return;
  }
  take_line();
}

Host::Host(HostOptions options) : options_(options) { take_line(); }

Host::~Host() {
  stop_reader();
  writer_.stop();
  give_back_line();
  free_block();
  for (HANDLE& file : open_files_) {
    if (file != nullptr) CloseHandle(file);
    file = nullptr;
  }
  if (winsock_started_) WSACleanup();
}

// --- Taking and giving back the line.

void Host::take_line() {
  set_output_is_file(GetFileType(options_.output) == FILE_TYPE_DISK);
  input_is_socket_ = is_socket(options_.input);
  output_is_socket_ = is_socket(options_.output);
  line_holder = this;
  handler_set_ = SetConsoleCtrlHandler(end_on_event, TRUE) != 0;
  if (!handler_set_ || !take_console() || !start_reader() ||
      !writer_.start(options_.output, output_is_socket_)) {
    give_back_line();
    caller_gone_ = true;  // a line that cannot be set up carries nothing
  }
}

// Whether a handle is a stream socket (Windows says "pipe" of a socket, and
// a socket takes socket calls only). Winsock starts with the first look.
bool Host::is_socket(HANDLE handle) {
  DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_CHAR) return false;
  if (!winsock_started_) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    winsock_started_ = true;
  }
  // A socket that this process inherited answers no socket options under
  // Wine, yet has its address: a stream socket, or one whose type is not
  // told.
  auto socket = reinterpret_cast<SOCKET>(handle);
  sockaddr_storage address;
  int address_size = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &address_size) != 0) return false;
  int socket_type = 0;
  int size = sizeof socket_type;
  return getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&socket_type), &size) !=
             0 ||
         socket_type == SOCK_STREAM;
}

// The standard line is left as it is, its console given back; the socket
// is the line from here on, with telnet's rules.
bool Host::use_socket_line(std::int64_t handle, bool telnet) {
  auto socket = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
  if (handle <= 0 || !is_socket(socket)) {
    socket_error_ = winsock_started_ ? WSAENOTSOCK : WSANOTINITIALISED;
    return false;
  }
  // A listening or unconnected socket has no caller. Any other failure of
  // the question is no answer: Wine's inherited sockets answer few of them.
  sockaddr_storage peer;
  int peer_size = sizeof peer;
  if (getpeername(reinterpret_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&peer),
                  &peer_size) != 0 &&
      WSAGetLastError() == WSAENOTCONN) {
    socket_error_ = WSAENOTCONN;
    return false;
  }
  if (!no_line_ && input_is_socket_ && output_is_socket_ && options_.input == socket &&
      options_.output == socket)
    return true;  // the standard handles are that socket already, with telnet's rules
  stop_reader();
  writer_.stop();
  restore_console();
  options_.input = options_.output = socket;
  input_is_console_ = output_is_console_ = false;
  input_is_socket_ = output_is_socket_ = true;
  telnet_ = telnet;
  no_line_ = false;
  caller_gone_ = false;
  set_output_is_file(false);
  if (!start_reader() || !writer_.start(socket, true)) caller_gone_ = true;
  return true;
}

// No line: standard input named nothing at the start, or is a disk file or
// the null device (a character device that is no console).
bool Host::standard_input_is_line() {
  if (no_line_) return false;
  if (input_is_socket_ || input_is_console_) return true;
  const DWORD type = GetFileType(options_.input);
  DWORD mode = 0;
  return type != FILE_TYPE_DISK &&
         !(type == FILE_TYPE_CHAR && GetConsoleMode(options_.input, &mode) == 0);
}

// Raw keys on a console input; ANSI and code page 437 on a console output.
// The handler is already in place, so that an event from here on finds the
// modes to restore.
bool Host::take_console() {
  input_is_console_ = !input_is_socket_ && GetConsoleMode(options_.input, &found_input_mode_) != 0;
  output_is_console_ =
      !output_is_socket_ && GetConsoleMode(options_.output, &found_output_mode_) != 0;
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
  keys_->kind = kind_of(options_.input, input_is_console_, input_is_socket_);
  if (input_is_socket_) keys_->socket = std::make_unique<SocketIo>(options_.input);
  keys_->telnet_rules = telnet_;
  auto* parameter = new std::shared_ptr<KeyQueue>(keys_);
  reader_ = CreateThread(nullptr, 64 * 1024, read_line, parameter,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (reader_ == nullptr) {
    delete parameter;
    return false;
  }
  return true;
}

// Asks the reader to stop, cancels its blocked read and waits for its end, so
// that it takes no key meant for whoever reads the line next. The cancel is
// repeated: a reader on its way into a read misses the first. A reader that
// does not stop in time keeps its own share of the queue and ends with its
// read.
void Host::stop_reader() {
  if (!keys_) return;
  {
    Locked locked(*keys_);
    keys_->abandoned = true;
    WakeAllConditionVariable(&keys_->changed);
  }
  if (reader_ != nullptr) {
    constexpr DWORD step_ms = 5;
    for (DWORD waited = 0; waited < reader_stop_ms; waited += step_ms) {
      CancelSynchronousIo(reader_);
      if (WaitForSingleObject(reader_, step_ms) == WAIT_OBJECT_0) break;
    }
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
  end_if_no_line();
  if (keys_) {
    Locked locked(*keys_);
    while (keys_->count == 0 && !keys_->ended && !caller_gone_) {
      ULONGLONG left = idle_left_ms();
      if (left == 0) {
        catch_up(*keys_, locked);  // a key already on the line still counts
        if (keys_->count == 0 && !keys_->ended) return {false, 0, true};
        break;
      }
      locked.wait_ms(static_cast<DWORD>(std::min<ULONGLONG>(left, INFINITE)));
    }
    if (keys_->count > 0) {
      idle_from_ = GetTickCount64();
      return {false, take_first(*keys_)};
    }
  }
  caller_gone_ = true;
  return {true, 0};
}

// A key typed before the input ended still counts; the end shows only once
// every key is taken. A key already on the line counts too, however far the
// reader has got with it.
KeyState Host::test_key() {
  end_if_no_line();
  if (keys_) {
    Locked locked(*keys_);
    catch_up(*keys_, locked);
    if (keys_->count > 0) return KeyState::waiting;
    if (caller_gone_) return KeyState::gone;
    if (!keys_->ended) return idle_left_ms() == 0 ? KeyState::idle : KeyState::none;
  }
  caller_gone_ = true;
  return KeyState::gone;
}

void Host::set_idle_limit(std::uint32_t seconds) {
  idle_limit_ms_ = seconds * ULONGLONG{1000};
  idle_from_ = GetTickCount64();
}

// What is left of the idle limit: 0 once it has passed, INFINITE without one.
ULONGLONG Host::idle_left_ms() const {
  if (idle_limit_ms_ == 0) return INFINITE;
  ULONGLONG idle = GetTickCount64() - idle_from_;
  return idle >= idle_limit_ms_ ? 0 : std::min<ULONGLONG>(idle_limit_ms_ - idle, INFINITE);
}

// The first use of a line that was never there ends the door.
void Host::end_if_no_line() {
  if (no_line_) ExitProcess(status_caller_gone);
}

// --- Output.

bool Host::write_line(std::span<const std::uint8_t> bytes) {
  end_if_no_line();
  if (caller_gone_) return false;
  if (!send_to_line(bytes)) {
    caller_gone_ = true;
    return false;
  }
  note_written(bytes.size());
  return true;
}

bool Host::set_line_charset(LineCharset charset) {
  if (output_is_console_ && console_taken_)
    SetConsoleOutputCP(charset == LineCharset::utf8 ? CP_UTF8 : 437);
  return HostBase::set_line_charset(charset);
}

// Every byte goes out at once, in binary: the door writes its own CR LF. On
// a socket line with telnet each 0xFF goes twice, as telnet's data byte 255.
bool Host::send_to_line(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  if (!output_is_socket_ || !telnet_) {
    writer_.hand_over(bytes);
  } else {
    std::vector<std::uint8_t> escaped(bytes.size() * 2);
    TelnetEscaped done = escape_output(bytes, escaped);
    writer_.hand_over(std::span(escaped).first(done.written));
  }
  return line_took_all();
}

// Waits for the writer while watching the line as the waits do: the input's
// end with no key left, seen while the line takes nothing, is the caller
// gone; so is a line that takes nothing for the idle limit (60 s at most).
// Progress, however slow, is no stall.
bool Host::line_took_all() {
  const ULONGLONG stall_ms = std::min<ULONGLONG>(
      idle_limit_ms_ == 0 ? longest_stall_ms : idle_limit_ms_, longest_stall_ms);
  ULONGLONG progress_at = GetTickCount64();
  std::uint64_t taken = 0;
  for (;;) {
    LineWriter::Progress progress = writer_.wait(write_watch_ms);
    if (progress.done) return true;
    if (progress.failed) return false;
    ULONGLONG now = GetTickCount64();
    if (progress.taken != taken) {
      taken = progress.taken;
      progress_at = now;
      continue;
    }
    if (now - progress_at >= stall_ms) return false;
    if (now - progress_at >= write_watch_ms && input_ended()) return false;
  }
}

// The input has ended and holds no key the door has yet to take.
bool Host::input_ended() {
  if (!keys_) return true;
  if (WaitForSingleObject(keys_->ended_event, 0) != WAIT_OBJECT_0) return false;
  Locked locked(*keys_);
  return keys_->count == 0;
}

// --- The end of the process.

// A thread that ends while its process ends can cost the process its exit
// status (seen under Wine). So the reader is kept from ending: the end holds
// the queue's lock, which the reader takes before it ends, and waits for one
// already on its way out. A reader still in its read is simply ended with the
// process; its read cannot be relied on to give way to a cancel.
void Host::end(std::uint8_t status) {
  if (last_bytes_grace_due(caller_gone_)) wait_ms(last_bytes_ms);
  give_back_line();
  if (keys_) {
    AcquireSRWLockExclusive(&keys_->lock);  // held until the process is gone
    if (keys_->reader_ending && reader_ != nullptr) WaitForSingleObject(reader_, reader_stop_ms);
  }
  ExitProcess(status);
}

// --- Waits: they sleep, and end early when the caller is gone.

void Host::delay_ms(std::uint16_t ms) { wait_ms(ms); }

void Host::pause_seconds(std::uint16_t seconds) { wait_ms(seconds * 1000u); }

// Sleeps on the event of the input's end. An input that has ended but still
// holds a key is not watched further, so that the rest of the wait still
// sleeps.
void Host::wait_ms(std::uint32_t ms) {
  end_if_no_line();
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
