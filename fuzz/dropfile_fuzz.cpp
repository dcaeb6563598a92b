// Any bytes as the drop file, through both readers.
//
// Each reader's result is checked against a plain model of the file read as a
// DOS text stream with bounded line reads, and every text must stay
// NUL-terminated within its array and within its length. Neither reader may
// write anything or leave the file open.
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
  // Reads that store nothing leave the value as it was.
  void read_into(std::string& value, std::size_t limit, int reads) {
    for (int i = 0; i < reads; ++i)
      if (auto line = read(limit)) value = *line;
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
  ansi.read_into(skipped, 79, 13);
  want.ansi = ansi.next() == '0' ? AnsiCheck::no_ansi : AnsiCheck::ansi;

  Lines values(text_stream(file));
  std::string temp;
  values.read_into(temp, 5, 1);
  want.usernum = user_number(temp);
  values.read_into(want.data, 80, 17);
  want.data = without_last(want.data);
  values.read_into(want.curspeed, 22, 2);
  want.curspeed = without_last(want.curspeed);
  values.read_into(want.systemname, 50, 2);
  want.systemname = without_last(want.systemname);
  return want;
}

// Terminated within its array, at most N - 2 characters (a line read's
// longest text less its last character), and what the model read.
template <std::size_t N>
void check_text(const CText<N>& text, const std::string& want, const char* name) {
  const void* nul = std::memchr(text.bytes, '\0', N);
  check(nul != nullptr, std::string(name) + " is NUL-terminated within its array");
  std::size_t length = static_cast<const char*>(nul) - text.bytes;
  check(length <= N - 2, std::string(name) + " is within its length");
  check_equal(std::string_view(text.bytes, length), want, name);
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  std::string file(reinterpret_cast<const char*>(data), size);
  Expected want = model(file);

  FakePlatform fake;
  fake.files[drop_path] = file;
  AnsiCheck ansi = test_user_ansi(fake, drop_path);
  check(ansi == want.ansi, "the ANSI flag is the first character of line 14");

  DropValues values;
  check(read_chain_txt(fake, drop_path, values), "a drop file that opens is read");
  check(values.usernum == want.usernum, "the user number is line 1 as a 16-bit number");
  check_text(values.data_directory, want.data, "data");
  check_text(values.curspeed, want.curspeed, "curspeed");
  check_text(values.systemname, want.systemname, "systemname");

  check(fake.output.empty(), "the readers write nothing for a file that opens");
  check(fake.open_files() == 0, "both readers close the file");
  return 0;
}
