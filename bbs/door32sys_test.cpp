#include "bbs/door32sys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "bbs/test_board.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

using namespace std::string_literals;

constexpr const char* kPath = "/mystic/temp1/DOOR32.SYS";
constexpr const char* kBeside = "/mystic/temp1/DOOR.SYS";

// Every value the run takes from a DOOR32.SYS, in one line.
std::string values_of(const Door32Line& line, const DoorSysValues& v) {
  std::string text =
      "comm=" + std::to_string(line.comm_type) + " handle=" + std::to_string(line.handle) +
      " ansi=" + std::to_string(v.ansi) + " speed=" + std::string(v.speed.view()) +
      " shown=" + std::string(door_sys_handle(v)) + " #" + std::to_string(v.record) +
      " sl=" + std::to_string(v.security) + " left=" + std::to_string(v.time_left_seconds);
  if (!v.has_counts) return text;
  return text + " logons=" + std::to_string(v.logons) + " last=" + std::string(v.last_on.view()) +
         " up=" + std::to_string(v.uploads) + " down=" + std::to_string(v.downloads) +
         " kb=" + (v.has_kilobytes ? std::to_string(v.kb_uploaded) : "none"s) +
         " city=" + std::string(v.location.view()) + " voice=" + std::string(v.home_phone.view()) +
         " data=" + std::string(v.data_phone.view()) +
         (v.screen_rows != 0 ? " rows=" + std::to_string(v.screen_rows) : "");
}

// What the run learns from the board's files: DOOR32.SYS, then DOOR.SYS
// beside it.
std::string read(const std::string& door32, const std::string* door_sys = nullptr) {
  FakePlatform fake;
  fake.files[kPath] = door32;
  if (door_sys != nullptr) fake.files[kBeside] = *door_sys;
  Door32Line line;
  DoorSysValues values;
  EXPECT_TRUE(read_door32_sys(fake, kPath, line, values));
  add_door_sys_beside(fake, kPath, values);
  EXPECT_EQ(fake.open_files(), 0);
  EXPECT_EQ(fake.output, "");
  return values_of(line, values);
}

const std::string kStandard = "comm=2 handle=5 ansi=1 speed=38400 shown=JANE #7 sl=90 left=2700";

TEST(ReadDoor32Sys, EachFormOfTheFile) {
  const std::string file = test_board::door32_sys_file();
  struct Case {
    const char* name;
    std::string file;
    std::string values;
  };
  const Case cases[] = {
      {"11 lines, CR LF", file, kStandard},
      {"11 lines, LF", test_board::door32_sys_file({}, 11, "\n"), kStandard},
      {"12 lines, the last empty", test_board::door32_sys_file({{12, ""}}, 12), kStandard},
      {"no line end after the last", file.substr(0, file.size() - 2), kStandard},
      {"a blank alias shows the real name", test_board::door32_sys_file({{7, "  "}}),
       "comm=2 handle=5 ansi=1 speed=38400 shown=Jane Harbor #7 sl=90 left=2700"},
      {"emulation 0 is no ANSI", test_board::door32_sys_file({{10, "0"}}),
       "comm=2 handle=5 ansi=0 speed=38400 shown=JANE #7 sl=90 left=2700"},
      {"emulation 2 and up is ANSI", test_board::door32_sys_file({{10, " 3"}}), kStandard},
      {"no emulation line is ANSI", test_board::door32_sys_file({}, 9),
       "comm=2 handle=5 ansi=1 speed=38400 shown=JANE #7 sl=90 left=2700"},
      {"standard I/O, handle -1", test_board::door32_sys_file({{1, "0"}, {2, "-1"}}),
       "comm=0 handle=-1 ansi=1 speed=38400 shown=JANE #7 sl=90 left=2700"},
      {"numbers held at their edges",
       test_board::door32_sys_file({{5, "99999999999"}, {8, "x"}, {9, "4294967295"}}),
       "comm=2 handle=5 ansi=1 speed=38400 shown=JANE #4294967295 sl=0 left=4294967280"},
      {"an empty file", "", "comm=0 handle=0 ansi=1 speed= shown= #0 sl=0 left=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.file), c.values) << c.name;
}

TEST(ReadDoor32Sys, ValuesItLacksFromTheSameCallersDoorSys) {
  const std::string door32 = test_board::door32_sys_file();
  const std::string same = kStandard +
                           " logons=120 last=04/05/95 up=25 down=40 kb=3200 city=Lakeside, ON "
                           "voice=613-555-0100 data=613-555-0199";
  struct Case {
    const char* name;
    std::string door32;
    std::string door_sys;
    std::string values;
  };
  const Case cases[] = {
      {"line 36 is the alias", door32, test_board::door_sys_file(), same},
      {"line 10 is the alias, in another case and with blanks", door32,
       test_board::door_sys_file({{10, "  jane "}, {36, "J"}}), same},
      {"line 36 is the real name", door32,
       test_board::door_sys_file({{10, "Other"}, {36, "JANE HARBOR"}}), same},
      {"the 31-line form has no kilobytes", door32, test_board::door_sys_file({}, 31),
       kStandard + " logons=120 last=04/05/95 up=25 down=40 kb=none city=Lakeside, ON "
                   "voice=613-555-0100 data=613-555-0199"},
      {"its screen length", door32, test_board::door_sys_file({{21, "24"}}), same + " rows=24"},
      {"another caller's", door32,
       test_board::door_sys_file({{10, "Bob Smith"}, {36, "BOB"}, {21, "24"}}), kStandard},
      {"a name that only starts the same", door32,
       test_board::door_sys_file({{10, "Jane Harbor Jr"}, {36, "JANEY"}}), kStandard},
      {"blank names are no one's", test_board::door32_sys_file({{6, ""}, {7, " "}}),
       test_board::door_sys_file({{10, ""}, {36, " "}}),
       "comm=2 handle=5 ansi=1 speed=38400 shown= #7 sl=90 left=2700"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.door32, &c.door_sys), c.values) << c.name;
  EXPECT_EQ(read(door32), kStandard) << "no DOOR.SYS beside it";
}

// DOOR.SYS counts only when it was written within two minutes of DOOR32.SYS,
// before or after it, and the host can tell when each was.
TEST(ReadDoor32Sys, DoorSysBesideOnlyWhenWrittenForThisCall) {
  const std::string door32 = test_board::door32_sys_file();
  const std::string door_sys = test_board::door_sys_file();
  struct Case {
    const char* name;
    std::optional<std::int64_t> door32_time;  // none: the host cannot tell
    std::optional<std::int64_t> door_sys_time;
    bool taken;
  };
  const Case cases[] = {
      {"written together", 1000, 1000, true},
      {"120 s before", 1120, 1000, true},
      {"121 s before", 1121, 1000, false},
      {"120 s after", 1000, 1120, true},
      {"121 s after", 1000, 1121, false},
      {"ten minutes older", 1600, 1000, false},
      {"DOOR32.SYS's time unknown", std::nullopt, 1000, false},
      {"DOOR.SYS's time unknown", 1000, std::nullopt, false},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files[kPath] = door32;
    fake.files[kBeside] = door_sys;
    for (auto [path, time] : {std::pair{kPath, c.door32_time}, {kBeside, c.door_sys_time}}) {
      if (time)
        fake.modified[path] = *time;
      else
        fake.unknown_times.insert(path);
    }
    Door32Line line;
    DoorSysValues values;
    ASSERT_TRUE(read_door32_sys(fake, kPath, line, values));
    add_door_sys_beside(fake, kPath, values);
    EXPECT_EQ(values.has_counts, c.taken) << c.name;
    EXPECT_EQ(values.logons, c.taken ? 120u : 0u) << c.name;
  }
}

// Line 2 names a handle only as a whole number; line 4 tells Synchronet's
// socket, which carries no telnet.
TEST(ReadDoor32Sys, TheHandleAndTheBoardsSoftware) {
  struct Case {
    std::string handle;
    std::string software;
    bool number;
    bool synchronet;
  };
  const Case cases[] = {
      {"5", "Mystic BBS v1.12 A48", true, false},
      {" 784 ", "Synchronet BBS for Linux  Version 3.22a", true, true},
      {"-1", "SYNCHRONET", true, true},
      {"", "  synchronet BBS for Win32", true, true},
      {"x", "Synchro", false, false},
      {"5x", "WWIV", false, false},
      {"1 0", "", false, false},
      {"-", "Mystic Synchronet", false, false},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files[kPath] = test_board::door32_sys_file({{2, c.handle}, {4, c.software}});
    Door32Line line;
    DoorSysValues values;
    ASSERT_TRUE(read_door32_sys(fake, kPath, line, values));
    EXPECT_EQ(line.handle_is_number, c.number) << '"' << c.handle << '"';
    EXPECT_EQ(line.synchronet, c.synchronet) << c.software;
    EXPECT_EQ(names_no_handle(line), !c.number) << '"' << c.handle << '"';
  }
}

TEST(ReadDoor32Sys, FileThatDoesNotOpenChangesNothing) {
  FakePlatform fake;
  Door32Line line;
  DoorSysValues values;
  values.security = 5;
  EXPECT_FALSE(read_door32_sys(fake, kPath, line, values));
  EXPECT_EQ(values.security, 5u);
  EXPECT_TRUE(values.has_counts);
  EXPECT_EQ(fake.output, "");
}

TEST(ReadDoor32Sys, SocketOnlyForTelnetWithAHandle) {
  struct Case {
    std::uint32_t comm;
    std::int64_t handle;
    bool socket;
  };
  const Case cases[] = {{2, 5, true},   {2, 1, true},  {2, 0, false},
                        {2, -1, false}, {1, 5, false}, {0, 5, false}};
  for (const Case& c : cases)
    EXPECT_EQ(uses_socket(Door32Line{c.comm, c.handle}), c.socket) << c.comm << " " << c.handle;
}

// A local line names a socket the door may take only with a handle above 0.
TEST(ReadDoor32Sys, LocalLineMayNameASocket) {
  struct Case {
    std::uint32_t comm;
    std::int64_t handle;
    bool socket;
  };
  const Case cases[] = {{0, 7, true}, {0, 1, true}, {0, 0, false}, {0, -1, false}, {2, 7, false}};
  for (const Case& c : cases)
    EXPECT_EQ(may_use_socket(Door32Line{c.comm, c.handle}), c.socket) << c.comm << " " << c.handle;
}

TEST(ReadDoor32Sys, HandleNumbers) {
  struct Case {
    const char* text;
    std::int64_t handle;
  };
  const Case cases[] = {{"5", 5},
                        {" 784", 784},
                        {"-1", -1},
                        {"0", 0},
                        {"", 0},
                        {"x", 0},
                        {"1 0", 1},
                        {"99999999999999999999", 9223372036854775807},
                        {"-99999999999999999999", -9223372036854775807}};
  for (const Case& c : cases) EXPECT_EQ(door32_handle(c.text), c.handle) << '"' << c.text << '"';
}

TEST(NamesDoor32Sys, ByTheLastPathComponentInAnyCase) {
  struct Case {
    const char* path;
    bool door32;
  };
  const Case cases[] = {{"DOOR32.SYS", true},
                        {"/mystic/temp1/door32.sys", true},
                        {"C:\\ELEBBS\\Door32.Sys", true},
                        {"/bbs/DOOR.SYS", false},
                        {"/bbs/DOOR32.SYS.bak", false},
                        {"/bbs/DOOR32.SYS/x", false}};
  for (const Case& c : cases) EXPECT_EQ(names_door32_sys(c.path), c.door32) << c.path;
}

}  // namespace
}  // namespace korvane
