// The line's limits: a write the line does not take, and a caller who types
// nothing for the idle limit.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host.h"
#include "test_support.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::Pipe;
using Clock = std::chrono::steady_clock;

// More than any pipe holds: a write of it waits for its reader.
const std::string more_than_a_pipe_holds(1 << 20, 'x');

struct HostLimits : ::testing::Test {
  Pipe keys;
  Pipe screen;
  HostOptions line() const { return {keys.read_end, screen.write_end}; }
};

// The input's end while a write waits: the caller is gone, at once, whether
// the input ended before the write or during it.
TEST_F(HostLimits, TheInputsEndFreesAWriteTheLineDoesNotTake) {
  for (DWORD end_after_ms : {0, 300}) {
    SCOPED_TRACE(end_after_ms);
    Pipe keys, screen;
    Host host(HostOptions{keys.read_end, screen.write_end});
    std::thread hangup([&] {
      Sleep(end_after_ms);
      keys.close_writer();
    });
    auto start = Clock::now();
    EXPECT_FALSE(host.write(bytes_of(more_than_a_pipe_holds)));
    auto took = Clock::now() - start;
    hangup.join();
    EXPECT_GE(took, std::chrono::milliseconds(end_after_ms));
    EXPECT_LT(took, std::chrono::milliseconds(end_after_ms) + 1s);  // a loaded machine's slack
    EXPECT_TRUE(host.read_key().gone);
    EXPECT_FALSE(host.write(bytes_of("x")));
  }
}

// A key still to be taken is a caller still there, as for the waits; the
// idle limit frees the write then.
TEST_F(HostLimits, AWriteTheLineTakesNothingOfForTheIdleLimitIsTheCallerGone) {
  Host host(line());
  host.set_idle_limit(1);
  DWORD written = 0;
  WriteFile(keys.write_end, "k", 1, &written, nullptr);
  keys.close_writer();
  auto start = Clock::now();
  EXPECT_FALSE(host.write(bytes_of(more_than_a_pipe_holds)));
  auto took = Clock::now() - start;
  EXPECT_GE(took, 950ms);  // the host's tick count rounds apart from this clock
  EXPECT_LT(took, 3s);
  EXPECT_FALSE(host.write(bytes_of("x")));
}

// A line that takes the bytes slowly, a piece every 0.4 s, is no stall: the
// write goes on for longer than the limit and ends with every byte taken.
TEST_F(HostLimits, AWriteTheLineTakesSlowlyIsNoStall) {
  Host host(line());
  host.set_idle_limit(1);
  const std::string bytes(48 * 1024, 's');
  std::string taken;
  std::thread slow_reader([&] {
    char piece[8 * 1024];
    while (taken.size() < bytes.size()) {
      Sleep(400);
      DWORD got = 0;
      if (!ReadFile(screen.read_end, piece, sizeof piece, &got, nullptr)) break;
      taken.append(piece, got);
    }
  });
  auto start = Clock::now();
  EXPECT_TRUE(host.write(bytes_of(bytes)));
  EXPECT_GT(Clock::now() - start, 1500ms) << "the pipe held it all: no test";
  slow_reader.join();
  EXPECT_EQ(taken, bytes);
}

// The end while a write is stuck in the line ends the process with its
// status, the writer's write unfinished.
TEST_F(HostLimits, TheEndComesWhileAWriteIsStuck) {
  EXPECT_EXIT(
      {
        Host host(line());
        host.set_idle_limit(1);
        host.write(bytes_of(more_than_a_pipe_holds));
        host.end(4);
      },
      ::testing::ExitedWithCode(4), "");
}

TEST_F(HostLimits, NoKeyForTheIdleLimitIsIdle) {
  Host host(line());
  host.set_idle_limit(1);
  auto start = Clock::now();
  Key key = host.read_key();
  EXPECT_TRUE(key.idle);
  EXPECT_FALSE(key.gone);
  // The host's tick count and this clock may round the second apart.
  EXPECT_GE(Clock::now() - start, 950ms);
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_EQ(host.test_key(), KeyState::idle);

  // A key taken starts the time again; the test sees the limit as the read.
  DWORD written = 0;
  WriteFile(keys.write_end, "k", 1, &written, nullptr);
  while (host.test_key() != KeyState::waiting && Clock::now() - start < 3s) Sleep(1);
  EXPECT_EQ(host.read_key().byte, 'k');
  start = Clock::now();
  EXPECT_EQ(host.test_key(), KeyState::none);
  while (host.test_key() == KeyState::none && Clock::now() - start < 2s) Sleep(10);
  EXPECT_EQ(host.test_key(), KeyState::idle);
  EXPECT_GE(Clock::now() - start, 950ms);
  EXPECT_LT(Clock::now() - start, 3s);

  // The caller's end, once seen, comes before the limit.
  keys.close_writer();
  start = Clock::now();
  while (host.test_key() == KeyState::idle && Clock::now() - start < 1s) Sleep(1);
  EXPECT_EQ(host.test_key(), KeyState::gone);
  EXPECT_TRUE(host.read_key().gone);
}

// A key within the limit is a key; with the limit 0 the read waits as long
// as it takes.
TEST_F(HostLimits, AKeyWithinTheLimitIsAKey) {
  for (std::uint32_t limit : {0u, 1u}) {
    SCOPED_TRACE(limit);
    Pipe keys, screen;
    Host host(HostOptions{keys.read_end, screen.write_end});
    host.set_idle_limit(limit);
    std::thread typist([&] {
      Sleep(limit == 0 ? 1200 : 700);
      DWORD written = 0;
      WriteFile(keys.write_end, "q", 1, &written, nullptr);
    });
    Key key = host.read_key();
    typist.join();
    EXPECT_FALSE(key.idle);
    EXPECT_EQ(key.byte, 'q');
  }
}

}  // namespace
}  // namespace korvane
