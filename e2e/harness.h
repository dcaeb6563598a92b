// Runs the real door (build/korvane) on a real line, as a BBS would: a pty
// that is the door's controlling terminal (or not), a pipe pair, or a socket.
// A test sends keys when it likes, reads the output with timeouts, and looks
// at how the door ended and at the terminal's settings afterwards.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::e2e {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::milliseconds;

// socket_descriptor: the caller's socket inherited as descriptor
// door_socket_descriptor, which the drop file names, with standard input,
// output and error /dev/null (unless a sysop's log is given), as Synchronet
// starts a native socket door.
enum class LineKind { pty, pipes, socket, socket_descriptor };
inline constexpr int door_socket_descriptor = 5;

// The most processor time a door that only waited and then ended may use;
// under qemu-user, translating the door's code costs time of its own.
inline constexpr double waiting_door_cpu_seconds = KORVANE_DOOR_EMULATED ? 0.5 : 0.05;
std::string name_of(LineKind line);
inline void PrintTo(LineKind line, std::ostream* out) { *out << name_of(line); }

enum class SocketBeside { none, connected, listening, unconnected };

struct Launch {
  // What is started: the door, or a program that runs it (a host's relay).
  std::filesystem::path program = KORVANE_BINARY;
  std::vector<std::string> args;  // after the program's name
  std::filesystem::path cwd = ".";
  LineKind line = LineKind::pty;
  std::optional<termios> settings;  // given to the pty before the door starts
  // Whether the pty becomes the door's controlling terminal, so that closing
  // it sends the door SIGHUP. Some hosts hand over a pty that is not.
  bool controlling_terminal = true;
  // Where stderr goes, as a board's log takes it; empty: the caller's line,
  // as stdout.
  std::filesystem::path sysop_log;
  // Standard descriptors closed before the door starts.
  std::vector<int> closed;
  // Started as a shell starts a job: in a process group of its own, in the
  // foreground of the pty's session, whose leader waits for it and ends as it
  // ends. So a stop really stops it, as it does not for a door alone in its
  // session.
  bool job_control = false;
  // The line holds only about 4 KiB of the door's output (pipes and
  // sockets), so that a caller who stops reading fills it soon.
  bool small_line_buffer = false;
  // The door's output handed over in non-blocking mode (pipes).
  bool non_blocking_output = false;
  // Signals the door is started with ignored, as some boards start theirs.
  std::vector<int> ignored_signals;
  // A socket inherited as door_socket_descriptor besides the line (not for
  // socket_descriptor, whose line it is already): connected to the harness
  // (Door::socket_beside reads what reaches it), listening, or unconnected.
  SocketBeside socket_beside = SocketBeside::none;
  // Standard output goes to the sysop's log with standard error, as WWIV's
  // wwivd starts a door.
  bool output_to_log = false;
};

// One read of the door's output: when it came, and how much output there was
// after it.
struct Arrival {
  std::chrono::steady_clock::time_point at;
  std::size_t size = 0;
};

struct Ending {
  bool exited = false;  // ended by exit: `status` holds its status
  int status = -1;
  int signal = 0;                            // else the signal that ended it
  double cpu_seconds = 0;                    // user and system time of the whole run
  std::chrono::steady_clock::time_point at;  // when the harness found it ended
};

class Door {
 public:
  explicit Door(const Launch& launch);
  ~Door();  // a door still running is killed
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  void send(std::string_view keys);
  // Reads until the output so far holds `text`; false when the time runs out.
  bool read_until(std::string_view text, Milliseconds timeout = 5s);
  // Reads whatever comes within `period`.
  void read_for(Milliseconds period);
  // Reads what the line holds now, without waiting for more.
  void read_waiting();
  // From now on nothing more is read: the caller has stopped reading, and
  // the reads above only let the time pass.
  void stop_reading() { reading_stopped_ = true; }
  // Everything the door has written so far.
  const std::string& output() const { return output_; }
  // Every read so far, in order.
  const std::vector<Arrival>& arrivals() const { return arrivals_; }
  // When the byte at `offset` of the output was read.
  std::chrono::steady_clock::time_point arrival_of(std::size_t offset) const;

  // Closes the caller's end of the line: the master of the pty, or the
  // harness's ends of the pipes or the socket.
  void hang_up();
  // Ends the caller's input and nothing else: the pipe to the door's stdin
  // closed, or the socket shut down for writing, while the harness still
  // reads. A pty's two ways end together: its master is closed.
  void end_input();
  // Shuts the socket down both ways, its descriptor still open.
  void shut_down();
  // Sends to the connected socket beside the line, and takes what has
  // reached the harness's end of it so far.
  void send_beside(std::string_view bytes);
  std::string socket_beside_received();
  void signal(int signal_number);
  // Whether the door is stopped (by SIGTSTP or SIGSTOP).
  bool stopped() const;
  // Waits for the end, reading the output meanwhile; none when it runs on.
  std::optional<Ending> wait(Milliseconds timeout = 5s);
  bool running();
  // When the door was started.
  std::chrono::steady_clock::time_point started() const { return started_; }

  // The pty's settings now, also after the door has ended; none are left to
  // read once hang_up() has closed the pty.
  termios settings() const;
  void set_settings(const termios& settings);

 private:
  bool read_some(Milliseconds timeout);

  pid_t pid_ = -1;             // the process waited for: the door, or the shell of its job
  pid_t door_pid_ = -1;        // the door itself, which signals go to
  int caller_ = -1;            // the harness's end: pty master, socket, or pipe to the door's stdin
  int screen_ = -1;            // where output is read: the same, or the pipe from its stdout
  int slave_ = -1;             // the pty's other end, kept open to read its settings
  int beside_ = -1;            // the harness's end of a connected socket beside the line
  bool screen_ended_ = false;  // nothing more can be read from screen_
  bool reading_stopped_ = false;
  std::chrono::steady_clock::time_point started_;
  std::string output_;
  std::vector<Arrival> arrivals_;
  std::optional<Ending> ending_;
};

// A fresh pty's own settings: cooked, with the usual keys.
termios default_pty_settings();
// The cooked settings one real host hands its doors: bit 8 stripped, CR
// turned into LF, echo, line mode and signal keys on, flow control with
// Ctrl-C as the start key, Ctrl-D as the interrupt key, VMIN 18 and VTIME 21.
termios scrambled_pty_settings();

// Every kind of line a host hands the door, with the settings a pty comes
// with, for tests that run on each.
struct Line {
  const char* name;
  LineKind kind;
  termios (*settings)();  // for a pty: the settings it is handed over with
};
inline void PrintTo(const Line& line, std::ostream* out) { *out << line.name; }
inline const Line every_line[] = {
    {"pty_sane", LineKind::pty, default_pty_settings},
    {"pty_scrambled", LineKind::pty, scrambled_pty_settings},
    {"pipes", LineKind::pipes, nullptr},
    {"socket", LineKind::socket, nullptr},
};
// The settings as one line of text, so that a failed comparison shows them.
std::string describe(const termios& settings);

// The text with its line `number` (counted from 1, ended by LF) replaced,
// up to its LF.
std::string with_line(const std::string& text, int number, const std::string& line);

// A file's bytes; throws when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A copy of the sample BBS in a fresh directory, removed at the end: CHAIN.TXT
// for its caller with ANSI, whose data directory is this one, its USER.LST,
// and the default template as KORV.IDX.
class SampleBbs {
 public:
  SampleBbs();
  ~SampleBbs();
  const std::filesystem::path& dir() const { return dir_; }
  std::string chain_txt() const { return (dir_ / "CHAIN.TXT").string(); }
  // Writes (or replaces) a file of the BBS.
  void write(const std::string& name, std::string_view bytes) const;
  // The door started on this BBS from its directory.
  Launch launch(LineKind line = LineKind::pty) const;

 private:
  std::filesystem::path dir_;
};

// A stand-in for the system log while it lives: a datagram socket in a
// directory of its own, named to the doors started meanwhile by the host's
// test hook (KORVANE_TEST_SYSLOG_SOCKET, inherited from this process).
class TestSyslog {
 public:
  TestSyslog();
  ~TestSyslog();
  TestSyslog(const TestSyslog&) = delete;
  TestSyslog& operator=(const TestSyslog&) = delete;
  // Every datagram that comes within `timeout` of the last (or of the call).
  std::vector<std::string> lines(Milliseconds timeout = 1s);

 private:
  std::filesystem::path dir_;
  int socket_ = -1;
};

}  // namespace korvane::e2e
