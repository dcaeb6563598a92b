#include "bbs/doorsys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/test_board.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

using namespace std::string_literals;

constexpr const char* kPath = "/sbbs/node1/DOOR.SYS";

// Every value the reader gives, in one line, so that a case reads as what the
// screen gets.
std::string values_of(const DoorSysValues& v) {
  return "ansi=" + std::to_string(v.ansi) + " speed=" + std::string(v.speed.view()) +
         " handle=" + std::string(door_sys_handle(v)) + " city=" + std::string(v.location.view()) +
         " voice=" + std::string(v.home_phone.view()) +
         " data=" + std::string(v.data_phone.view()) + " sl=" + std::to_string(v.security) +
         " logons=" + std::to_string(v.logons) + " last=" + std::string(v.last_on.view()) + " #" +
         std::to_string(v.record) + " up=" + std::to_string(v.uploads) +
         " down=" + std::to_string(v.downloads) + " kb=" +
         (v.has_kilobytes ? std::to_string(v.kb_uploaded) + "/" + std::to_string(v.kb_downloaded)
                          : "none"s);
}

std::string read(const std::string& file) {
  FakePlatform fake;
  fake.files[kPath] = file;
  DoorSysValues values;
  EXPECT_TRUE(read_door_sys(fake, kPath, values));
  EXPECT_EQ(fake.open_files(), 0);
  EXPECT_EQ(fake.output, "");
  return values_of(values);
}

const std::string kStandard =
    "ansi=1 speed=38400 handle=JANE city=Lakeside, ON voice=613-555-0100 data=613-555-0199 "
    "sl=90 logons=120 last=04/05/95 #7 up=25 down=40 kb=3200/1600";

TEST(ReadDoorSys, EachFormOfTheFile) {
  const std::string long_city(200, 'c');
  struct Case {
    const char* name;
    std::string file;
    std::string values;
  };
  const Case cases[] = {
      {"52 lines, CR LF", test_board::door_sys_file(), kStandard},
      {"52 lines, LF", test_board::door_sys_file({}, 52, "\n"), kStandard},
      {"the last line without its line end",
       test_board::door_sys_file().substr(0, test_board::door_sys_file().size() - 2), kStandard},
      {"31 lines: no kilobytes, no alias", test_board::door_sys_file({}, 31),
       "ansi=1 speed=38400 handle=Jane Harbor city=Lakeside, ON voice=613-555-0100 "
       "data=613-555-0199 sl=90 logons=120 last=04/05/95 #7 up=25 down=40 kb=none"},
      {"a Ctrl-Z at the start of line 29 ends the file there",
       test_board::door_sys_file({{29,
                                   "\x1A"
                                   "40"}}),
       "ansi=1 speed=38400 handle=Jane Harbor city=Lakeside, ON voice=613-555-0100 "
       "data=613-555-0199 sl=90 logons=120 last=04/05/95 #7 up=25 down=0 kb=none"},
      {"a blank alias gives the user's name", test_board::door_sys_file({{36, "   "}}),
       "ansi=1 speed=38400 handle=Jane Harbor city=Lakeside, ON voice=613-555-0100 "
       "data=613-555-0199 sl=90 logons=120 last=04/05/95 #7 up=25 down=40 kb=3200/1600"},
      {"long lines are cut to their areas and nothing moves",
       test_board::door_sys_file({{2, std::string(30, '9')},
                                  {11, long_city},
                                  {14, std::string(500, 'p')},
                                  {17, "12/31/1999 23:59"},
                                  {36, std::string(40, 'A')}}),
       "ansi=1 speed=" + std::string(21, '9') + " handle=" + std::string(40, 'A') +
           " city=" + std::string(45, 'c') +
           " voice=613-555-0100 data=613-555-0199 sl=90 logons=120 last=12/31/19 #7 up=25 "
           "down=40 kb=3200/1600"},
      {"a file of 12 lines", test_board::door_sys_file({}, 12),
       "ansi=1 speed=38400 handle=Jane Harbor city=Lakeside, ON voice=613-555-0100 data= sl=0 "
       "logons=0 last= #0 up=0 down=0 kb=none"},
      {"an empty file", "",
       "ansi=1 speed= handle= city= voice= data= sl=0 logons=0 last= #0 up=0 down=0 kb=none"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.file), c.values) << c.name;
}

TEST(ReadDoorSys, GraphicsModeDecidesAnsi) {
  struct Case {
    const char* line;
    bool ansi;
  };
  const Case cases[] = {{"GR", true},  {"RIP", true}, {"NG", false},   {"7E", false},
                        {"ng", false}, {"7e", false}, {"  NG", false}, {"NGX", false},
                        {"", true},    {"N", true},   {"G NG", true}};
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files[kPath] = test_board::door_sys_file({{20, c.line}});
    DoorSysValues values;
    ASSERT_TRUE(read_door_sys(fake, kPath, values));
    EXPECT_EQ(values.ansi, c.ansi) << "line 20 \"" << c.line << "\"";
  }
  FakePlatform short_file;
  short_file.files[kPath] = test_board::door_sys_file({}, 19);
  DoorSysValues values;
  ASSERT_TRUE(read_door_sys(short_file, kPath, values));
  EXPECT_TRUE(values.ansi) << "no line 20";
}

TEST(ReadDoorSys, ScreenLengthOfLine21) {
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"24", 24}, {"25", 0}, {"43", 0}, {"  20 ", 20}, {"", 0}};
  for (const auto& [line, rows] : cases) {
    FakePlatform fake;
    fake.files[kPath] = test_board::door_sys_file({{21, line}});
    DoorSysValues values;
    ASSERT_TRUE(read_door_sys(fake, kPath, values));
    EXPECT_EQ(values.screen_rows, rows) << "line 21 \"" << line << "\"";
  }
}

// A four-digit year shows as its last two digits; every other date is cut
// to the area's eight characters, as it stands.
TEST(ReadDoorSys, LastCallWithAFourDigitYear) {
  struct Case {
    const char* line;
    const char* shown;
  };
  const Case cases[] = {
      {"01-01-1971", "01-01-71"}, {"12/31/1999", "12/31/99"},  {"04-05-2025  ", "04-05-25"},
      {"04/05/95", "04/05/95"},   {"04-05-95", "04-05-95"},    {"04-05/2025", "04-05/20"},
      {"4-5-2025", "4-5-2025"},   {"04-05-20255", "04-05-20"}, {"12/31/1999 23:59", "12/31/19"},
      {"1999-12-31", "1999-12-"}, {"ab-cd-efgh", "ab-cd-ef"},  {"", ""},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files[kPath] = test_board::door_sys_file({{17, c.line}});
    DoorSysValues values;
    ASSERT_TRUE(read_door_sys(fake, kPath, values));
    EXPECT_EQ(values.last_on.view(), c.shown) << '"' << c.line << '"';
  }
}

TEST(ReadDoorSys, NumbersAtTheirEdges) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  const Case cases[] = {{"42", 42},
                        {"  42x", 42},
                        {"", 0},
                        {"abc", 0},
                        {"-5", 0},
                        {"+7", 0},
                        {"999999", 999999},
                        {"1000000", 1000000},
                        {"4294967295", 4294967295u},
                        {"4294967296", 4294967295u},
                        {"99999999999999999999", 4294967295u}};
  for (const Case& c : cases) EXPECT_EQ(door_sys_number(c.text), c.value) << '"' << c.text << '"';
}

// The size each read of the file asks for.
std::vector<std::int64_t> reads_of(const std::string& bytes) {
  FakePlatform fake;
  fake.files[kPath] = bytes;
  DoorSysValues values;
  EXPECT_TRUE(read_door_sys(fake, kPath, values));
  EXPECT_EQ(fake.open_files(), 0);
  std::vector<std::int64_t> asked;
  for (const Call& call : fake.calls_of(Call::Kind::read)) asked.push_back(call.value);
  return asked;
}

TEST(ReadDoorSys, ReadsNoMoreThanItsLinesNeedAndNeverPast64KiB) {
  constexpr std::size_t most = 64 * 1024;
  // 52 lines and then a megabyte: only the reads that hold the 52 lines.
  std::string file = test_board::door_sys_file();
  EXPECT_EQ(reads_of(file + std::string(1 << 20, 'x')), std::vector<std::int64_t>{2048});

  // A file with no line feed: read in 2 KiB reads up to 64 KiB, then it ends.
  EXPECT_EQ(reads_of(std::string(1 << 20, 'x')), std::vector<std::int64_t>(most / 2048, 2048));

  // What lies past 64 KiB is not in the file: line 2 fills it, so the speed
  // is cut to its area and every later value stays empty.
  std::string long_speed = test_board::door_sys_file({{2, std::string(most, '9')}});
  EXPECT_EQ(read(long_speed),
            "ansi=1 speed=" + std::string(21, '9') +
                " handle= city= voice= data= sl=0 logons=0 last= #0 up=0 down=0 kb=none");
  // Ending just inside the bound, the file reads whole.
  std::string just_fits =
      test_board::door_sys_file({{11, std::string(most - file.size() - 40, 'c')}});
  ASSERT_LT(just_fits.size(), most);
  EXPECT_EQ(read(just_fits),
            "ansi=1 speed=38400 handle=JANE city=" + std::string(45, 'c') +
                " voice=613-555-0100 data=613-555-0199 sl=90 logons=120 last=04/05/95 #7 up=25 "
                "down=40 kb=3200/1600");
}

TEST(ReadDoorSys, FileThatDoesNotOpenChangesNothing) {
  FakePlatform fake;
  DoorSysValues values;
  values.security = 5;
  EXPECT_FALSE(read_door_sys(fake, kPath, values));
  EXPECT_EQ(values.security, 5u);
  EXPECT_EQ(fake.output, "");
}

TEST(NamesDoorSys, ByTheLastPathComponentInAnyCase) {
  struct Case {
    const char* path;
    bool door_sys;
  };
  const Case cases[] = {
      {"DOOR.SYS", true},
      {"/SBBS/NODE1/DOOR.SYS", true},
      {"C:\\BBS\\door.sys", true},
      {"C:Door.Sys", true},
      {"CHAIN.TXT", false},
      {"/bbs/DOOR.SYS/CHAIN.TXT", false},
      {"/bbs/DOOR.SYS.bak", false},
      {"/bbs/XDOOR.SYS", false},
      {"", false},
      {"/bbs/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(names_door_sys(c.path), c.door_sys) << c.path;
}

TEST(NamesUnreadDropFile, OtherBoardsDropFilesByNameInAnyCase) {
  struct Case {
    const char* path;
    bool unread;
  };
  const Case cases[] = {
      {"DORINFO1.DEF", true},        {"/bbs/node10/dorinfoA.def", true},
      {"C:\\RA\\DORINFO.DEF", true}, {"C:CALLINFO.BBS", true},
      {"/pcb/PCBoard.Sys", true},    {"sfdoors.dat", true},
      {"EXITINFO.BBS", true},        {"/bbs/DORINFO1.DEF/CHAIN.TXT", false},
      {"DORINFO1.DEF.bak", false},   {"XDORINFO1.DEF", false},
      {"DORINFO1.DE", false},        {"DOOR.SYS", false},
      {"CHAIN.TXT", false},          {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(names_unread_drop_file(c.path), c.unread) << c.path;
}

}  // namespace
}  // namespace korvane
