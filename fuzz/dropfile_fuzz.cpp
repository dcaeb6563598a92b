// Any bytes as the drop file, through both readers.
//
// Each reader's result is checked against a plain model of the file read as a
// DOS text stream with bounded line reads, and every text must stay
// NUL-terminated within its array and within its length. Neither reader may
// write anything or leave the file open. The model takes the lines and their
// read limits from the reader's header; before the first input it is held,
// with the readers, to the golden drop files and the values worked out for
// them by hand, so that a wrong limit cannot pass as agreement.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "bbs/dropfile.h"
#include "fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

// The file as a text-mode read sees it: carriage returns dropped wherever
// they stand, and a Ctrl-Z ends the input.
std::string text_stream(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c != '\r') text += c;
  }
  return text;
}

// Bounded line reads over the text stream.
class Lines {
 public:
  explicit Lines(std::string text) : text_(std::move(text)) {}

  // Up to `limit` characters, stopping after a line feed; none at the end.
  std::optional<std::string> read(std::size_t limit) {
    if (at_ == text_.size()) return std::nullopt;
    std::size_t end = at_;
    while (end < text_.size() && end - at_ < limit)
      if (text_[end++] == '\n') break;
    std::string line = text_.substr(at_, end - at_);
    at_ = end;
    return line;
  }
  // The reads of the lines after `previous` up to `line`, each with `line`'s
  // limit; reads that store nothing leave the value as it was.
  void read_into(std::string& value, DropLine previous, DropLine line) {
    for (int n = previous.number + 1; n <= line.number; ++n)
      if (auto text = read(line.read_limit)) value = *text;
  }
  std::optional<char> next() {
    if (at_ == text_.size()) return std::nullopt;
    return text_[at_++];
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

// A C string ends at its first NUL, wherever the line read put it; then its
// last character goes.
std::string without_last(std::string text) {
  text = text.substr(0, text.find('\0'));
  if (!text.empty()) text.pop_back();
  return text;
}

// atoi over the text, kept to its low 16 bits.
std::int16_t user_number(std::string_view text) {
  std::size_t at = 0;
  constexpr std::string_view white_space = " \t\n\v\f\r";
  while (at < text.size() && white_space.find(text[at]) != std::string_view::npos) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9')
    value = value * 10 + (text[at++] - '0');
  if (negative) value = -value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

struct Expected {
  AnsiCheck ansi;
  std::int16_t usernum = 0;
  std::string data, curspeed, systemname;
};

Expected model(std::string_view file) {
  Expected want;
  Lines ansi(text_stream(file));
  std::string skipped;
  ansi.read_into(skipped, {0, 0}, {ansi_flag_line.number - 1, ansi_flag_line.read_limit});
  want.ansi = ansi.next() == '0' ? AnsiCheck::no_ansi : AnsiCheck::ansi;

  Lines values(text_stream(file));
  std::string temp;
  values.read_into(temp, {0, 0}, user_number_line);
  want.usernum = user_number(temp);
  values.read_into(want.data, user_number_line, data_directory_line);
  want.data = without_last(want.data);
  values.read_into(want.curspeed, data_directory_line, speed_line);
  want.curspeed = without_last(want.curspeed);
  values.read_into(want.systemname, speed_line, system_name_line);
  want.systemname = without_last(want.systemname);
  return want;
}

// Terminated within its array and at most N - 2 characters: a line read's
// longest text less its last character.
template <std::size_t N>
void check_text(const CText<N>& text, const char* name) {
  const void* nul = std::memchr(text.bytes, '\0', N);
  check(nul != nullptr, std::string(name) + " is NUL-terminated within its array");
  std::size_t length = static_cast<const char*>(nul) - text.bytes;
  check(length <= N - 2, std::string(name) + " is within its length");
}

// What the readers take from a file, with the checks every input must pass.
Expected read_and_check(const std::string& file) {
  FakePlatform fake;
  fake.files[drop_path] = file;
  Expected got;
  got.ansi = test_user_ansi(fake, drop_path);
  DropValues values;
  check(read_chain_txt(fake, drop_path, values), "a drop file that opens is read");
  check_text(values.data_directory, "data");
  check_text(values.curspeed, "curspeed");
  check_text(values.systemname, "systemname");
  got.usernum = values.usernum;
  got.data = std::string(values.data_directory.view());
  got.curspeed = std::string(values.curspeed.view());
  got.systemname = std::string(values.systemname.view());
  check(fake.output.empty(), "the readers write nothing for a file that opens");
  check(fake.open_files() == 0, "both readers close the file");
  return got;
}

void check_values(const Expected& got, const Expected& want, const std::string& what) {
  check(got.usernum == want.usernum, what + ": the user number is line 1 as a 16-bit number");
  check_equal(got.data, want.data, what + ": data");
  check_equal(got.curspeed, want.curspeed, what + ": curspeed");
  check_equal(got.systemname, want.systemname, what + ": systemname");
}

// The model and the readers against the golden drop files.
bool check_goldens() {
  for (const test_board::GoldenValues& golden : test_board::golden_values()) {
    Expected want{AnsiCheck::ansi, golden.usernum, golden.data, golden.curspeed, golden.systemname};
    check_values(model(golden.file), want, std::string("model of ") + golden.name);
    check_values(read_and_check(golden.file), want, std::string("readers of ") + golden.name);
  }
  for (const test_board::GoldenAnsiFlag& golden : test_board::golden_ansi_flags()) {
    check(model(golden.file).ansi == golden.expected, std::string("model of ") + golden.name);
    check(read_and_check(golden.file).ansi == golden.expected,
          std::string("readers of ") + golden.name);
  }
  return true;
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  static const bool goldens_hold = check_goldens();
  (void)goldens_hold;
  std::string file(reinterpret_cast<const char*>(data), size);
  Expected got = read_and_check(file);
  Expected want = model(file);
  check(got.ansi == want.ansi, "the ANSI flag is the first character of line 14");
  check_values(got, want, "the readers against the model");
  return 0;
}
