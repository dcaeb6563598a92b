#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The keys a line's bytes make when they arrive in reads of `chunk` bytes.
Bytes keys_in_chunks(const Bytes& line, std::size_t chunk) {
  TelnetInput input;
  Bytes keys;
  for (std::size_t at = 0; at < line.size(); at += chunk) {
    Bytes read(line.begin() + static_cast<std::ptrdiff_t>(at),
               line.begin() + static_cast<std::ptrdiff_t>(std::min(line.size(), at + chunk)));
    read.resize(input.keys_from(read));
    keys.insert(keys.end(), read.begin(), read.end());
  }
  return keys;
}

struct InputCase {
  const char* name;
  std::string line;
  std::string keys;
};

// IAC DO ECHO, IAC WILL SGA, IAC WONT/DONT LINEMODE: negotiation, with its option.
const std::string negotiation = "\xFF\xFD\x01\xFF\xFB\x03\xFF\xFC\x22\xFF\xFE\x22";
// IAC SB NAWS 0 80 0 24 IAC SE, a window size; IAC SB TTYPE IS "ANSI" IAC SE.
const std::string window_size = std::string("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 9);
const std::string terminal_type = std::string(
    "\xFF\xFA\x18\x00"
    "ANSI\xFF\xF0",
    10);
// IAC SB NAWS with a width of 255, escaped as IAC IAC inside the parameters.
const std::string escaped_width = std::string("\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0", 10);
// IAC NOP, IAC AYT, IAC GA, IAC DM, IAC SE outside a subnegotiation, IAC BRK.
const std::string commands = "\xFF\xF1\xFF\xF6\xFF\xF9\xFF\xF2\xFF\xF0\xFF\xF3";

const InputCase input_cases[] = {
    {"PlainBytes", "yN\r", "yN\r"},
    {"IacIacIsOneFF",
     "a\xFF\xFF"
     "b",
     "a\xFF"
     "b"},
    {"NegotiationDropped", "y" + negotiation + "n", "yn"},
    {"SubnegotiationDropped", window_size + "y" + terminal_type, "y"},
    {"IacIacInsideSubnegotiation", escaped_width + "y", "y"},
    {"OtherCommandsDropped", "a" + commands + "b", "ab"},
    {"OptionByteMayBeIacOrSe",
     "\xFF\xFB\xFF"
     "a\xFF\xFD\xF0"
     "b",
     "ab"},
    {"EnterAfterCommands", negotiation + std::string("\r\0", 2) + window_size + "\r\n",
     std::string("\r\0\r\n", 4)},
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class TelnetInputTest : public ::testing::TestWithParam<InputCase> {};

// The same keys however the bytes are split across reads, one at a time up
// to all at once.
TEST_P(TelnetInputTest, KeysWhateverTheReads) {
  const InputCase& c = GetParam();
  const Bytes line = bytes_of(c.line);
  for (std::size_t chunk = 1; chunk <= line.size(); ++chunk)
    EXPECT_EQ(keys_in_chunks(line, chunk), bytes_of(c.keys)) << "reads of " << chunk;
}

INSTANTIATE_TEST_SUITE_P(Telnet, TelnetInputTest, ::testing::ValuesIn(input_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetOutput, DoublesEveryFF) {
  const Bytes out = bytes_of(
      "\xFF"
      "a\xFF\xFF"
      "b");
  const Bytes escaped = bytes_of(
      "\xFF\xFF"
      "a\xFF\xFF\xFF\xFF"
      "b");
  Bytes into(escaped.size() + 4);
  TelnetEscaped done = escape_output(out, into);
  EXPECT_EQ(done.taken, out.size());
  into.resize(done.written);
  EXPECT_EQ(into, escaped);
}

// A full buffer stops before an 0xFF whose double would not fit, and the rest
// goes in the next call.
TEST(TelnetOutput, StopsWholeAtAFullBuffer) {
  const Bytes out = bytes_of(
      "ab\xFF"
      "c");
  Bytes into(3);
  TelnetEscaped first = escape_output(out, into);
  EXPECT_EQ(first.taken, 2u);
  EXPECT_EQ(first.written, 2u);
  TelnetEscaped rest = escape_output(std::span(out).subspan(first.taken), into);
  EXPECT_EQ(rest.taken, 2u);
  into.resize(rest.written);
  EXPECT_EQ(into, bytes_of("\xFF\xFF"
                           "c"));
}

}  // namespace
}  // namespace korvane
