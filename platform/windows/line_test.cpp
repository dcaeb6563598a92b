#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "host.h"
#include "test_support.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::Pipe;
using testing::TempDir;

using Clock = std::chrono::steady_clock;

void send(const Pipe& pipe, std::string_view text) {
  DWORD written = 0;
  ASSERT_TRUE(
      WriteFile(pipe.write_end, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  ASSERT_EQ(written, text.size());
}

// What is waiting in the pipe, without waiting for more.
std::string drain(const Pipe& pipe) {
  std::string text;
  DWORD waiting = 0;
  while (PeekNamedPipe(pipe.read_end, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    std::string piece(waiting, '\0');
    DWORD got = 0;
    if (!ReadFile(pipe.read_end, piece.data(), waiting, &got, nullptr)) break;
    text.append(piece, 0, got);
  }
  return text;
}

std::string file_text(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The key test as the door sees it once the reader thread has caught up with
// the line: the first answer other than "none", or "none" after a second.
KeyState settled(Host& host) {
  auto give_up = Clock::now() + 1s;
  KeyState state;
  while ((state = host.test_key()) == KeyState::none && Clock::now() < give_up) Sleep(1);
  return state;
}

std::chrono::nanoseconds thread_cpu_time() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto ticks = [](FILETIME t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
}

struct HostLine : ::testing::Test {
  Pipe keys;
  Pipe screen;
  HostOptions line() const { return {keys.read_end, screen.write_end}; }
};

TEST_F(HostLine, KeysArriveInOrderUntilTheInputEnds) {
  Host host(line());
  send(keys, "a\x03\r\xFF");
  keys.close_writer();
  for (std::uint8_t expected : {0x61, 0x03, 0x0D, 0xFF}) {  // a, Ctrl-C, Enter, bit 8 set
    Key key = host.read_key();
    EXPECT_FALSE(key.gone);
    EXPECT_EQ(key.byte, expected);
  }
  EXPECT_TRUE(host.read_key().gone);
  EXPECT_TRUE(host.read_key().gone);
  EXPECT_EQ(host.test_key(), KeyState::gone);
  EXPECT_FALSE(host.write(bytes_of("x")));
}

TEST_F(HostLine, TheKeyTestNeverWaits) {
  Host host(line());
  auto start = Clock::now();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(host.test_key(), KeyState::none);
  EXPECT_LT(Clock::now() - start, 50ms);

  send(keys, "k");
  EXPECT_EQ(settled(host), KeyState::waiting);
  EXPECT_EQ(host.test_key(), KeyState::waiting);  // still the same key
  EXPECT_EQ(host.read_key().byte, 'k');
  EXPECT_EQ(host.test_key(), KeyState::none);

  send(keys, "z");
  keys.close_writer();
  EXPECT_EQ(settled(host), KeyState::waiting);  // a key typed before the hangup still counts
  EXPECT_EQ(host.read_key().byte, 'z');
  EXPECT_EQ(settled(host), KeyState::gone);
}

// Keys typed together: once the door has taken the first, the key test sees
// the next at once, however far the reader has got with it. Many times over,
// since the reader loses the race only now and then.
TEST(HostKeys, TheKeyAfterATakenKeyIsWaitingAtOnce) {
  for (int run = 0; run < 200; ++run) {
    Pipe keys, screen;
    send(keys, "Yx");
    Host host(HostOptions{keys.read_end, screen.write_end});
    ASSERT_EQ(host.read_key().byte, 'Y');
    ASSERT_EQ(host.test_key(), KeyState::waiting) << "run " << run;
    ASSERT_EQ(host.read_key().byte, 'x');
  }
}

TEST_F(HostLine, ReadsNoMoreThanOneKeyAhead) {
  send(keys, "abc");
  {
    Host host(line());
    EXPECT_EQ(settled(host), KeyState::waiting);
    Sleep(50);  // time enough for the reader to take more, if it would
  }
  std::string left;
  left.resize(8);
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(keys.read_end, left.data(), 8, &got, nullptr));
  EXPECT_EQ(left.substr(0, got), "bc");  // for whoever reads the line after the door
}

TEST_F(HostLine, OutputToAPipeGoesOutAtOnceAndExactly) {
  Host host(line());
  EXPECT_TRUE(host.write(bytes_of("\r\n\x1B[2J\n\x1A\xB1")));  // no CR added, Ctrl-Z is a byte
  EXPECT_EQ(drain(screen), "\r\n\x1B[2J\n\x1A\xB1");
}

TEST_F(HostLine, AWriteToAClosedLineFailsAndNothingMoreGoesOut) {
  Host host(line());
  screen.close_reader();
  EXPECT_FALSE(host.write(bytes_of("lost")));
  EXPECT_FALSE(host.write(bytes_of("")));
  EXPECT_TRUE(host.read_key().gone);
}

TEST_F(HostLine, OutputToAFileIsWrittenAsIs) {
  TempDir dir;
  std::string path = dir.write("out", "");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    Host host(HostOptions{keys.read_end, file});
    std::string block(5000, 'b');
    EXPECT_TRUE(host.write(bytes_of("held\n")));
    EXPECT_TRUE(host.write(bytes_of(block)));
  }
  CloseHandle(file);
  EXPECT_EQ(file_text(path), "held\n" + std::string(5000, 'b'));
}

// A death test runs the test again in a new process, with a fixture of its
// own, up to its statement: the output goes to a file that the first process
// makes and names to the second in the environment.
TEST_F(HostLine, EndEndsWithTheStatusAndLeavesTheOutput) {
  constexpr const char* variable = "KORVANE_TEST_OUTPUT";
  std::optional<TempDir> dir;
  char path[MAX_PATH] = "";
  if (GetEnvironmentVariableA(variable, path, MAX_PATH) == 0) {
    dir.emplace();
    std::string made = dir->write("out", "");
    ASSERT_LT(made.size(), sizeof path);
    made.copy(path, made.size());
    SetEnvironmentVariableA(variable, path);
  }
  EXPECT_EXIT(
      {
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        Host host(HostOptions{keys.read_end, file});
        host.write(bytes_of("last words\r\n"));
        host.end(3);
      },
      ::testing::ExitedWithCode(3), "");
  SetEnvironmentVariableA(variable, nullptr);
  EXPECT_EQ(file_text(path), "last words\r\n");
}

// Ends the process with this status once the time runs out.
constexpr int watchdog_status = 9;
DWORD watchdog_wait;
// A thread's routine, in the calling convention Windows calls it in (on
// 32-bit Windows not the compiler's own).
DWORD WINAPI end_after_wait(void*) {
  Sleep(watchdog_wait);
  ExitProcess(watchdog_status);
}
void start_watchdog(DWORD ms) {
  watchdog_wait = ms;
  CreateThread(nullptr, 0, end_after_wait, nullptr, 0, nullptr);
}

TEST_F(HostLine, TheEndGivesBytesWrittenToTheLineTimeToGo) {
  EXPECT_EXIT(
      {
        Host host(line());
        host.write(bytes_of("bye"));
        start_watchdog(150);  // the end still waits then
        host.end(3);
      },
      ::testing::ExitedWithCode(watchdog_status), "");
  EXPECT_EXIT(
      {
        Host host(line());
        start_watchdog(150);  // nothing written: the end comes at once
        host.end(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(HostLine, WaitsSleepWithoutUsingTheProcessor) {
  Host host(line());
  auto start = Clock::now();
  auto cpu_start = thread_cpu_time();
  host.delay_ms(150);
  host.delay_ms(0);
  EXPECT_GE(Clock::now() - start, 150ms);
  EXPECT_LT(thread_cpu_time() - cpu_start, 20ms);
}

// The line closed before the pause, and while it sleeps (the reader then in
// its read).
TEST_F(HostLine, AClosedLineEndsAPause) {
  for (DWORD close_after_ms : {0, 100}) {
    Pipe keys;
    Host host(HostOptions{keys.read_end, screen.write_end});
    std::thread closer([&] {
      Sleep(close_after_ms);
      keys.close_writer();
    });
    auto start = Clock::now();
    host.pause_seconds(10);
    EXPECT_LT(Clock::now() - start, 1s) << "closed after " << close_after_ms << " ms";
    closer.join();
    EXPECT_EQ(host.test_key(), KeyState::gone);
    EXPECT_FALSE(host.write(bytes_of("x")));
  }
}

TEST_F(HostLine, AKeyLeftOnAClosedLineLetsThePauseRunOut) {
  Host host(line());
  send(keys, "y");
  keys.close_writer();
  auto start = Clock::now();
  host.delay_ms(100);
  EXPECT_GE(Clock::now() - start, 100ms);
  EXPECT_EQ(host.read_key().byte, 'y');
  EXPECT_TRUE(host.read_key().gone);
}

// A standard handle that names nothing: the door ends at once, before it
// writes, with status 0 (end(5) would show that it went on).
TEST(HostHandles, AHandleThatNamesNothingEndsTheDoorAtOnce) {
  auto closed_handle = [] {
    Pipe pipe;
    HANDLE stale = pipe.read_end;
    pipe.close_reader();
    return stale;
  };
  struct Case {
    const char* name;
    DWORD which;
    HANDLE handle;
  };
  for (const Case& c :
       {Case{"no input", STD_INPUT_HANDLE, nullptr}, Case{"no output", STD_OUTPUT_HANDLE, nullptr},
        Case{"invalid input", STD_INPUT_HANDLE, INVALID_HANDLE_VALUE},
        Case{"invalid output", STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE},
        Case{"closed input", STD_INPUT_HANDLE, closed_handle()}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          SetStdHandle(c.which, c.handle);
          Host host;
          host.write(bytes_of("x"));
          host.end(5);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(HostLine, ANullInputIsACallerAlreadyGone) {
  HANDLE null =
      CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  {
    Host host(HostOptions{null, screen.write_end});
    EXPECT_TRUE(host.read_key().gone);
  }
  CloseHandle(null);
}

}  // namespace
}  // namespace korvane
