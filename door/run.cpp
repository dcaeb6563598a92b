#include "door/run.h"

#include "ansi/output.h"
#include "bbs/userlst.h"
#include "door/about.h"
#include "door/run_log.h"
#include "door/usage.h"
#include "pacing/multitask.h"
#include "screen/stats.h"
#include "screen/template.h"
#include "screen/terminal_look.h"
#include "text/text.h"

namespace korvane {
namespace {

constexpr std::uint8_t enter = 13;

std::string_view argument(const char* text) { return {text, unbounded_length_to_nul(text)}; }

std::uint8_t upper_case(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - ('a' - 'A')) : byte;
}

// The banner, the question and the choice, three writes that form one line.
// False, with nothing more written, once the caller is gone.
bool ask_the_question(Platform& platform) {
  // ESC[0;34m blue, ESC[0;1;34m bright blue, ESC[0;1m bright white.
  return put(platform, "\n\x1B[0;34m\xB1 \x1B[0;1;34mKor\x1B[0;1mvane\x1B[0;1;34m v3.50 ") &&
         // ESC[0;34m blue, ESC[0;35m magenta, ESC[0;1;34m bright blue.
         put(platform, "\x1B[0;34m\xB0 \x1B[0;35mWould you like to view your Stats \x1B[0;1;34m") &&
         // ESC[0;1;33m bright yellow letters, ESC[0;1;34m bright blue brackets.
         put(platform, "(\x1B[0;1;33mY\x1B[0;1;34m/\x1B[0;1;33mn\x1B[0;1;34m)\x1B[0;1;33m: ");
}

// The drop file could not be opened for its ANSI flag (or, for DOOR.SYS,
// at all).
void report_drop_file_not_found(Platform& platform, std::string_view path) {
  put(platform, "\nError:  Can not read from ");
  put_value(platform, path);
  put(platform, ". \n");
}

void report_unreadable_drop_file(Platform& platform, std::string_view path) {
  put(platform, "\nError:  Can not read ");
  put_value(platform, path);
  put(platform, ". \n");
}

void report_unreadable_user_list(Platform& platform, const DropValues& drop) {
  put(platform, "\nError:  Can not read from ");
  put_value(platform, drop.data_directory.view());
  put(platform, "USER.LST. \n");
}

void report_no_memory_for_template(Platform& platform) {
  put(platform, "\nCan't allocate memory\n");
}

void report_unknown_multitasker(Platform& platform) { put(platform, "Unrecognized Multitasker\n"); }

void report_missing_template(Platform& platform) {
  put(platform, "\nError:  \xFE Can not find KORV.IDX \xFE \n\n");
  put(platform, "        Make sure it is in the same \n");
  put(platform, "        directory as KORVANE.EXE \n");
}

// A step's result: the run goes on to its next step, or ends as `end` says.
struct Step {
  bool carry_on = true;
  RunEnd end = RunEnd::viewed;
};
constexpr Step carry_on{};
constexpr Step ended(RunEnd end) { return {false, end}; }

// The exit status the board is handed for a run that ended so.
std::uint8_t status_for(RunEnd end) {
  switch (end) {
    case RunEnd::viewed:
      return status_completed;
    case RunEnd::declined:
    case RunEnd::idle:
    case RunEnd::time_up:
      return status_declined;
    case RunEnd::caller_gone:
      return status_caller_gone;
    case RunEnd::no_ansi:
      return status_no_ansi;
    case RunEnd::bad_option:
      return status_usage;
    case RunEnd::unreadable_drop_file:
    case RunEnd::unreadable_user_list:
    case RunEnd::missing_template:
    case RunEnd::no_memory:
    case RunEnd::no_socket_line:
      break;
  }
  return status_unreadable;
}

// For --charset auto, UTF-8 when the caller's terminal shows that it takes
// it. A host whose line is CP437 only has nothing to choose. False when the
// caller left during the look.
bool settle_charset(Platform& platform, Charset charset, CallerKeys& keys) {
  if (charset != Charset::automatic || !platform.set_line_charset(LineCharset::cp437)) return true;
  switch (look_at_terminal(platform, keys)) {
    case TerminalLook::gone:
      return false;
    case TerminalLook::utf8:
      platform.set_line_charset(LineCharset::utf8);
      break;
    case TerminalLook::cp437:
      break;
  }
  return true;
}

// The look at the terminal, multitasker detection, the idle limit (cut to
// the caller's `time_left` seconds), the question and its answer: carry_on
// for a yes.
Step ask_for_the_screen(Platform& platform, Door& door, std::uint32_t time_left) {
  if (!settle_charset(platform, door.options.charset, door.keys)) return ended(RunEnd::caller_gone);
  detect_multitask(platform, door.multitasker);
  const std::uint32_t limit = capped_idle_limit(door.options.idle_seconds, time_left);
  platform.set_idle_limit(limit);
  if (!ask_the_question(platform)) return ended(RunEnd::caller_gone);
  switch (ask_yes_no(platform, door.multitasker, door.keys)) {
    case Answer::gone:
      return ended(RunEnd::caller_gone);
    case Answer::no:
      put(platform, "\n\n");
      return ended(RunEnd::declined);
    case Answer::idle:
      put(platform, "\n\n");
      return ended(limit != door.options.idle_seconds ? RunEnd::time_up : RunEnd::idle);
    case Answer::yes:
      break;
  }
  return carry_on;
}

// The rows of the caller's screen: --rows, else the drop file's, else 25.
std::int16_t caller_rows(const Options& options, std::uint8_t drop_file_rows) {
  if (options.rows != 0) return options.rows;
  return drop_file_rows != 0 ? drop_file_rows : template_rows;
}

// The erase and the template under the values: carry_on once it is sent.
Step draw_the_template(Platform& platform, std::int16_t rows) {
  if (!clear(platform)) return ended(RunEnd::caller_gone);
  switch (show_template(platform, rows)) {
    case TemplateResult::sent:
      return carry_on;
    case TemplateResult::caller_gone:
      return ended(RunEnd::caller_gone);
    case TemplateResult::cannot_allocate:
      platform.tell_sysop(FileTrouble::cannot_allocate, "", template_name);
      report_no_memory_for_template(platform);
      report_missing_template(platform);
      return ended(RunEnd::no_memory);
    case TemplateResult::cannot_open:
      platform.tell_sysop(FileTrouble::cannot_open, "", template_name);
      report_missing_template(platform);
      return ended(RunEnd::missing_template);
  }
  return ended(RunEnd::missing_template);
}

// Takes the serial port the drop file names for the caller's line, unless
// the sysop gave --stdio. A host that finds no such port keeps its line.
void take_serial_line(Platform& platform, const Options& options, SerialLine line) {
  if (line.port != 0 && !options.stdio) platform.use_serial_port(line);
}

// A CHAIN.TXT caller, after the usage check; returns how the run ended.
RunEnd run_for_chain_txt(Platform& platform, std::string_view path, Door& door) {
  switch (test_user_ansi(platform, path)) {
    case AnsiCheck::cannot_open:
      platform.tell_sysop(FileTrouble::cannot_open, path, "");
      report_drop_file_not_found(platform, path);
      return RunEnd::unreadable_drop_file;
    case AnsiCheck::no_ansi:
      return RunEnd::no_ansi;
    case AnsiCheck::ansi:
      break;
  }
  read_chain_before_question(platform, path, door.drop);
  take_serial_line(platform, door.options, door.drop.serial);
  if (Step step = ask_for_the_screen(platform, door, door.drop.time_left_seconds); !step.carry_on)
    return step.end;

  if (!read_chain_txt(platform, path, door.drop)) {
    platform.tell_sysop(FileTrouble::cannot_open, path, "");
    report_unreadable_drop_file(platform, path);
    return RunEnd::unreadable_drop_file;
  }
  if (!read_user_record(platform, door.drop, door.thisuser)) {
    platform.tell_sysop(FileTrouble::cannot_open, door.drop.data_directory.view(), user_list_name);
    report_unreadable_user_list(platform, door.drop);
    return RunEnd::unreadable_user_list;
  }
  door.user_record_read = true;

  const std::int16_t rows = caller_rows(door.options, door.drop.screen_rows);
  if (Step step = draw_the_template(platform, rows); !step.carry_on) return step.end;
  if (!draw_statistics(platform, door.drop, door.thisuser, door.multitasker, door.keys, rows))
    return RunEnd::caller_gone;
  return RunEnd::viewed;
}

// The question, the template and the screen from DOOR.SYS's values. Returns
// how the run ended.
RunEnd show_door_sys_values(Platform& platform, std::string_view board_name, Door& door) {
  if (Step step = ask_for_the_screen(platform, door, door.door_sys.time_left_seconds);
      !step.carry_on)
    return step.end;
  const std::int16_t rows = caller_rows(door.options, door.door_sys.screen_rows);
  if (Step step = draw_the_template(platform, rows); !step.carry_on) return step.end;
  if (!draw_statistics(platform, door.door_sys, board_name, door.multitasker, door.keys, rows))
    return RunEnd::caller_gone;
  return RunEnd::viewed;
}

// A DOOR.SYS caller: the file is read once, before the question, for the
// ANSI test and every value. Returns how the run ended.
RunEnd run_for_door_sys(Platform& platform, std::string_view path, std::string_view board_name,
                        Door& door) {
  if (!read_door_sys(platform, path, door.door_sys)) {
    platform.tell_sysop(FileTrouble::cannot_open, path, "");
    report_drop_file_not_found(platform, path);
    return RunEnd::unreadable_drop_file;
  }
  take_serial_line(platform, door.options, door.door_sys.serial);
  if (!door.door_sys.ansi) return RunEnd::no_ansi;
  return show_door_sys_values(platform, board_name, door);
}

// Whether the socket DOOR32.SYS names carries telnet: as --telnet says, or
// none on Synchronet's relay socket and telnet on every other.
bool socket_has_telnet(const Options& options, const Door32Line& line) {
  if (options.telnet != TelnetChoice::by_board) return options.telnet == TelnetChoice::yes;
  return !line.synchronet;
}

// The caller's line as DOOR32.SYS names it, taken before anything is written
// or read on it: its socket, or standard I/O. A local line's socket is taken
// only when standard input carries no caller, and quietly left otherwise.
// False when a telnet line's handle names no socket that can be taken.
bool take_door32_line(Platform& platform, const Door& door) {
  const Door32Line& line = door.door32;
  if (door.options.stdio) return true;
  const bool telnet = socket_has_telnet(door.options, line);
  if (names_no_handle(line)) return false;
  if (uses_socket(line)) return platform.use_socket_line(line.handle, telnet);
  if (may_use_socket(line) && !platform.standard_input_is_line())
    platform.use_socket_line(line.handle, telnet);
  return true;
}

// A DOOR32.SYS caller: the file names the line; DOOR.SYS beside it adds the
// values it lacks. Returns how the run ended.
RunEnd run_for_door32_sys(Platform& platform, std::string_view path, std::string_view board_name,
                          Door& door) {
  if (!read_door32_sys(platform, path, door.door32, door.door_sys)) {
    platform.tell_sysop(FileTrouble::cannot_open, path, "");
    report_drop_file_not_found(platform, path);
    return RunEnd::unreadable_drop_file;
  }
  if (!take_door32_line(platform, door)) {
    platform.tell_sysop(FileTrouble::no_socket_line, path, "");
    return RunEnd::no_socket_line;
  }
  if (!door.door_sys.ansi) return RunEnd::no_ansi;
  add_door_sys_beside(platform, path, door.door_sys);
  return show_door_sys_values(platform, board_name, door);
}

// The run's record for the log: the node from --node, else the drop file's;
// the caller as far as the run came to know them.
RunRecord record_of(Platform& platform, const Door& door, DropKind kind, RunEnd end) {
  RunRecord record;
  record.at = platform.local_date_time();
  record.kind = kind;
  record.end = end;
  record.status = status_for(end);
  if (kind == DropKind::chain_txt) {
    record.user = door.drop.usernum > 0 ? static_cast<std::uint32_t>(door.drop.usernum) : 0;
    if (door.user_record_read) record.handle = field_text(door.thisuser.name);
  } else if (kind != DropKind::none) {
    record.node = door.door_sys.node;
    record.user = door.door_sys.record;
    record.handle = door_sys_handle(door.door_sys);
  }
  if (door.options.node_given) record.node = door.options.node;
  return record;
}

// Another board's drop file: the sysop is pointed to its DOOR.SYS, and the
// caller sees nothing.
void tell_unread_drop_file(Platform& platform, std::string_view path) {
  const std::size_t name_at = drop_file_directory(path).size();
  Text<160> problem({path.data() + name_at, path.size() - name_at});
  platform.tell_sysop_usage(problem
                                .append(" is a drop file the door does not read: give it DOOR.SYS, "
                                        "which the board writes beside it")
                                .view());
}

// Ends the run: its line in the log, when --log names one, then the status.
void finish(Platform& platform, const Door& door, DropKind kind, RunEnd end) {
  if (!door.options.log_file.empty())
    log_run(platform, door.options.log_file, record_of(platform, door, kind, end));
  platform.end(status_for(end));
}

}  // namespace

Answer ask_yes_no(Platform& platform, std::int16_t multitasker, CallerKeys& keys) {
  for (;;) {
    if (!giveup_timeslice(platform, multitasker)) report_unknown_multitasker(platform);
    Key key = read_caller_key(platform, keys);
    if (key.gone) return Answer::gone;
    if (key.idle) return Answer::idle;
    std::int16_t inchar = upper_case(key.byte);
    if (inchar == 'Y') note_yes_answer(platform, keys);
    if (inchar == enter || inchar == 'Y') return Answer::yes;
    if (inchar == 'N') return Answer::no;
  }
}

std::uint32_t capped_idle_limit(std::uint32_t idle_seconds, std::uint32_t time_left) {
  if (time_left == 0) return idle_seconds;
  return idle_seconds == 0 || time_left < idle_seconds ? time_left : idle_seconds;
}

void run(Platform& platform, int argc, const char* const* argv) {
  const ParsedOptions parsed = parse_options(argc, argv);
  Door door;
  door.options = parsed.options;
  if (parsed.malformed) {
    platform.tell_sysop_usage(parsed.problem.view());
    finish(platform, door, DropKind::none, RunEnd::bad_option);
    return;
  }
  if (parsed.options.charset == Charset::utf8) platform.set_line_charset(LineCharset::utf8);
  const int at = parsed.first_argument;
  if (at >= argc) {
    show_usage(platform);
    platform.end(status_usage);
    return;
  }
  std::string_view first = argument(argv[at]);
  if (argc == at + 1 && show_about(platform, first)) {
    platform.end(status_about);
    return;
  }
  std::string_view board_name = argc > at + 1 ? argument(argv[at + 1]) : std::string_view();
  if (names_unread_drop_file(first)) {
    tell_unread_drop_file(platform, first);
    finish(platform, door, DropKind::none, RunEnd::unreadable_drop_file);
    return;
  }
  if (names_door_sys(first))
    finish(platform, door, DropKind::door_sys, run_for_door_sys(platform, first, board_name, door));
  else if (names_door32_sys(first))
    finish(platform, door, DropKind::door32_sys,
           run_for_door32_sys(platform, first, board_name, door));
  else
    finish(platform, door, DropKind::chain_txt, run_for_chain_txt(platform, first, door));
}

}  // namespace korvane
