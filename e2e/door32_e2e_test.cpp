// A board that writes DOOR32.SYS: the door reads it in each form boards
// write, takes the caller's socket it names (standard input and output
// /dev/null, as Synchronet starts a socket door) with telnet's rules, and
// shows the caller exactly the screen the same values give from DOOR.SYS.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/harness.h"
#include "e2e/terminal.h"
#include "e2e/wire.h"

namespace korvane::e2e {
namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

const std::string board_name(mystic_board_name);

// Mystic's caller as its DOOR32.SYS gives it, on the socket descriptor, with
// lines replaced: numbered from 1; `lines` of them, each ended by line_end
// but the last when last_end is false.
struct Door32Sys {
  std::map<int, std::string> changed;
  int lines = 11;
  std::string line_end = "\r\n";
  bool last_end = true;

  std::string text() const {
    std::map<int, std::string> values = {
        {1, "2"},         {2, std::to_string(door_socket_descriptor)},
        {3, "38400"},     {4, "Mystic BBS v1.12 A48"},
        {5, "2"},         {6, "Marcus Vell"},
        {7, "Driftwood"}, {8, "20"},
        {9, "60"},        {10, "1"},
        {11, "1"},
    };
    for (const auto& [line, value] : changed) values[line] = value;
    std::string file;
    for (int line = 1; line <= lines; ++line) {
      file += values[line];
      if (line < lines || last_end) file += line_end;
    }
    return file;
  }
};

// Mystic's DOOR.SYS with lines (numbered from 1) replaced.
std::string mystic_door_sys_with(const std::map<int, std::string>& changed) {
  std::string file = read_file(sample_bbs() / "mystic" / "DOOR.SYS");
  for (const auto& [number, text] : changed) {
    std::size_t start = 0;
    for (int i = 1; i < number; ++i) start = file.find('\n', start) + 1;
    file = file.substr(0, start) + text + file.substr(file.find('\r', start));
  }
  return file;
}

// What lies beside DOOR32.SYS.
enum class Beside { mystics_door_sys, nothing, another_callers_door_sys };

// The sample board's node directory for a DOOR32.SYS caller: the file under
// `name`, and what lies beside it.
struct Node {
  SampleBbs bbs;
  std::string path;
  Node(const Door32Sys& door32, const std::string& name = "DOOR32.SYS",
       Beside beside = Beside::mystics_door_sys) {
    bbs.write(name, door32.text());
    path = (bbs.dir() / name).string();
    if (beside == Beside::mystics_door_sys) bbs.write("door.sys", mystic_door_sys_with({}));
    if (beside == Beside::another_callers_door_sys)
      bbs.write("DOOR.SYS", mystic_door_sys_with({{10, "Someone Else"}, {36, "ELSE"}}));
  }
  Launch launch(LineKind line) const {
    Launch launch = bbs.launch(line);
    launch.args = {path, board_name};
    return launch;
  }
};

// A run with the key typed ahead with the answer, so that no spinner is
// drawn: everything the door sends, and how it ended.
struct Finished {
  std::string output;
  std::optional<Ending> ending;
};

Finished typed_ahead(const Launch& launch, const std::string& keys = "yx") {
  Door door(launch);
  door.send(keys);
  Finished run;
  run.ending = door.wait(10s);
  run.output = door.output();
  return run;
}

// What the DOOR.SYS caller of the same values is sent.
const std::string& door_sys_output() {
  static const std::string output = [] {
    Launch launch = sample_caller(LineKind::pipes);
    launch.args = {"mystic/DOOR.SYS", board_name};
    return mask_clock(typed_ahead(launch).output);
  }();
  return output;
}

// As a telnet client shows the bytes: each IAC IAC one 0xFF.
std::string as_telnet_client_shows(const std::string& bytes) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    shown += bytes[i];
    if (bytes[i] == '\xFF' && i + 1 < bytes.size() && bytes[i + 1] == '\xFF') ++i;
  }
  return shown;
}

// Where two terminals first differ, cell by cell; empty when they show the same.
std::string first_cell_difference(const Terminal& found, const Terminal& expected) {
  for (int y = 1; y <= Terminal::rows; ++y)
    for (int x = 1; x <= Terminal::columns; ++x)
      if (!(found.look(x, y) == expected.look(x, y)))
        return "row " + std::to_string(y) + " col " + std::to_string(x) + ": " +
               describe(found.look(x, y)) + ", expected " + describe(expected.look(x, y));
  return "";
}

// --- The file's forms, on standard I/O.

struct Form {
  const char* name;
  Door32Sys file;
  const char* file_name = "DOOR32.SYS";
  Beside beside = Beside::mystics_door_sys;
  enum { same_screen, values_unwritten, turned_away } result = same_screen;
};

void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }

const Door32Sys stdio{{{1, "0"}, {2, "0"}}};

const Form forms[] = {
    {"LocalCrLf", stdio},
    {"Lf", {{{1, "0"}, {2, "0"}}, 11, "\n"}},
    {"TwelveLinesTheLastEmpty", {{{1, "0"}, {2, "0"}, {12, ""}}, 12}},
    {"NoLineEndAfterTheLast", {{{1, "0"}, {2, "0"}}, 11, "\r\n", false}},
    {"TelnetWithHandleMinus1", {{{1, "2"}, {2, "-1"}}}},
    {"TelnetWithHandle0", {{{1, "2"}, {2, "0"}}}},
    {"SerialOnStandardIo", {{{1, "1"}, {2, "0"}}}},
    {"LowerCaseName", stdio, "door32.sys"},
    {"MixedCaseName", stdio, "Door32.Sys"},
    {"EmulationAsciiIsTurnedAway",
     {{{1, "0"}, {2, "0"}, {10, "0"}}},
     "DOOR32.SYS",
     Beside::mystics_door_sys,
     Form::turned_away},
    {"NoDoorSysBeside", stdio, "DOOR32.SYS", Beside::nothing, Form::values_unwritten},
    {"DoorSysOfAnotherCaller", stdio, "DOOR32.SYS", Beside::another_callers_door_sys,
     Form::values_unwritten},
};

class Door32Forms : public ::testing::TestWithParam<Form> {};

TEST_P(Door32Forms, ReadAsBoardsWriteIt) {
  const Form& form = GetParam();
  Node node(form.file, form.file_name, form.beside);
  Finished run = typed_ahead(node.launch(LineKind::pipes));
  ASSERT_TRUE(run.ending && run.ending->exited);
  const std::string output = mask_clock(run.output);
  switch (form.result) {
    case Form::same_screen:
      EXPECT_EQ(run.ending->status, 0);
      EXPECT_TRUE(output == door_sys_output()) << first_difference(output, door_sys_output());
      break;
    case Form::values_unwritten:
      EXPECT_EQ(run.ending->status, 0);
      // The handle, security and speed from DOOR32.SYS; no ratio, logons,
      // uploads or downloads, and the last call, city and phones empty.
      EXPECT_NE(output.find(at(18, 6) + "Driftwood #2" + at(18, 8) + "20" + at(41, 10) +
                            at(18, 14) + at(18, 15) + at(18, 16) + at(18, 20) + "38400"),
                std::string::npos)
          << printable(output);
      break;
    case Form::turned_away:
      EXPECT_EQ(run.ending->status, 1);
      EXPECT_EQ(output, "");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Door32Forms, ::testing::ValuesIn(forms),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The caller's socket, named by descriptor, standard I/O /dev/null.

const Door32Sys on_the_socket{};

// The question answered and a key pressed at once, on the socket: the same
// screen, cell for cell, as the DOOR.SYS caller of the same values is shown,
// and nothing for the sysop's log.
TEST(Door32Socket, TheWholeScreenGoesToTheSocket) {
  Node node(on_the_socket);
  Launch launch = node.launch(LineKind::socket_descriptor);
  launch.sysop_log = node.bbs.dir() / "log.txt";
  Finished run = typed_ahead(launch);
  ASSERT_TRUE(run.ending && run.ending->exited);
  EXPECT_EQ(run.ending->status, 0);
  const std::string output = mask_clock(as_telnet_client_shows(run.output));
  EXPECT_TRUE(output == door_sys_output()) << first_difference(output, door_sys_output());
  const std::string screen = question + mystic_screen() + colour_reset;
  EXPECT_TRUE(output == screen) << first_difference(output, screen);
  Terminal found, expected;
  found.feed(output);
  expected.feed(door_sys_output());
  EXPECT_EQ(first_cell_difference(found, expected), "");
  EXPECT_EQ(read_file(launch.sysop_log), "");
}

// Telnet sequences a client may send at any moment, each with an 'N' or 'Y'
// inside, which the door would take as an answer if it took them as keys.
struct Sequence {
  const char* name;
  std::string bytes;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

const Sequence sequences[] = {
    {"Will", "\xFF\xFBN"},                                  // IAC WILL option N
    {"Wont", "\xFF\xFCY"},                                  // IAC WONT option Y
    {"Do", "\xFF\xFDN"},                                    // IAC DO option N
    {"Dont", "\xFF\xFEY"},                                  // IAC DONT option Y
    {"Subnegotiation", "\xFF\xFA\x18NY\xFF\xFFN\xFF\xF0"},  // IAC SB TTYPE "NY" 0xFF "N" IAC SE
    {"Commands", "\xFF\xF1\xFF\xF6\xFF\xF9\xFF\xF3"},       // IAC NOP, AYT, GA, BRK
    {"All", "\xFF\xFBN\xFF\xFCY\xFF\xFDN\xFF\xFEY\xFF\xFA\x1FN\xFF\xF0\xFF\xF1"},
};

// Sends the bytes whole, or one at a time with a pause between, so that
// each command is split across the door's reads.
void send(Door& door, const std::string& bytes, bool split) {
  if (!split) return door.send(bytes);
  for (char byte : bytes) {
    door.send(std::string(1, byte));
    std::this_thread::sleep_for(15ms);
  }
}

class Door32Telnet : public ::testing::TestWithParam<std::tuple<Sequence, bool>> {};

// At the question: no answer, whole or split; the 'y' after it answers. At
// the spinner: no key, whole or split; an IAC IAC, the caller's 0xFF, is one.
TEST_P(Door32Telnet, CommandsAreNoKeysAndIacIacIsOne) {
  const auto& [sequence, split] = GetParam();
  Node node(on_the_socket);
  Door door(node.launch(LineKind::socket_descriptor));
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  send(door, sequence.bytes, split);
  door.read_for(150ms);
  EXPECT_EQ(door.output(), question) << "the door took a command as the answer";
  door.send("y");
  ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 11), 10s))
      << printable(door.output());
  // The key test comes at the end of each pass: once the next pass starts
  // after the bytes, the door has looked at them and found no key.
  const std::size_t sent_at = door.output().size();
  send(door, sequence.bytes, split);
  const auto deadline = Clock::now() + 5s;
  while (door.output().find(back_to_prompt + prompt, sent_at) == std::string::npos &&
         door.running() && Clock::now() < deadline)
    door.read_for(10ms);
  EXPECT_NE(door.output().find(back_to_prompt + prompt, sent_at), std::string::npos)
      << "the door took a command as a key";
  door.send("\xFF\xFF");
  std::optional<Ending> ending = door.wait(5s);
  ASSERT_TRUE(ending) << "IAC IAC did not end the screen";
  EXPECT_TRUE(ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_TRUE(door.output().ends_with(back_to_prompt + colour_reset)) << printable(door.output());
}

INSTANTIATE_TEST_SUITE_P(Sequences, Door32Telnet,
                         ::testing::Combine(::testing::ValuesIn(sequences), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Split" : "Together");
                         });

// Enter as a telnet client sends it: the CR answers; the byte after it is not
// the key that ends the screen.
TEST(Door32Socket, EnterAsCrNulOrCrLf) {
  for (const std::string& enter : {"\r\0"s, "\r\n"s}) {
    SCOPED_TRACE(printable(enter));
    Node node(on_the_socket);
    Door door(node.launch(LineKind::socket_descriptor));
    ASSERT_TRUE(door.read_until(question)) << printable(door.output());
    door.send(enter);
    const std::string two_passes =
        prompt + spinner_pass + back_to_prompt + prompt + spinner_pass.substr(0, 11);
    ASSERT_TRUE(door.read_until(two_passes, 10s)) << printable(door.output());
    door.send("x");
    std::optional<Ending> ending = door.wait(5s);
    ASSERT_TRUE(ending && ending->exited);
    EXPECT_EQ(ending->status, 0);
  }
}

// A template's 0xFF reaches the telnet caller as IAC IAC.
TEST(Door32Socket, TemplatesFFIsDoubled) {
  Node node(on_the_socket);
  const std::string art =
      "\xFF"
      "box\xFF\xFF";
  node.bbs.write("KORV.IDX", art);
  Finished run = typed_ahead(node.launch(LineKind::socket_descriptor));
  ASSERT_TRUE(run.ending && run.ending->exited);
  EXPECT_NE(run.output.find(lines_expected::erase_screen + "\xFF\xFF"
                                                           "box\xFF\xFF\xFF\xFF"),
            std::string::npos)
      << printable(run.output);
}

// The caller's socket goes, at the question or while the prompt spins: the
// door notices within a step and ends with status 0.
struct SocketHangup {
  const char* name;
  void (*hang_up)(Door& door);
};

void PrintTo(const SocketHangup& hangup, std::ostream* out) { *out << hangup.name; }

const SocketHangup socket_hangups[] = {
    {"Closed", [](Door& door) { door.hang_up(); }},
    {"ShutDownForWriting", [](Door& door) { door.end_input(); }},
    {"ShutDownBothWays", [](Door& door) { door.shut_down(); }},
};

class Door32Hangup : public ::testing::TestWithParam<std::tuple<SocketHangup, bool>> {};

TEST_P(Door32Hangup, EndsWithinAStep) {
  const auto& [hangup, at_spinner] = GetParam();
  Node node(on_the_socket);
  Door door(node.launch(LineKind::socket_descriptor));
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  if (at_spinner) {
    door.send("y");
    ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 11), 10s));
  }
  const auto hung_up = Clock::now();
  hangup.hang_up(door);
  std::optional<Ending> ending = door.wait(5s);
  ASSERT_TRUE(ending) << "the door runs on after the hangup";
  EXPECT_LT(ending->at - hung_up, 400ms);
  EXPECT_TRUE(ending->exited) << "ended by signal " << ending->signal;
  EXPECT_EQ(ending->status, 0);
  EXPECT_LT(ending->cpu_seconds, waiting_door_cpu_seconds);
}

INSTANTIATE_TEST_SUITE_P(Forms, Door32Hangup,
                         ::testing::Combine(::testing::ValuesIn(socket_hangups), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "AtTheSpinner" : "AtTheQuestion");
                         });

// A handle that is no open socket: one line for the sysop, status 2, and
// nothing on the caller's line or standard output.
TEST(Door32Socket, AHandleThatIsNoSocketIsTheSysopsAlone) {
  struct Case {
    const char* name;
    std::string handle;
    LineKind line;
    const char* reason;
    SocketBeside beside = SocketBeside::none;
  };
  const std::string socket_handle = std::to_string(door_socket_descriptor);
  const Case cases[] = {
      {"not open", "9", LineKind::socket_descriptor, "Bad file descriptor"},
      {"standard output, a pipe", "1", LineKind::pipes, "Socket operation on non-socket"},
      {"not a number", "socket", LineKind::socket_descriptor, "Bad file descriptor"},
      {"a number and more", socket_handle + "x", LineKind::socket_descriptor,
       "Bad file descriptor"},
      {"a listening socket", socket_handle, LineKind::pipes, "Transport endpoint is not connected",
       SocketBeside::listening},
      {"an unconnected socket", socket_handle, LineKind::pipes,
       "Transport endpoint is not connected", SocketBeside::unconnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node(Door32Sys{{{2, c.handle}}});
    Launch launch = node.launch(c.line);
    launch.socket_beside = c.beside;
    launch.sysop_log = node.bbs.dir() / "log.txt";
    Finished run = typed_ahead(launch);
    ASSERT_TRUE(run.ending && run.ending->exited);
    EXPECT_EQ(run.ending->status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(read_file(launch.sysop_log), "korvane: cannot take the caller's socket named in " +
                                               node.path + ": " + c.reason + "\n");
  }
}

// --- A socket the board names but calls local, as WWIV 5 on Linux starts a
// DOOR32 chain: line 1 "0", line 2 the socket's descriptor, standard input
// /dev/null, standard output and error the board's log.

const Door32Sys local_socket{{{1, "0"}}};

// The question and the screen on the socket, a telnet command among the
// keys, and nothing for the board's log.
void run_on_the_socket(const Launch& launch) {
  Door door(launch);
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  door.send("\xFF\xFBNy");  // IAC WILL option N, no answer with telnet; then the answer
  ASSERT_TRUE(door.read_until(prompt, 10s)) << printable(door.output());
  door.send("x");
  std::optional<Ending> ending = door.wait(5s);
  ASSERT_TRUE(ending && ending->exited);
  EXPECT_EQ(ending->status, 0);
  const std::string output = mask_clock(as_telnet_client_shows(door.output()));
  EXPECT_TRUE(output.starts_with(question + lines_expected::erase_screen))
      << first_difference(output, door_sys_output());
  EXPECT_EQ(read_file(launch.sysop_log), "");
}

TEST(Door32LocalSocket, TheSocketIsTheLineWhenStandardInputIsNone) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "standard input closed" : "standard input /dev/null");
    Node node(local_socket);
    Launch launch = node.launch(LineKind::socket_descriptor);
    launch.sysop_log = node.bbs.dir() / "wwivd.log";
    launch.output_to_log = true;
    if (closed) launch.closed = {0};
    run_on_the_socket(launch);
  }
}

// A 0xFF the template holds is doubled: the line has telnet's rules.
TEST(Door32LocalSocket, TheSocketCarriesTelnet) {
  Node node(local_socket);
  node.bbs.write("KORV.IDX",
                 "\xFF"
                 "box");
  Finished run = typed_ahead(node.launch(LineKind::socket_descriptor));
  ASSERT_TRUE(run.ending && run.ending->exited);
  EXPECT_NE(run.output.find(lines_expected::erase_screen + "\xFF\xFF"
                                                           "box"),
            std::string::npos)
      << printable(run.output);
}

// A last call with a four-digit year, as Magicka writes it, shows its last
// two digits.
TEST(Door32Beside, AFourDigitYearShowsItsLastTwoDigits) {
  Node node(stdio);
  node.bbs.write("door.sys", mystic_door_sys_with({{17, "01-01-1971"}}));
  Finished run = typed_ahead(node.launch(LineKind::pipes));
  ASSERT_TRUE(run.ending && run.ending->exited);
  EXPECT_NE(run.output.find("01-01-71"), std::string::npos) << printable(run.output);
  EXPECT_EQ(run.output.find("01-01-19"), std::string::npos);
}

// The same file with the caller on standard I/O (a pipe): the socket beside
// is left alone, and the caller gets the screen there, as before.
TEST(Door32LocalSocket, StandardInputThatMayBeTheCallersStaysTheLine) {
  Node node(local_socket);
  Launch launch = node.launch(LineKind::pipes);
  launch.socket_beside = SocketBeside::connected;
  Door door(launch);
  door.send("yx");
  std::optional<Ending> ending = door.wait(10s);
  ASSERT_TRUE(ending && ending->exited);
  EXPECT_EQ(ending->status, 0);
  const std::string output = mask_clock(door.output());
  EXPECT_TRUE(output == door_sys_output()) << first_difference(output, door_sys_output());
  EXPECT_EQ(door.socket_beside_received(), "");
}

// --stdio: the caller is on the pty whatever DOOR32.SYS names; the socket it
// names, which the board's own relay reads, gets nothing and gives no key.
TEST(Door32Stdio, TheCallerIsOnStandardIo) {
  Node node(on_the_socket);
  Launch launch = node.launch(LineKind::pty);
  launch.args.insert(launch.args.begin(), "--stdio");
  launch.socket_beside = SocketBeside::connected;
  Door door(launch);
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  door.send_beside("y");
  door.read_for(150ms);
  EXPECT_EQ(door.output(), question);
  door.send("yx");
  std::optional<Ending> ending = door.wait(10s);
  ASSERT_TRUE(ending && ending->exited);
  EXPECT_EQ(ending->status, 0);
  EXPECT_NE(mask_clock(door.output()).find(mystic_screen()), std::string::npos)
      << printable(door.output());
  EXPECT_EQ(door.socket_beside_received(), "");
}

// --- A socket with telnet or without: Synchronet's relay socket has none.

struct TelnetCase {
  const char* name;
  const char* software;  // DOOR32.SYS line 4
  std::vector<std::string> options;
  bool telnet;
};

void PrintTo(const TelnetCase& c, std::ostream* out) { *out << c.name; }

const TelnetCase telnet_cases[] = {
    {"Mystic", "Mystic BBS v1.12 A48", {}, true},
    {"SynchronetLinux", "Synchronet BBS for Linux  Version 3.22a", {}, false},
    {"SynchronetWin32InLowerCase", "synchronet BBS for Win32 Version 3.20", {}, false},
    {"SynchronetWithTelnetYes",
     "Synchronet BBS for Linux  Version 3.22a",
     {"--telnet", "yes"},
     true},
    {"MysticWithTelnetNo", "Mystic BBS v1.12 A48", {"--telnet", "no"}, false},
};

class Door32TelnetChoice : public ::testing::TestWithParam<TelnetCase> {};

// A template's 0xFF goes once without telnet, twice with; a 0xFF key is the
// key that ends the screen without telnet, and IAC IAC is with it.
TEST_P(Door32TelnetChoice, FFBothWays) {
  const TelnetCase& c = GetParam();
  Node node(Door32Sys{{{4, c.software}}});
  node.bbs.write("KORV.IDX",
                 "\xFF"
                 "box");
  Launch launch = node.launch(LineKind::socket_descriptor);
  launch.args.insert(launch.args.begin(), c.options.begin(), c.options.end());
  Door door(launch);
  ASSERT_TRUE(door.read_until(question)) << printable(door.output());
  door.send("y");
  ASSERT_TRUE(door.read_until(prompt + spinner_pass.substr(0, 11), 10s))
      << printable(door.output());
  const std::string art = c.telnet ? "\xFF\xFF"
                                     "box"
                                   : "\xFF"
                                     "box";
  EXPECT_NE(door.output().find(lines_expected::erase_screen + art), std::string::npos)
      << printable(door.output());
  EXPECT_EQ(door.output().find(lines_expected::erase_screen + art + "\xFF"), std::string::npos);
  door.send(c.telnet ? "\xFF\xFF" : "\xFF");
  std::optional<Ending> ending = door.wait(5s);
  ASSERT_TRUE(ending && ending->exited) << "the 0xFF key did not end the screen";
  EXPECT_EQ(ending->status, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, Door32TelnetChoice, ::testing::ValuesIn(telnet_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A DOOR.SYS beside DOOR32.SYS counts only when written for this call.

TEST(Door32Beside, AStaleDoorSysIsPassedOver) {
  namespace fs = std::filesystem;
  for (auto [age, fresh] :
       {std::pair{fs::file_time_type::duration(0), true},
        std::pair{fs::file_time_type::duration(std::chrono::minutes(10)), false},
        std::pair{fs::file_time_type::duration(std::chrono::seconds(90)), true}}) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::seconds>(age).count());
    Node node(stdio);
    const fs::path door_sys = node.bbs.dir() / "door.sys";
    fs::last_write_time(door_sys, fs::last_write_time(node.path) - age);
    Finished run = typed_ahead(node.launch(LineKind::pipes));
    ASSERT_TRUE(run.ending && run.ending->exited);
    const std::string output = mask_clock(run.output);
    if (fresh) {
      EXPECT_TRUE(output == door_sys_output()) << first_difference(output, door_sys_output());
    } else {
      EXPECT_NE(output.find(at(18, 6) + "Driftwood #2" + at(18, 8) + "20" + at(41, 10) +
                            at(18, 14) + at(18, 15) + at(18, 16) + at(18, 20) + "38400"),
                std::string::npos)
          << printable(output);
    }
  }
}

}  // namespace
}  // namespace korvane::e2e
