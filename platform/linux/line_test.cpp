#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host.h"
#include "test_support.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::Pipe;
using testing::TempDir;

using Clock = std::chrono::steady_clock;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void send(const Pipe& pipe, std::string_view text) {
  ASSERT_EQ(::write(pipe.write_end, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// What is waiting in the pipe, without waiting for more.
std::string drain(const Pipe& pipe) {
  std::string text;
  char buffer[256];
  fcntl(pipe.read_end, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = ::read(pipe.read_end, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

std::string file_text(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

std::chrono::nanoseconds thread_cpu_time() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct HostLine : ::testing::Test {
  Pipe keys;
  Pipe screen;
};

TEST_F(HostLine, KeysArriveInOrderUntilTheInputEnds) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  send(keys, "a\x03\xFF");
  keys.close_writer();
  for (std::uint8_t expected : {0x61, 0x03, 0xFF}) {  // a, Ctrl-C, a byte with bit 8 set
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
  Host host(HostOptions{keys.read_end, screen.write_end});
  auto start = Clock::now();
  EXPECT_EQ(host.test_key(), KeyState::none);
  EXPECT_EQ(host.test_key(), KeyState::none);
  EXPECT_LT(Clock::now() - start, 50ms);

  send(keys, "k");
  EXPECT_EQ(host.test_key(), KeyState::waiting);
  EXPECT_EQ(host.test_key(), KeyState::waiting);  // still the same key
  EXPECT_EQ(host.read_key().byte, 'k');
  EXPECT_EQ(host.test_key(), KeyState::none);

  send(keys, "z");
  keys.close_writer();
  EXPECT_EQ(host.test_key(), KeyState::waiting);  // a key typed before the hangup still counts
  EXPECT_EQ(host.read_key().byte, 'z');
  EXPECT_EQ(host.test_key(), KeyState::gone);
}

TEST_F(HostLine, OutputToAPipeGoesOutAtOnceAndExactly) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  EXPECT_TRUE(host.write(bytes_of("\r\n\x1B[2J\n")));
  EXPECT_EQ(drain(screen), "\r\n\x1B[2J\n");
}

TEST_F(HostLine, AWriteToAClosedLineFailsAndNothingMoreGoesOut) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  screen.close_reader();
  EXPECT_FALSE(host.write(bytes_of("lost")));  // and SIGPIPE did not end the test
  EXPECT_FALSE(host.write(bytes_of("")));
  EXPECT_TRUE(host.read_key().gone);
}

TEST_F(HostLine, OutputToAFileIsHeldUntilTheEnd) {
  TempDir dir;
  std::string path = dir.write("out", "");
  int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  {
    Host host(HostOptions{keys.read_end, file});
    EXPECT_TRUE(host.write(bytes_of("held")));
    EXPECT_EQ(file_text(path), "");
    std::string block(5000, 'b');  // more than the buffer holds
    EXPECT_TRUE(host.write(bytes_of(block)));
    EXPECT_EQ(file_text(path), "held" + block);
    EXPECT_TRUE(host.write(bytes_of("tail")));
  }
  EXPECT_EQ(file_text(path), "held" + std::string(5000, 'b') + "tail");
  ::close(file);
}

TEST_F(HostLine, EndFlushesTheFileAndEndsWithTheStatus) {
  TempDir dir;
  std::string path = dir.write("out", "");
  EXPECT_EXIT(
      {
        int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        Host host(HostOptions{keys.read_end, file});
        host.write(bytes_of("last words\r\n"));
        host.end(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(file_text(path), "last words\r\n");
}

TEST_F(HostLine, WaitsSleepWithoutUsingTheProcessor) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  auto start = Clock::now();
  auto cpu_start = thread_cpu_time();
  host.delay_ms(150);
  host.delay_ms(0);
  EXPECT_GE(Clock::now() - start, 150ms);
  EXPECT_LT(thread_cpu_time() - cpu_start, 10ms);
}

TEST_F(HostLine, AHangupEndsAWaitAndEveryKeyRead) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  raise(SIGHUP);  // held back until the host waits
  auto start = Clock::now();
  host.pause_seconds(10);
  EXPECT_LT(Clock::now() - start, 1s);
  ASSERT_EQ(host.test_key(), KeyState::gone);  // before a key read that could wait for ever
  EXPECT_TRUE(host.read_key().gone);
  EXPECT_FALSE(host.write(bytes_of("x")));
}

TEST_F(HostLine, AClosedLineEndsAPause) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  keys.close_writer();
  auto start = Clock::now();
  host.pause_seconds(10);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(host.test_key(), KeyState::gone);
}

TEST_F(HostLine, AKeyLeftOnAClosedLineLetsThePauseRunOut) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  send(keys, "y");
  keys.close_writer();
  auto start = Clock::now();
  host.delay_ms(100);
  EXPECT_GE(Clock::now() - start, 100ms);
  EXPECT_EQ(host.read_key().byte, 'y');
  EXPECT_TRUE(host.read_key().gone);
}

}  // namespace
}  // namespace korvane
