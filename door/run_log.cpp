#include "door/run_log.h"

namespace korvane {
namespace {

constexpr std::string_view end_words[] = {
    "viewed",
    "declined",
    "caller-gone",
    "idle",
    "time-up",
    "no-ansi",
    "bad-option",
    "unreadable-drop-file",
    "unreadable-user-list",
    "missing-template",
    "no-memory",
    "no-socket-line",
};

constexpr std::string_view kind_words[] = {"none", "CHAIN.TXT", "DOOR.SYS", "DOOR32.SYS"};

// Two digits, with a leading zero.
template <std::size_t N>
void append_two_digits(Text<N>& text, std::uint32_t value) {
  text.append(static_cast<char>('0' + value / 10 % 10)).append(static_cast<char>('0' + value % 10));
}

template <std::size_t N>
void append_date_time(Text<N>& text, const LocalDateTime& at) {
  text.append(static_cast<char>('0' + at.year / 1000 % 10))
      .append(static_cast<char>('0' + at.year / 100 % 10));
  append_two_digits(text, at.year);
  text.append('-');
  append_two_digits(text, at.month);
  text.append('-');
  append_two_digits(text, at.day);
  text.append(' ');
  append_two_digits(text, at.hour);
  text.append(':');
  append_two_digits(text, at.minute);
  text.append(':');
  append_two_digits(text, at.second);
}

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

std::string_view run_end_word(RunEnd end) { return end_words[static_cast<std::size_t>(end)]; }

LogLine log_line(const RunRecord& record) {
  Text<most_log_line - 1> text;  // room kept for the line feed
  append_date_time(text, record.at);
  text.append(" node=").append_decimal(record.node);
  text.append(" user=").append_decimal(record.user);
  text.append(" drop=").append(kind_words[static_cast<std::size_t>(record.kind)]);
  text.append(" end=").append(run_end_word(record.end));
  text.append(" status=").append_decimal(record.status);
  text.append(" handle=");
  for (char c : record.handle) text.append(is_control(c) ? ' ' : c);
  return LogLine(text.view()).append('\n');
}

void log_run(Platform& platform, std::string_view log_file, const RunRecord& record) {
  const LogLine line = log_line(record);
  const std::string_view bytes = line.view();
  if (!platform.append_line(log_file,
                            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}))
    platform.tell_sysop(FileTrouble::cannot_log, log_file, "");
}

}  // namespace korvane
