// The caller's line as a socket: one given to the door by its handle, and one
// the door finds as its standard handles.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <string>
#include <thread>

#include "host.h"
#include "test_support.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;
using testing::bytes_of;
using testing::Pipe;
using Clock = std::chrono::steady_clock;

// A connected loopback TCP pair: the door's end, accepted as a board accepts
// its caller (an overlapped socket), and the caller's end.
struct Connection {
  SOCKET door = INVALID_SOCKET;
  SOCKET caller = INVALID_SOCKET;
  Connection() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      if (connect(caller, reinterpret_cast<sockaddr*>(&address), size) == 0)
        door = accept(listener, nullptr, nullptr);
    }
    closesocket(listener);
  }
  ~Connection() {
    hang_up();
    if (door != INVALID_SOCKET) closesocket(door);
    WSACleanup();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  std::int64_t handle() const { return static_cast<std::int64_t>(door); }
  HANDLE door_handle() const { return reinterpret_cast<HANDLE>(door); }
  void type(std::string_view keys) const {
    send(caller, keys.data(), static_cast<int>(keys.size()), 0);
  }
  // What the door sent, once `count` bytes are there or a second has passed.
  std::string screen(std::size_t count) const {
    std::string text;
    auto give_up = Clock::now() + 1s;
    while (text.size() < count && Clock::now() < give_up) {
      char piece[256];
      u_long waiting = 0;
      ioctlsocket(caller, FIONREAD, &waiting);
      if (waiting == 0) {
        Sleep(5);
        continue;
      }
      int got = recv(caller, piece, sizeof piece, 0);
      if (got <= 0) break;
      text.append(piece, got);
    }
    return text;
  }
  void hang_up() {
    if (caller != INVALID_SOCKET) closesocket(caller);
    caller = INVALID_SOCKET;
  }
  // A reset rather than an orderly close.
  void reset() {
    linger abort{1, 0};
    setsockopt(caller, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    hang_up();
  }
};

struct SocketLine : ::testing::Test {
  Pipe keys;
  Pipe screen;
  Connection connection;
  HostOptions pipes() const { return {keys.read_end, screen.write_end}; }
  void SetUp() override { ASSERT_NE(connection.door, INVALID_SOCKET); }
};

TEST_F(SocketLine, AHandleThatIsNoOpenSocketLeavesTheLineAsItWas) {
  Connection closed;
  SOCKET stale = closed.door;
  closesocket(closed.door);
  closed.door = INVALID_SOCKET;
  Host host(pipes());
  for (std::int64_t handle : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{123456},
                              std::int64_t{reinterpret_cast<std::intptr_t>(keys.read_end)},
                              static_cast<std::int64_t>(stale)})
    EXPECT_FALSE(host.use_socket_line(handle, true)) << handle;
  DWORD written = 0;
  WriteFile(keys.write_end, "p", 1, &written, nullptr);
  EXPECT_EQ(host.read_key().byte, 'p');
  EXPECT_TRUE(host.write(bytes_of("on the pipe")));
}

// The socket is the line from then on: keys from it, the screen on it with
// every 0xFF doubled, nothing on the standard line.
TEST_F(SocketLine, TheSocketGivenIsTheLine) {
  Host host(pipes());
  ASSERT_TRUE(host.use_socket_line(connection.handle(), true));
  connection.type("ab");
  EXPECT_EQ(host.read_key().byte, 'a');
  EXPECT_EQ(host.read_key().byte, 'b');
  EXPECT_TRUE(host.write(bytes_of("\x1B[2J\xFF\xB1")));  // clear the screen, then two bytes
  EXPECT_EQ(connection.screen(5), "\x1B[2J\xFF\xFF\xB1");
  DWORD waiting = 1;
  PeekNamedPipe(screen.read_end, nullptr, 0, nullptr, &waiting, nullptr);
  EXPECT_EQ(waiting, 0u);
}

// A socket line without telnet: every byte passes both ways as it is.
TEST_F(SocketLine, WithoutTelnetEveryBytePassesAsItIs) {
  Host host(pipes());
  ASSERT_TRUE(host.use_socket_line(connection.handle(), false));
  connection.type("\xFF\xFD\x01y");
  for (int expected : {0xFF, 0xFD, 0x01, int{'y'}}) EXPECT_EQ(host.read_key().byte, expected);
  EXPECT_TRUE(
      host.write(bytes_of("a\xFF"
                          "b")));
  EXPECT_EQ(connection.screen(3),
            "a\xFF"
            "b");
}

// Standard input carries a caller unless it is a disk file or the null
// device.
TEST(StandardInput, AFileOrTheNullDeviceIsNoLine) {
  HANDLE null_device =
      CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(null_device, INVALID_HANDLE_VALUE);
  Pipe screen;
  {
    Host host(HostOptions{null_device, screen.write_end});
    EXPECT_FALSE(host.standard_input_is_line());
  }
  Pipe keys;
  {
    Host host(HostOptions{keys.read_end, screen.write_end});
    EXPECT_TRUE(host.standard_input_is_line());
  }
  CloseHandle(null_device);
}

// Telnet's commands from the caller are no keys, together or split across
// sends; IAC IAC is the key 0xFF.
TEST_F(SocketLine, TelnetCommandsAreNoKeys) {
  constexpr std::string_view do_echo = "\xFF\xFD\x01"sv;  // IAC DO ECHO
  constexpr std::string_view terminal_type =
      "\xFF\xFA\x18\x00VT100\xFF\xF0"sv;                   // IAC SB ... IAC SE
  constexpr std::string_view no_operation = "\xFF\xF1"sv;  // IAC NOP
  Host host(pipes());
  ASSERT_TRUE(host.use_socket_line(connection.handle(), true));
  connection.type(std::string(do_echo) + std::string(terminal_type) + "\xFF");
  Sleep(100);
  EXPECT_EQ(host.test_key(), KeyState::none);  // the half command waits for its end
  connection.type(std::string("\xFF") + std::string(no_operation) + "a");
  EXPECT_EQ(host.read_key().byte, 0xFF);
  EXPECT_EQ(host.read_key().byte, 'a');
}

// An accepted socket as the standard handles: written to while the reader
// waits in its read, and read from.
TEST_F(SocketLine, ASocketAsTheStandardHandlesIsServedWithSocketCalls) {
  Host host(HostOptions{connection.door_handle(), connection.door_handle()});
  for (int frame = 0; frame < 20; ++frame) {
    ASSERT_TRUE(host.write(bytes_of("\b|"))) << frame;
    ASSERT_EQ(host.test_key(), KeyState::none) << frame;
  }
  EXPECT_EQ(connection.screen(40).size(), 40u);
  connection.type("k");
  EXPECT_EQ(host.read_key().byte, 'k');
  EXPECT_TRUE(host.use_socket_line(connection.handle(), true));  // the same socket: nothing changes
  connection.type("j");
  EXPECT_EQ(host.read_key().byte, 'j');
}

// The caller's close or reset ends a pause at once and is the caller gone.
TEST_F(SocketLine, TheCallersHangupIsSeenAtOnce) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    Connection connection;
    Host host(pipes());
    ASSERT_TRUE(host.use_socket_line(connection.handle(), true));
    std::thread hangup([&] {
      Sleep(100);
      reset ? connection.reset() : connection.hang_up();
    });
    auto start = Clock::now();
    host.pause_seconds(10);
    EXPECT_LT(Clock::now() - start, 500ms);
    hangup.join();
    EXPECT_EQ(host.test_key(), KeyState::gone);
    EXPECT_TRUE(host.read_key().gone);
    EXPECT_FALSE(host.write(bytes_of("x")));
  }
}

// A caller who stops reading: once the socket's buffers are full, a write
// it takes nothing of for the idle limit is the caller gone.
TEST_F(SocketLine, ASocketThatTakesNothingForTheIdleLimitIsTheCallerGone) {
  Host host(pipes());
  ASSERT_TRUE(host.use_socket_line(connection.handle(), true));
  host.set_idle_limit(1);
  const std::string more_than_the_buffers_hold(16 << 20, 'x');
  auto start = Clock::now();
  EXPECT_FALSE(host.write(bytes_of(more_than_the_buffers_hold)));
  EXPECT_GE(Clock::now() - start, 950ms);  // the host's tick count rounds apart from this clock
  EXPECT_LT(Clock::now() - start,
            30s);  // filling the buffers is progress (slow under load), then 1 s
}

// A door started without standard handles has a line once the socket is
// given, and ends with its own status.
TEST_F(SocketLine, ASocketLineServesADoorWithoutStandardHandles) {
  EXPECT_EXIT(
      {
        SetStdHandle(STD_INPUT_HANDLE, nullptr);
        SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
        Host host;
        if (host.use_socket_line(connection.handle(), true) && host.write(bytes_of("x")))
          host.end(5);
        host.end(6);
      },
      ::testing::ExitedWithCode(5), "");
}

}  // namespace
}  // namespace korvane
