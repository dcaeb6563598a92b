#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "test_support.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::Pipe;
using testing::TempDir;

using Clock = std::chrono::steady_clock;

using testing::bytes_of;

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

// Everything after which the caller could be left waiting for bytes.
struct FlushPoint {
  const char* name;
  void (*act)(Host& host, const Pipe& keys);
};

const FlushPoint flush_points[] = {
    {"delay", [](Host& host, const Pipe&) { host.delay_ms(0); }},
    {"pause", [](Host& host, const Pipe&) { host.pause_seconds(0); }},
    {"key test", [](Host& host, const Pipe&) { host.test_key(); }},
    {"key read",
     [](Host& host, const Pipe& keys) {
       send(keys, "k");
       EXPECT_EQ(host.read_key().byte, 'k');
     }},
};

TEST_F(HostLine, OutputIsHeldOnlyUntilTheHostWaitsOrLooksForAKey) {
  for (const FlushPoint& point : flush_points) {
    SCOPED_TRACE(point.name);
    Host host(HostOptions{keys.read_end, screen.write_end});
    EXPECT_TRUE(host.write(bytes_of("\r\n\x1B[2J")));
    EXPECT_TRUE(host.write(bytes_of("\n")));
    EXPECT_EQ(drain(screen), "");
    point.act(host, keys);
    EXPECT_EQ(drain(screen), "\r\n\x1B[2J\n");  // exactly as written, nothing doubled
    point.act(host, keys);
    EXPECT_EQ(drain(screen), "");
  }
  {
    Host host(HostOptions{keys.read_end, screen.write_end});
    EXPECT_TRUE(host.write(bytes_of("bye")));
  }
  EXPECT_EQ(drain(screen), "bye");  // giving the line back sends what was held
}

TEST_F(HostLine, AClosedLineShowsAtTheNextFlushAndNothingMoreGoesOut) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  screen.close_reader();
  EXPECT_TRUE(host.write(bytes_of("lost")));  // held, not yet sent
  host.delay_ms(0);                           // and SIGPIPE did not end the test
  EXPECT_FALSE(host.write(bytes_of("x")));
  EXPECT_FALSE(host.write(bytes_of("")));
  EXPECT_EQ(host.test_key(), KeyState::gone);
  EXPECT_TRUE(host.read_key().gone);
}

TEST_F(HostLine, OutputToAFileIsHeldUntilTheEnd) {
  TempDir dir;
  std::string path = dir.write("out", "");
  int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const std::string block(10000, 'b');  // more than the buffer holds
  {
    Host host(HostOptions{keys.read_end, file});
    EXPECT_TRUE(host.write(bytes_of("held")));
    EXPECT_EQ(file_text(path), "");
    EXPECT_TRUE(host.write(bytes_of(block)));
    EXPECT_EQ(file_text(path), "held" + block);
    EXPECT_TRUE(host.write(bytes_of("tail")));
  }
  EXPECT_EQ(file_text(path), "held" + block + "tail");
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
  for (int step = 0; step < 5; ++step) host.delay_ms(18);  // short delays sleep another way
  host.test_key();
  EXPECT_GE(Clock::now() - start, 240ms);
  EXPECT_LT(thread_cpu_time() - cpu_start, 10ms);
}

long voluntary_switches() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// The spinner's pattern: a step's bytes, then its delays. Delays with nothing
// between them sleep as one, and each step's bytes still leave only once the
// delays before them have run out.
TEST_F(HostLine, DelaysInARowSleepAsOneAndBytesKeepTheirMoments) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  std::string seen;
  std::vector<Clock::duration> arrivals;
  const auto start = Clock::now();
  std::thread reader([&] {
    char byte;
    while (seen.size() < 3 && ::read(screen.read_end, &byte, 1) == 1) {
      seen += byte;
      arrivals.push_back(Clock::now() - start);
    }
  });
  const long switches_before = voluntary_switches();
  host.write(bytes_of("a"));
  host.delay_ms(18);
  host.delay_ms(18);
  host.delay_ms(18);
  host.write(bytes_of("b"));
  host.delay_ms(18);
  host.write(bytes_of("c"));
  host.delay_ms(18);
  host.test_key();
  const long switches = voluntary_switches() - switches_before;
  const auto elapsed = Clock::now() - start;
  reader.join();
  EXPECT_EQ(seen, "abc");
  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_GE(arrivals[1], 54ms);
  EXPECT_GE(arrivals[2], 72ms);
  EXPECT_GE(elapsed, 90ms);
  // Under an emulator (qemu, KORVANE_EMULATED) the thread's switches are the
  // emulator's as well: it takes its own locks while it translates the
  // reader's code.
  if (getenv("KORVANE_EMULATED") == nullptr) {
    EXPECT_LE(switches, 3);  // three sleeps, not five
  }
}

// A step that comes late (the door was held up) is not made up for by
// cutting the next delay short.
TEST_F(HostLine, AStepThatComesLateDoesNotHurryTheNext) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  host.write(bytes_of("a"));
  host.delay_ms(18);
  host.test_key();
  std::this_thread::sleep_for(30ms);  // held up after the step
  host.write(bytes_of("b"));
  host.delay_ms(18);  // sends b
  const auto b_sent = Clock::now();
  host.write(bytes_of("c"));
  host.test_key();  // sends c once the delay has run out
  EXPECT_GE(Clock::now() - b_sent, 18ms);
  EXPECT_EQ(drain(screen), "abc");
}

TEST_F(HostLine, TheEndAndAnEndingSignalSendWhatIsHeld) {
  EXPECT_EXIT(
      {
        Host host(HostOptions{keys.read_end, screen.write_end});
        host.write(bytes_of("last words\r\n"));
        host.end(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(drain(screen), "last words\r\n");
  EXPECT_EXIT(
      {
        Host host(HostOptions{keys.read_end, screen.write_end});
        host.write(bytes_of("cut short"));
        raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(drain(screen), "cut short");
}

TEST_F(HostLine, WaitsRunWithoutTimerSlackWhileTheHostHoldsTheLine) {
  const int found = prctl(PR_GET_TIMERSLACK);
  {
    Host host(HostOptions{keys.read_end, screen.write_end});
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK), 1);
  }
  EXPECT_EQ(prctl(PR_GET_TIMERSLACK), found);
}

TEST_F(HostLine, AHangupEndsAWaitAndEveryKeyRead) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  raise(SIGHUP);
  auto start = Clock::now();
  host.pause_seconds(10);
  EXPECT_LT(Clock::now() - start, 1s);
  ASSERT_EQ(host.test_key(), KeyState::gone);  // before a key read that could wait for ever
  EXPECT_TRUE(host.read_key().gone);
  EXPECT_FALSE(host.write(bytes_of("x")));
}

// The signal lands on another thread, so nothing interrupts the host's sleep:
// only the hangup's own wake-up can end it.
TEST_F(HostLine, AHangupWakesAWaitOrKeyReadThatItDidNotInterrupt) {
  const FlushPoint sleeps[] = {
      {"pause", [](Host& host, const Pipe&) { host.pause_seconds(10); }},
      {"key read", [](Host& host, const Pipe&) { EXPECT_TRUE(host.read_key().gone); }},
  };
  for (const FlushPoint& sleep : sleeps) {
    SCOPED_TRACE(sleep.name);
    Host host(HostOptions{keys.read_end, screen.write_end});
    std::thread hangup([] {
      std::this_thread::sleep_for(100ms);
      raise(SIGHUP);
    });
    auto start = Clock::now();
    sleep.act(host, keys);
    EXPECT_LT(Clock::now() - start, 1s);
    hangup.join();
  }
}

// Fills the pipe to the brim, so that the next write waits with nothing written.
void fill(const Pipe& pipe) {
  int flags = fcntl(pipe.write_end, F_GETFL);
  fcntl(pipe.write_end, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'f');
  while (::write(pipe.write_end, block.data(), block.size()) > 0) {
  }
  while (::write(pipe.write_end, block.data(), 1) > 0) {
  }
  fcntl(pipe.write_end, F_SETFL, flags);
}

TEST_F(HostLine, AHangupInterruptsAWriteThatWaitsForRoom) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  fill(screen);
  const std::string more_than_the_buffer_holds(10000, 'x');  // goes out at once
  pthread_t writer = pthread_self();
  std::thread hangup([writer] {
    std::this_thread::sleep_for(100ms);
    pthread_kill(writer, SIGHUP);
  });
  auto start = Clock::now();
  EXPECT_FALSE(host.write(bytes_of(more_than_the_buffer_holds)));
  EXPECT_LT(Clock::now() - start, 1s);
  hangup.join();
}

// Keys typed before the line closed count at a key read or test (above), but
// not in a wait: a wait that finds the line ended ends at once, and the caller
// is gone from then on.
TEST_F(HostLine, AClosedLineEndsAPauseWithAKeyStillOnIt) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  send(keys, "y");
  keys.close_writer();
  auto start = Clock::now();
  host.pause_seconds(10);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(host.test_key(), KeyState::gone);
  EXPECT_TRUE(host.read_key().gone);
}

// The caller's side of a line: a pipe pair, a socket or a pty, and each way
// its input can end while the door still holds its own side.
enum class LineEnd {
  pipe_writer_closed,
  socket_shut_for_writing,  // the caller's side still reads
  socket_closed,
  pty_master_closed,  // a pty that is not the door's controlling terminal: no SIGHUP
};

class CallerLine {
 public:
  explicit CallerLine(LineEnd end) : end_(end) {
    if (end == LineEnd::pipe_writer_closed) {
      caller_ = keys_.write_end;
      door_input_ = keys_.read_end;
      door_output_ = screen_.write_end;
    } else if (end == LineEnd::pty_master_closed) {
      caller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (caller_ >= 0 && grantpt(caller_) == 0 && unlockpt(caller_) == 0)
        door_input_ = open(ptsname(caller_), O_RDWR | O_NOCTTY | O_CLOEXEC);
      door_output_ = door_input_;
    } else {
      int ends[2] = {-1, -1};
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
      caller_ = ends[0];
      door_input_ = door_output_ = ends[1];
    }
  }
  ~CallerLine() {
    if (end_ == LineEnd::pipe_writer_closed) return;  // the pipes close themselves
    Pipe::close_end(caller_);
    Pipe::close_end(door_input_);
  }
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  HostOptions door_side() const { return HostOptions{door_input_, door_output_}; }
  int door_socket() const { return door_input_; }
  void type(std::string_view text) const {
    ASSERT_EQ(::write(caller_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void end_input() {
    if (end_ == LineEnd::socket_shut_for_writing)
      shutdown(caller_, SHUT_WR);
    else if (end_ == LineEnd::pipe_writer_closed)
      keys_.close_writer();
    else
      Pipe::close_end(caller_);
  }

 private:
  LineEnd end_;
  Pipe keys_, screen_;
  int caller_ = -1;
  int door_input_ = -1;
  int door_output_ = -1;
};

struct InputEnd {
  const char* name;
  LineEnd end;
  bool socket_line = false;  // the socket taken by use_socket_line, standard I/O /dev/null
};

const InputEnd input_ends[] = {
    {"pipe", LineEnd::pipe_writer_closed},
    {"socket shut down for writing", LineEnd::socket_shut_for_writing},
    {"socket closed", LineEnd::socket_closed},
    {"pty closed", LineEnd::pty_master_closed},
    {"socket line shut down for writing", LineEnd::socket_shut_for_writing, true},
    {"socket line closed", LineEnd::socket_closed, true},
};

struct Wait {
  const char* name;
  void (*run)(Host& host);  // runs for 1.3 s unless the caller goes
};

const Wait waits[] = {
    {"spinner steps",
     [](Host& host) {
       for (int step = 0; step < 72 && host.write(bytes_of("-")); ++step) host.delay_ms(18);
     }},
    {"pause", [](Host& host) { host.delay_ms(1300); }},
};

// What the caller typed just before the end, still unread by the door.
struct KeysLeft {
  const char* name;
  std::string_view bytes;
};

const KeysLeft keys_left[] = {
    {"no keys left", ""},
    {"a key left", "k"},
    {"the LF of an Enter left", "\n"},
};

// The line's input ends while the host waits: every kind of wait notices it
// within a step or two, long before it would have run out, and without a key
// test, whether or not the caller typed something the door has not read.
TEST(HostInputEnd, EndsEveryWaitWithinAStepWithOrWithoutKeysLeft) {
  for (const InputEnd& end : input_ends) {
    for (const Wait& wait : waits) {
      for (const KeysLeft& left : keys_left) {
        SCOPED_TRACE(std::string(end.name) + ", " + wait.name + ", " + left.name);
        CallerLine line(end.end);
        testing::NullLine null;
        Host host(end.socket_line ? HostOptions{null.fd, null.fd} : line.door_side());
        if (end.socket_line) {
          ASSERT_TRUE(host.use_socket_line(line.door_socket(), true));
        }
        std::thread caller([&] {
          std::this_thread::sleep_for(100ms);
          if (!left.bytes.empty()) line.type(left.bytes);
          line.end_input();
        });
        const auto start = Clock::now();
        wait.run(host);
        const auto waited = Clock::now() - start;
        caller.join();
        EXPECT_LT(waited, 400ms);
        EXPECT_EQ(host.test_key(), KeyState::gone);
        EXPECT_TRUE(host.read_key().gone);
      }
    }
  }
}

TEST_F(HostLine, AKeyDoesNotCutTheStepsShort) {
  Host host(HostOptions{keys.read_end, screen.write_end});
  send(keys, "k");
  const auto start = Clock::now();
  for (int step = 0; step < 5; ++step) host.delay_ms(18);
  host.write(bytes_of("x"));
  host.delay_ms(0);
  EXPECT_GE(Clock::now() - start, 90ms);
  EXPECT_EQ(host.read_key().byte, 'k');  // still on the line for the key test
}

// The descriptors the door was started with, as a child process of the test
// sees them.
struct StartedWith {
  const char* name;
  bool input_closed;
  bool output_closed;
};

TEST_F(HostLine, NoInputOrNoOutputMeansNoCallerAndTheDoorEndsAtOnce) {
  const StartedWith cases[] = {{"input closed", true, false}, {"output closed", false, true}};
  for (const StartedWith& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          const int input = keys.read_end;
          const int output = screen.write_end;
          if (c.input_closed) keys.close_reader();
          if (c.output_closed) screen.close_writer();
          Host host(HostOptions{input, output});
          host.write(bytes_of("x"));
          host.end(9);
        },
        ::testing::ExitedWithCode(status_caller_gone), "");
  }
  keys.close_writer();
  EXPECT_EQ(drain(screen), "");
}

TEST_F(HostLine, ClosedStandardDescriptorsAreFilledSoThatNothingOfTheDoorsLandsThere) {
  TempDir dir;
  const std::string file = dir.write("CHAIN.TXT", "1\r\n");
  EXPECT_EXIT(
      {
        // The line above 2 even where the test itself was started without stdin.
        const int input = fcntl(keys.read_end, F_DUPFD_CLOEXEC, 3);
        const int output = fcntl(screen.write_end, F_DUPFD_CLOEXEC, 3);
        ::close(0);
        ::close(2);
        Host host(HostOptions{input, output});
        const FileHandle opened = host.open_read(file);
        char target[64] = {};
        bool null_on_both = true;
        for (int fd : {0, 2}) {
          const std::string link = "/proc/self/fd/" + std::to_string(fd);
          null_on_both &= readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                          std::string_view(target) == "/dev/null";
        }
        _exit(null_on_both && opened > 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// --- A socket line named by the drop file.

// A telnet caller's socket, the door's end given to use_socket_line.
struct SocketLine {
  int caller = -1;
  int door = -1;
  SocketLine() {
    int ends[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    caller = ends[0];
    door = ends[1];
  }
  ~SocketLine() {
    Pipe::close_end(caller);
    Pipe::close_end(door);
  }
  void type(std::string_view text) const {
    ASSERT_EQ(::write(caller, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::string screen() const {
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = recv(caller, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }
};

// A pty as the door's standard input and output, as a board's own console.
struct Console {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  int door = -1;
  Console() {
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
      door = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Console() {
    Pipe::close_end(door);
    Pipe::close_end(master);
  }
  termios settings() const {
    termios now{};
    tcgetattr(door, &now);
    return now;
  }
};

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// IAC DO ECHO, IAC SB NAWS 80x24 IAC SE, IAC NOP: what a telnet client may
// send at any moment, none of it a key.
const std::string kNegotiation =
    std::string("\xFF\xFD\x01\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xF1", 14);

TEST(HostSocketLine, TakesTheSocketAndLeavesTheConsoleAsItWas) {
  Console console;
  ASSERT_GE(console.door, 0);
  const termios found = console.settings();
  SocketLine socket;
  {
    Host host(HostOptions{console.door, console.door});
    ASSERT_TRUE(host.use_socket_line(socket.door, true));
    socket.type(kNegotiation + "y" + kNegotiation.substr(0, 5));
    EXPECT_TRUE(
        host.write(bytes_of("a\xFF"
                            "b")));
    Key key = host.read_key();
    EXPECT_EQ(key.byte, 'y');
    EXPECT_EQ(host.test_key(), KeyState::none);  // half a command is no key
    socket.type(kNegotiation.substr(5) + "\xFF\xFF");
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(host.test_key(), KeyState::waiting);
    EXPECT_EQ(host.read_key().byte, 0xFF);
    EXPECT_EQ(socket.screen(),
              "a\xFF\xFF"
              "b");
    EXPECT_TRUE(same_settings(console.settings(), found)) << "the console was set raw";
  }
  EXPECT_TRUE(same_settings(console.settings(), found));
  char left[16];
  fcntl(console.master, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(::read(console.master, left, sizeof left), -1) << "bytes on the console";
  EXPECT_EQ(errno, EAGAIN);
}

// Every 0xFF doubled, also across the held buffer's end.
TEST(HostSocketLine, DoublesEveryFFOfALongWrite) {
  testing::NullLine null;
  SocketLine socket;
  Host host(HostOptions{null.fd, null.fd});
  ASSERT_TRUE(host.use_socket_line(socket.door, true));
  const std::string block(10000, '\xFF');
  std::string sent;
  std::thread caller([&] {
    char buffer[4096];
    while (sent.size() < 2 * block.size()) {
      ssize_t got = ::read(socket.caller, buffer, sizeof buffer);
      if (got <= 0) break;
      sent.append(buffer, static_cast<std::size_t>(got));
    }
  });
  EXPECT_TRUE(host.write(bytes_of("x")));
  EXPECT_TRUE(host.write(bytes_of(block)));
  EXPECT_EQ(host.test_key(), KeyState::none);  // sends what is held
  caller.join();
  EXPECT_EQ(sent, "x" + std::string(2 * block.size(), '\xFF'));
}

TEST(HostSocketLine, RefusesWhatIsNotAnOpenStreamSocketAndKeepsTheLine) {
  TempDir dir;
  Pipe keys, screen, log;
  int datagram = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int file = open(dir.write("f", "").c_str(), O_RDONLY | O_CLOEXEC);
  int unconnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(listen(listening, 1), 0);  // on a port of the kernel's choosing
  struct Case {
    const char* name;
    std::int64_t handle;
    const char* reason;
  };
  const Case cases[] = {
      {"a pipe", keys.write_end, "Socket operation on non-socket"},
      {"a file", file, "Socket operation on non-socket"},
      {"not open", 999, "Bad file descriptor"},
      {"beyond any descriptor", std::int64_t{1} << 40, "Bad file descriptor"},
      {"a datagram socket", datagram, "Protocol wrong type for socket"},
      {"a listening socket", listening, "Transport endpoint is not connected"},
      {"an unconnected socket", unconnected, "Transport endpoint is not connected"},
  };
  for (const Case& c : cases) {
    Host host(HostOptions{
        .input = keys.read_end, .output = screen.write_end, .sysop_log = log.write_end});
    EXPECT_FALSE(host.use_socket_line(c.handle, true)) << c.name;
    host.tell_sysop(FileTrouble::no_socket_line, "/bbs/DOOR32.SYS", "");
    EXPECT_EQ(drain(log),
              std::string("korvane: cannot take the caller's socket named in /bbs/DOOR32.SYS: ") +
                  c.reason + "\n")
        << c.name;
    EXPECT_TRUE(host.write(bytes_of("\xFF")));
    EXPECT_EQ(host.test_key(), KeyState::none);
    EXPECT_EQ(drain(screen), "\xFF") << c.name;
  }
  ::close(datagram);
  ::close(file);
  ::close(unconnected);
  ::close(listening);
}

// A socket line without telnet: every byte passes both ways as it is.
TEST(HostSocketLine, WithoutTelnetEveryBytePassesAsItIs) {
  testing::NullLine null;
  SocketLine socket;
  Host host(HostOptions{null.fd, null.fd});
  ASSERT_TRUE(host.use_socket_line(socket.door, false));
  socket.type("\xFF\xFD\x01y");
  EXPECT_TRUE(
      host.write(bytes_of("a\xFF"
                          "b")));
  for (int expected : {0xFF, 0xFD, 0x01, int{'y'}}) EXPECT_EQ(host.read_key().byte, expected);
  EXPECT_EQ(host.test_key(), KeyState::none);
  EXPECT_EQ(socket.screen(),
            "a\xFF"
            "b");
}

// Standard input carries no caller when it is the null device or a regular
// file; a pipe, a terminal or a socket may.
TEST(HostSocketLine, TellsWhetherStandardInputMayBeTheLine) {
  TempDir dir;
  testing::NullLine null;
  Pipe keys;
  SocketLine socket;
  Console console;
  int file = open(dir.write("f", "").c_str(), O_RDONLY | O_CLOEXEC);
  struct Case {
    const char* name;
    int input;
    bool line;
  };
  const Case cases[] = {
      {"/dev/null", null.fd, false},      {"a regular file", file, false},
      {"a pipe", keys.read_end, true},    {"a socket", socket.door, true},
      {"a terminal", console.door, true},
  };
  for (const Case& c : cases) {
    Host host(HostOptions{c.input, null.fd});
    EXPECT_EQ(host.standard_input_is_line(), c.line) << c.name;
  }
  ::close(file);
}

}  // namespace
}  // namespace korvane
