#include "screen/template.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_platform.h"
#include "screen/sauce_fixture.h"

namespace korvane {
namespace {

// Every template call leaves no file open and no block held, and never
// copies from outside the block.
void expect_tidy(const FakePlatform& fake) {
  EXPECT_EQ(fake.open_files(), 0);
  EXPECT_FALSE(fake.block_held());
  for (const Call& call : fake.calls_of(Call::Kind::copy_from_block)) EXPECT_GE(call.value, 0);
}

std::int64_t block_size_asked(const FakePlatform& fake) {
  auto asked = fake.calls_of(Call::Kind::allocate_block);
  return asked.size() == 1 ? asked[0].value : -1;
}

TEST(CopyTemplate, SendsTheFileWithLineFeedsExpanded) {
  struct Case {
    std::string contents;
    std::string sent;
  } cases[] = {
      {"", ""},
      {"top\nbottom\n", "top\r\nbottom\r\n"},
      {"top\r\nbottom\r\n", "top\r\r\nbottom\r\r\n"},
      {std::string("art\x1A after the mark\0!", 20), std::string("art\x1A after the mark\0!", 20)},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files["KORV.IDX"] = c.contents;
    EXPECT_EQ(copy_template(fake, "KORV.IDX"), TemplateResult::sent);
    EXPECT_EQ(fake.output, c.sent);
    EXPECT_EQ(block_size_asked(fake), static_cast<std::int64_t>(c.contents.size() + 1024));
    expect_tidy(fake);
  }
}

TEST(CopyTemplate, LeavesOutAWellFormedSauceRecordAndNothingElse) {
  // ESC[0;44m: on blue; ESC[2;1H: row 2. No line feed, which the channel expands.
  const std::string art = "\x1B[0;44m row one \x1B[2;1H\x1A inside the art";
  const sauce::Fields commented{.title = "Stats", .comments = {"drawn for the board", "v2"}};
  const std::string plain_record = sauce::record({});
  const std::string two_lines = sauce::record({}, 2);
  struct Case {
    const char* why;
    std::string contents;
    std::string sent;
  } cases[] = {
      {"a record", art + sauce::trailer({}), art},
      {"a record with comments", art + sauce::trailer(commented), art},
      {"only a record", sauce::trailer({}), ""},
      {"no 0x1A before the record", art + plain_record, art + plain_record},
      {"comments counted but missing", art + "\x1A" + two_lines, art + "\x1A" + two_lines},
      {"comments uncounted", art + "COMNT" + std::string(64, ' ') + plain_record,
       art + "COMNT" + std::string(64, ' ') + plain_record},
      {"a record not at the end", art + sauce::trailer({}) + "x", art + sauce::trailer({}) + "x"},
      {"a record's signature cut short", art + "\x1A" + "SAUCE" + std::string(123, ' '),
       art + "\x1A" + "SAUCE" + std::string(123, ' ')},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files["KORV.IDX"] = c.contents;
    EXPECT_EQ(copy_template(fake, "KORV.IDX"), TemplateResult::sent) << c.why;
    EXPECT_EQ(fake.output, c.sent) << c.why;
    expect_tidy(fake);
  }
}

TEST(CopyTemplate, SendsTemplatesLongerThanOneCopyPiece) {
  std::string art;
  for (int i = 0; i < 3000; ++i) art += static_cast<char>('!' + i % 90);
  FakePlatform fake;
  fake.files["KORV.IDX"] = art;
  EXPECT_EQ(copy_template(fake, "KORV.IDX"), TemplateResult::sent);
  EXPECT_EQ(fake.output, art);
  expect_tidy(fake);
}

TEST(CopyTemplate, TheLargestTemplateFillsTheWhole16BitBlock) {
  FakePlatform fake;
  fake.files["KORV.IDX"] = std::string(64511, '\xB0');
  EXPECT_EQ(copy_template(fake, "KORV.IDX"), TemplateResult::sent);
  EXPECT_EQ(block_size_asked(fake), 65535);
  EXPECT_EQ(fake.output, fake.files["KORV.IDX"]);
  expect_tidy(fake);
}

TEST(CopyTemplate, RefusesWhatTheBlockCannotHold) {
  struct Case {
    const char* why;
    std::size_t real_size;
    std::optional<std::uint32_t> reported_size;
    bool allocation_fails;
  } cases[] = {
      {"the allocation fails", 100, {}, true},
      {"one byte beyond the 16-bit size", 64512, {}, false},
      {"a size whose low 16 bits are small", 65536 + 10, {}, false},
      {"a huge size reported for a small file", 100, 70000, false},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files["KORV.IDX"] = std::string(c.real_size, 'x');
    fake.reported_size = c.reported_size;
    fake.allocation_fails = c.allocation_fails;
    EXPECT_EQ(copy_template(fake, "KORV.IDX"), TemplateResult::cannot_allocate) << c.why;
    EXPECT_EQ(fake.output, "") << c.why;
    EXPECT_TRUE(fake.calls_of(Call::Kind::read_into_block).empty()) << c.why;
    expect_tidy(fake);
  }
}

TEST(CopyTemplate, SendsOnlyTheBytesTheReadDelivered) {
  FakePlatform short_read;
  short_read.files["KORV.IDX"] = "0123456789abcdefghij";
  short_read.read_limit = 5;
  EXPECT_EQ(copy_template(short_read, "KORV.IDX"), TemplateResult::sent);
  EXPECT_EQ(short_read.output, "01234");
  expect_tidy(short_read);

  // The file shrank after the size query.
  FakePlatform shrunk;
  shrunk.files["KORV.IDX"] = "0123456789";
  shrunk.reported_size = 4000;
  EXPECT_EQ(copy_template(shrunk, "KORV.IDX"), TemplateResult::sent);
  EXPECT_EQ(shrunk.output, "0123456789");
  expect_tidy(shrunk);
}

TEST(CopyTemplate, AFailedSizeQueryCountsAsAnEmptyFile) {
  FakePlatform fake;
  fake.files["KORV.IDX"] = "artwork";
  fake.size_fails.insert("KORV.IDX");
  EXPECT_EQ(copy_template(fake, "KORV.IDX"), TemplateResult::sent);
  EXPECT_EQ(block_size_asked(fake), 1024);
  EXPECT_EQ(fake.output, "");
  expect_tidy(fake);
}

TEST(CopyTemplate, AFileThatCannotBeOpenedWritesNothing) {
  FakePlatform fake;
  fake.files["KORV.IDX"] = "artwork";
  fake.unreadable.insert("KORV.IDX");
  EXPECT_EQ(copy_template(fake, "KORV.IDX"), TemplateResult::cannot_open);
  EXPECT_EQ(copy_template(fake, "OTHER.IDX"), TemplateResult::cannot_open);
  EXPECT_EQ(fake.output, "");
  EXPECT_TRUE(fake.calls_of(Call::Kind::allocate_block).empty());
  expect_tidy(fake);
}

std::vector<std::string> paths_opened(const FakePlatform& fake) {
  std::vector<std::string> paths;
  for (const Call& call : fake.calls_of(Call::Kind::open_read)) paths.push_back(call.text);
  return paths;
}

// The three places a template is looked for, in order.
constexpr const char* here = "KORV.IDX";
constexpr const char* beside_program = "/usr/bin/KORV.IDX";
constexpr const char* in_data_directory = "/usr/bin/../share/korvane/KORV.IDX";

FakePlatform installed() {
  FakePlatform fake;
  fake.program_dir = "/usr/bin/";
  fake.data_dir = "/usr/bin/../share/korvane/";
  return fake;
}

TEST(ShowTemplate, TheFirstPlaceThatHasItWins) {
  struct Case {
    std::vector<std::string> present;
    std::string sent;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {{here, beside_program, in_data_directory}, here, {here}},
      {{beside_program, in_data_directory}, beside_program, {here, beside_program}},
      {{in_data_directory}, in_data_directory, {here, beside_program, in_data_directory}},
  };
  for (const Case& c : cases) {
    FakePlatform fake = installed();
    for (const std::string& path : c.present) fake.files[path] = path;
    EXPECT_EQ(show_template(fake), TemplateResult::sent) << c.sent;
    EXPECT_EQ(fake.output, c.sent);
    EXPECT_EQ(paths_opened(fake), c.opened) << c.sent;
    expect_tidy(fake);
  }
}

TEST(ShowTemplate, ReportsNotFoundWhenNoPlaceHasIt) {
  FakePlatform known = installed();
  EXPECT_EQ(show_template(known), TemplateResult::cannot_open);
  EXPECT_EQ(paths_opened(known),
            (std::vector<std::string>{here, beside_program, in_data_directory}));

  FakePlatform unknown;  // no program or data directory: only the current one is tried
  unknown.files["/KORV.IDX"] = "not this one";
  EXPECT_EQ(show_template(unknown), TemplateResult::cannot_open);
  EXPECT_EQ(paths_opened(unknown), std::vector<std::string>{here});
  EXPECT_EQ(known.output + unknown.output, "");
}

TEST(ShowTemplate, ATemplateThatIsThereButCannotBeOpenedIsNamedAndPassedOver) {
  struct Case {
    std::vector<std::string> unreadable;
    std::string sysop_log;
  };
  const Case cases[] = {
      {{here}, "cannot open KORV.IDX\n"},
      {{here, beside_program}, "cannot open KORV.IDX\ncannot open /usr/bin/KORV.IDX\n"},
      // The last place's failure is the run's to report, with the whole lookup's.
      {{in_data_directory}, ""},
  };
  for (const Case& c : cases) {
    FakePlatform fake = installed();
    for (const std::string& path : c.unreadable) {
      fake.files[path] = "unread";
      fake.unreadable.insert(path);
    }
    fake.files[in_data_directory] = "installed";
    bool last_unreadable = fake.unreadable.count(in_data_directory) != 0;
    EXPECT_EQ(show_template(fake),
              last_unreadable ? TemplateResult::cannot_open : TemplateResult::sent);
    EXPECT_EQ(fake.output, last_unreadable ? "" : "installed");
    EXPECT_EQ(fake.sysop_log, c.sysop_log);
    EXPECT_EQ(paths_opened(fake),
              (std::vector<std::string>{here, beside_program, in_data_directory}));
    expect_tidy(fake);
  }
  // Places with no template at all are looked past in silence.
  FakePlatform missing = installed();
  EXPECT_EQ(show_template(missing), TemplateResult::cannot_open);
  EXPECT_EQ(missing.sysop_log, "");
}

TEST(ShowTemplate, AnAllocationFailureIsFinal) {
  FakePlatform fake;
  fake.program_dir = "/opt/door/";
  fake.files["KORV.IDX"] = "here";
  fake.files["/opt/door/KORV.IDX"] = "beside the program";
  fake.allocation_fails = true;
  EXPECT_EQ(show_template(fake), TemplateResult::cannot_allocate);
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(paths_opened(fake), std::vector<std::string>{"KORV.IDX"});
  expect_tidy(fake);
}

}  // namespace
}  // namespace korvane
