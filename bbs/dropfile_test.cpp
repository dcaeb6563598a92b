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
using test_board::golden_data;
using test_board::golden_speed;
using test_board::golden_system;
using test_board::numbered_drop_file;

TEST(ReadChainTxt, ReadsValuesByLinePosition) {
  for (const test_board::GoldenValues& c : test_board::golden_values()) {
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
    fake.files[kPath] = numbered_drop_file({{1, line}});
    DropValues values;
    ASSERT_TRUE(read_chain_txt(fake, kPath, values));
    EXPECT_EQ(values.usernum, usernum);
    EXPECT_EQ(values.data_directory.view(), golden_data);
  }
}

TEST(ReadChainTxt, ShortReadsGiveTheSameValues) {
  FakePlatform fake;
  fake.files[kPath] = numbered_drop_file({{18, std::string(79, 'd')}});
  fake.read_chunk = 3;
  DropValues values;
  ASSERT_TRUE(read_chain_txt(fake, kPath, values));
  EXPECT_EQ(values.data_directory.view(), std::string(79, 'd'));
  EXPECT_EQ(values.curspeed.view(), golden_speed);
  EXPECT_EQ(values.systemname.view(), golden_system);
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

TEST(TestUserAnsi, TakesTheFirstCharacterOfLine14) {
  for (const test_board::GoldenAnsiFlag& c : test_board::golden_ansi_flags()) {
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

namespace korvane {
namespace {

TEST(ShortScreenRows, TakesOneTo24AndNothingElse) {
  struct Case {
    const char* text;
    std::uint8_t rows;
  } cases[] = {
      {"24", 24}, {"1", 1},   {" 23\t", 23}, {"024", 24}, {"25", 0},  {"0", 0},    {"", 0},
      {"  ", 0},  {"-24", 0}, {"24x", 0},    {"2 4", 0},  {"100", 0}, {"0024", 0}, {"24.0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(short_screen_rows(c.text), c.rows) << '"' << c.text << '"';
}

TEST(ReadChainCallerLines, TakesTheRowsOfLine10AndTheTimeOfLine16InOnePass) {
  struct Case {
    std::map<int, std::string> lines;
    std::uint8_t rows;
    std::uint32_t time_left;
  } cases[] = {
      {{{10, "24"}, {16, "598.00"}}, 24, 598},
      {{{10, "25"}, {16, "60"}}, 0, 60},
      {{{10, std::string(30, ' ') + "24"}, {16, "60"}}, 0, 60},  // longer than a number
      {{{9, std::string(200, 'x')}, {10, "20"}}, 20, 0},         // a long line before it
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files[kPath] = numbered_drop_file(c.lines);
    DropValues values;
    read_chain_before_question(fake, kPath, values);
    EXPECT_EQ(values.screen_rows, c.rows) << c.lines.at(10);
    EXPECT_EQ(values.time_left_seconds, c.time_left) << c.lines.at(10);
    EXPECT_EQ(fake.calls_of(Call::Kind::open_read).size(), 1u);
    EXPECT_EQ(fake.open_files(), 0);
  }
  FakePlatform short_file;
  short_file.files[kPath] = numbered_drop_file({}, 9);
  DropValues values;
  read_chain_before_question(short_file, kPath, values);
  EXPECT_EQ(values.screen_rows, 0) << "no line 10";
}

}  // namespace
}  // namespace korvane
