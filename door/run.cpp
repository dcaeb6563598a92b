#include "door/run.h"

#include "ansi/output.h"
#include "bbs/userlst.h"
#include "door/about.h"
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

// Not an exit status: the run goes on to its next step.
constexpr std::uint8_t carry_on = 0xFF;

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
std::uint8_t ask_for_the_screen(Platform& platform, Door& door, std::uint32_t time_left) {
  if (!settle_charset(platform, door.options.charset, door.keys)) return status_caller_gone;
  detect_multitask(platform, door.multitasker);
  platform.set_idle_limit(capped_idle_limit(door.options.idle_seconds, time_left));
  if (!ask_the_question(platform)) return status_caller_gone;
  switch (ask_yes_no(platform, door.multitasker, door.keys)) {
    case Answer::gone:
      return status_caller_gone;
    case Answer::no:
      put(platform, "\n\n");
      return status_declined;
    case Answer::yes:
      break;
  }
  return carry_on;
}

// The erase and the template under the values: carry_on once it is sent.
std::uint8_t draw_the_template(Platform& platform) {
  if (!clear(platform)) return status_caller_gone;
  switch (show_template(platform)) {
    case TemplateResult::sent:
      return carry_on;
    case TemplateResult::caller_gone:
      return status_caller_gone;
    case TemplateResult::cannot_allocate:
      platform.tell_sysop(FileTrouble::cannot_allocate, "", template_name);
      report_no_memory_for_template(platform);
      report_missing_template(platform);
      return status_unreadable;
    case TemplateResult::cannot_open:
      platform.tell_sysop(FileTrouble::cannot_open, "", template_name);
      report_missing_template(platform);
      return status_unreadable;
  }
  return status_unreadable;
}

// A CHAIN.TXT caller, after the usage check; returns the exit status.
std::uint8_t run_for_chain_txt(Platform& platform, std::string_view path, Door& door) {
  switch (test_user_ansi(platform, path)) {
    case AnsiCheck::cannot_open:
      platform.tell_sysop(FileTrouble::cannot_open, path, "");
      report_drop_file_not_found(platform, path);
      return status_unreadable;
    case AnsiCheck::no_ansi:
      return status_no_ansi;
    case AnsiCheck::ansi:
      break;
  }
  read_chain_time_left(platform, path, door.drop);
  if (std::uint8_t status = ask_for_the_screen(platform, door, door.drop.time_left_seconds);
      status != carry_on)
    return status;

  if (!read_chain_txt(platform, path, door.drop)) {
    platform.tell_sysop(FileTrouble::cannot_open, path, "");
    report_unreadable_drop_file(platform, path);
    return status_unreadable;
  }
  if (!read_user_record(platform, door.drop, door.thisuser)) {
    platform.tell_sysop(FileTrouble::cannot_open, door.drop.data_directory.view(), user_list_name);
    report_unreadable_user_list(platform, door.drop);
    return status_unreadable;
  }

  if (std::uint8_t status = draw_the_template(platform); status != carry_on) return status;
  if (!draw_statistics(platform, door.drop, door.thisuser, door.multitasker, door.keys))
    return status_caller_gone;
  return status_completed;
}

// The question, the template and the screen from DOOR.SYS's values. Returns
// the exit status.
std::uint8_t show_door_sys_values(Platform& platform, std::string_view board_name, Door& door) {
  if (std::uint8_t status = ask_for_the_screen(platform, door, door.door_sys.time_left_seconds);
      status != carry_on)
    return status;
  if (std::uint8_t status = draw_the_template(platform); status != carry_on) return status;
  if (!draw_statistics(platform, door.door_sys, board_name, door.multitasker, door.keys))
    return status_caller_gone;
  return status_completed;
}

// A DOOR.SYS caller: the file is read once, before the question, for the
// ANSI test and every value. Returns the exit status.
std::uint8_t run_for_door_sys(Platform& platform, std::string_view path,
                              std::string_view board_name, Door& door) {
  if (!read_door_sys(platform, path, door.door_sys)) {
    platform.tell_sysop(FileTrouble::cannot_open, path, "");
    report_drop_file_not_found(platform, path);
    return status_unreadable;
  }
  if (!door.door_sys.ansi) return status_no_ansi;
  return show_door_sys_values(platform, board_name, door);
}

// A DOOR32.SYS caller: the file names the line, which is taken before
// anything is written or read on it; DOOR.SYS beside it adds the values it
// lacks. Returns the exit status.
std::uint8_t run_for_door32_sys(Platform& platform, std::string_view path,
                                std::string_view board_name, Door& door) {
  if (!read_door32_sys(platform, path, door.door32, door.door_sys)) {
    platform.tell_sysop(FileTrouble::cannot_open, path, "");
    report_drop_file_not_found(platform, path);
    return status_unreadable;
  }
  if (uses_socket(door.door32) && !platform.use_socket_line(door.door32.handle)) {
    platform.tell_sysop(FileTrouble::no_socket_line, path, "");
    return status_unreadable;
  }
  if (!door.door_sys.ansi) return status_no_ansi;
  add_door_sys_beside(platform, path, door.door_sys);
  return show_door_sys_values(platform, board_name, door);
}

}  // namespace

Answer ask_yes_no(Platform& platform, std::int16_t multitasker, CallerKeys& keys) {
  for (;;) {
    if (!giveup_timeslice(platform, multitasker)) report_unknown_multitasker(platform);
    Key key = read_caller_key(platform, keys);
    if (key.gone) return Answer::gone;
    if (key.idle) return Answer::no;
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
  if (parsed.malformed) {
    platform.tell_sysop_usage(parsed.problem.view());
    platform.end(status_usage);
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
  Door door;
  door.options = parsed.options;
  std::string_view board_name = argc > at + 1 ? argument(argv[at + 1]) : std::string_view();
  if (names_unread_drop_file(first)) {
    // Another board's drop file: the sysop is pointed to its DOOR.SYS, and
    // the caller sees nothing.
    const std::size_t name_at = drop_file_directory(first).size();
    Text<160> problem({first.data() + name_at, first.size() - name_at});
    platform.tell_sysop_usage(
        problem
            .append(" is a drop file the door does not read: give it DOOR.SYS, "
                    "which the board writes beside it")
            .view());
    platform.end(status_unreadable);
    return;
  }
  if (names_door_sys(first))
    platform.end(run_for_door_sys(platform, first, board_name, door));
  else if (names_door32_sys(first))
    platform.end(run_for_door32_sys(platform, first, board_name, door));
  else
    platform.end(run_for_chain_txt(platform, first, door));
}

}  // namespace korvane
