#include "bbs/dropfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bbs/test_board.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

constexpr const char* kPath = "/door/CHAIN.TXT";
constexpr const char* kData = "/bbs/data/";
constexpr const char* kSpeed = "38400";
constexpr const char* kSystem = "Korvane Test BBS";
constexpr const char* kCtrlZ = "\x1A";

// A well-formed drop file of `lines` lines, with some lines replaced: the
// values the door uses where it looks for them, "line n" everywhere else.
std::string drop_file(const std::map<int, std::string>& changed = {}, int lines = 25,
                      const std::string& line_end = "\r\n") {
  test_board::DropFile file{
      .lines = {{1, "42"}, {14, "1"}, {18, kData}, {20, kSpeed}, {22, kSystem}},
      .count = lines,
      .filler = test_board::numbered_line,
      .line_end = line_end};
  for (const auto& [line, text] : changed) file.lines[line] = text;
  return file.text();
}

struct ValuesCase {
  const char* name;
  std::string file;
  std::int16_t usernum;
  std::string data;
  std::string curspeed;
  std::string systemname;
};

std::vector<ValuesCase> values_cases() {
  const std::string x100(100, 'x');
  const std::string d80 = "/" + std::string(78, 'd') + "/";
  const std::string last_without_end = drop_file({}, 22).substr(0, drop_file({}, 22).size() - 2);
  return {
      {"CR LF line ends", drop_file(), 42, kData, kSpeed, kSystem},
      {"LF line ends", drop_file({}, 25, "\n"), 42, kData, kSpeed, kSystem},
      {"stray carriage returns are dropped",
       drop_file({{18, "/bbs/\r\rdata/"}, {20, "\r38400"}}, 25, "\r\r\n"), 42, kData, kSpeed,
       kSystem},
      {"lines that just fit keep the layout",
       drop_file({{1, "1234"}, {5, std::string(79, 'x')}, {20, std::string(21, 's')}}), 1234, kData,
       std::string(21, 's'), kSystem},
      {"five digits leave line 1's newline to the next read", drop_file({{1, "12345"}}), 12345,
       "line 17", "line 19", "line 21"},
      {"40000 wraps to 16 bits", drop_file({{1, "40000"}}), -25536, "line 17", "line 19",
       "line 21"},
      {"a long line among 2 to 18 shifts every later value", drop_file({{5, x100}}), 42, "line 17",
       "line 19", "line 21"},
      {"line 18 of 80 characters loses its last", drop_file({{18, d80}}), 42, d80.substr(0, 79),
       "line 19", "line 21"},
      {"line 20 longer than its read", drop_file({{20, std::string(30, 's')}}), 42, kData,
       std::string(21, 's'), "line 21"},
      {"line 22 longer than its read", drop_file({{22, std::string(60, 'n')}}), 42, kData, kSpeed,
       std::string(49, 'n')},
      {"a last line without line end loses a real character", last_without_end, 42, kData, kSpeed,
       "Korvane Test BB"},
      {"20 lines", drop_file({}, 20), 42, kData, kSpeed, ""},
      {"19 lines", drop_file({}, 19), 42, kData, "line 19", ""},
      {"10 lines", drop_file({}, 10), 42, "line 10", "", ""},
      {"a single line", drop_file({}, 1), 42, "", "", ""},
      {"an empty file", "", 0, "", "", ""},
      {"Ctrl-Z at the start of line 19 ends the input",
       drop_file({}, 18) + kCtrlZ + drop_file({}, 25).substr(drop_file({}, 18).size()), 42, kData,
       "", ""},
      {"Ctrl-Z inside line 18", drop_file({{18, std::string("/bbs/da") + kCtrlZ + "ta/"}}), 42,
       "/bbs/d", "", ""},
  };
}

TEST(ReadChainTxt, ReadsValuesByLinePosition) {
  for (const ValuesCase& c : values_cases()) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.files[kPath] = c.file;
    DropValues values;
    EXPECT_TRUE(read_chain_txt(fake, kPath, values));
    EXPECT_EQ(values.usernum, c.usernum);
    EXPECT_EQ(values.data_directory.view(), c.data);
    EXPECT_EQ(values.curspeed.view(), c.curspeed);
    EXPECT_EQ(values.systemname.view(), c.systemname);
    EXPECT_EQ(fake.output, "");
    EXPECT_EQ(fake.open_files(), 0);
  }
}

TEST(ReadChainTxt, ConvertsTheFormsOfLineOne) {
  const std::vector<std::pair<std::string, std::int16_t>> forms = {
      {"42", 42}, {"-7", -7}, {"+5", 5}, {"12x", 12},    {"  9", 9},
      {"-", 0},   {"abc", 0}, {"", 0},   {"\t-12", -12},
  };
  for (const auto& [line, usernum] : forms) {
    SCOPED_TRACE("line 1: \"" + line + "\"");
    FakePlatform fake;
    fake.files[kPath] = drop_file({{1, line}});
    DropValues values;
    ASSERT_TRUE(read_chain_txt(fake, kPath, values));
    EXPECT_EQ(values.usernum, usernum);
    EXPECT_EQ(values.data_directory.view(), kData);
  }
}

TEST(ReadChainTxt, ShortReadsGiveTheSameValues) {
  FakePlatform fake;
  fake.files[kPath] = drop_file({{18, std::string(79, 'd')}});
  fake.read_chunk = 3;
  DropValues values;
  ASSERT_TRUE(read_chain_txt(fake, kPath, values));
  EXPECT_EQ(values.data_directory.view(), std::string(79, 'd'));
  EXPECT_EQ(values.curspeed.view(), kSpeed);
  EXPECT_EQ(values.systemname.view(), kSystem);
}

TEST(ReadChainTxt, UnreadableFileChangesNothing) {
  FakePlatform fake;
  DropValues values;
  values.usernum = 7;
  std::strcpy(values.data_directory.bytes, "/old/");
  EXPECT_FALSE(read_chain_txt(fake, kPath, values));
  EXPECT_EQ(values.usernum, 7);
  EXPECT_EQ(values.data_directory.view(), "/old/");
  EXPECT_EQ(fake.output, "");
  EXPECT_FALSE(fake.status.has_value());
}

struct AnsiCase {
  const char* name;
  std::string file;
  AnsiCheck expected;
};

TEST(TestUserAnsi, TakesTheFirstCharacterOfLine14) {
  const std::string x100(100, 'x');
  const std::vector<AnsiCase> cases = {
      {"line 14 is 0", drop_file({{14, "0"}}), AnsiCheck::no_ansi},
      {"line 14 is 0 with LF ends", drop_file({{14, "0"}}, 25, "\n"), AnsiCheck::no_ansi},
      {"line 14 begins with 0", drop_file({{14, "0 and more"}}), AnsiCheck::no_ansi},
      {"a carriage return before the 0 is dropped", drop_file({{14, "\r0"}}), AnsiCheck::no_ansi},
      {"line 14 is 1", drop_file(), AnsiCheck::ansi},
      {"line 14 is empty", drop_file({{14, ""}}), AnsiCheck::ansi},
      {"a space before the 0", drop_file({{14, " 0"}}), AnsiCheck::ansi},
      {"13 lines", drop_file({}, 13), AnsiCheck::ansi},
      {"an empty file", "", AnsiCheck::ansi},
      {"Ctrl-Z before line 14", drop_file({{10, kCtrlZ + std::string("line 10")}, {14, "0"}}),
       AnsiCheck::ansi},
      {"a line of 78 keeps the layout", drop_file({{3, std::string(78, 'x')}, {14, "0"}}),
       AnsiCheck::no_ansi},
      {"a long line makes line 13 the one tested", drop_file({{3, x100}, {13, "0"}}),
       AnsiCheck::no_ansi},
      {"a long line moves line 14 out of reach", drop_file({{3, x100}, {14, "0"}}),
       AnsiCheck::ansi},
  };
  for (const AnsiCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.files[kPath] = c.file;
    EXPECT_EQ(test_user_ansi(fake, kPath), c.expected);
    EXPECT_EQ(fake.output, "");
    EXPECT_EQ(fake.open_files(), 0);
  }
}

TEST(TestUserAnsi, UnreadableFileIsAResultAlone) {
  FakePlatform fake;
  EXPECT_EQ(test_user_ansi(fake, "/door/CHAIN.TXT"), AnsiCheck::cannot_open);
  EXPECT_EQ(fake.output, "");             // the run sequence writes the message
  EXPECT_FALSE(fake.status.has_value());  // and sets the status
  EXPECT_TRUE(fake.calls_of(Call::Kind::read).empty());
}

// Random bytes, heavy in the ones that steer the reads, as a drop file.
std::string random_file(std::mt19937& random) {
  static constexpr char kSteering[] = "\n\r\x1A 0123456789+-";
  std::uniform_int_distribution<int> length(0, 2500), byte(0, 255), pick(0, 9);
  std::uniform_int_distribution<std::size_t> steering(0, sizeof kSteering - 2);
  std::string file(length(random), '\0');
  for (char& c : file)
    c = static_cast<char>(pick(random) < 4 ? kSteering[steering(random)] : byte(random));
  return file;
}

template <std::size_t N>
bool terminated_within(const CText<N>& text) {
  return std::memchr(text.bytes, '\0', N) != nullptr;
}

TEST(DropFile, RandomBytesStayWithinTheValues) {
  struct Guarded {
    unsigned char before[32];
    DropValues values;
    unsigned char after[32];
  };
  std::mt19937 random(20240601);
  std::uniform_int_distribution<std::uint32_t> chunk(1, 200);
  for (int round = 0; round < 2000; ++round) {
    FakePlatform fake;
    fake.files[kPath] = random_file(random);
    fake.read_chunk = chunk(random);
    Guarded guarded{};
    std::memset(guarded.before, 0x5A, sizeof guarded.before);
    std::memset(guarded.after, 0x5A, sizeof guarded.after);

    test_user_ansi(fake, kPath);
    ASSERT_TRUE(read_chain_txt(fake, kPath, guarded.values));

    const DropValues& v = guarded.values;
    ASSERT_TRUE(terminated_within(v.data_directory) && terminated_within(v.curspeed) &&
                terminated_within(v.systemname));
    ASSERT_LE(v.data_directory.view().size(), 79u);
    ASSERT_LE(v.curspeed.view().size(), 21u);
    ASSERT_LE(v.systemname.view().size(), 49u);
    for (unsigned char b : guarded.before) ASSERT_EQ(b, 0x5A);
    for (unsigned char b : guarded.after) ASSERT_EQ(b, 0x5A);
    ASSERT_EQ(fake.output, "");
    ASSERT_EQ(fake.open_files(), 0);
  }
}

}  // namespace
}  // namespace korvane
