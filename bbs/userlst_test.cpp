/*
 * Runs read_user_record against an in-memory fake platform and compares the whole 1024-byte
 * record, not just chosen fields, with what the file should have given. The helpers build a
 * patterned user list and the drop values, and turn the record and the fake's call log into plain
 * strings to compare. The tests cover where a record starts and how much of it the file holds, a
 * seek that fails, the offsets of decoded fields, and the paths tried for the data directory. Each
 * run starts from a fresh fake and a zeroed userrec, since bytes the file does not supply are
 * expected to stay zero.
 */
#include "bbs/userlst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbs/test_board.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

// Has to equal sizeof(userrec), because record_bytes reads this many bytes out of the struct.
constexpr std::size_t kRecord = 1024;
constexpr const char* kData = "/bbs/data/";
constexpr const char* kUserList = "/bbs/data/USER.LST";

// A user list of `bytes` bytes in which no two nearby bytes repeat, so that a
// record read from the wrong place shows.
std::string user_list(std::size_t bytes) {
  std::string file(bytes, '\0');
  // The i / 251 term is what makes records differ: 1024 * 7 is a multiple of 256, so without it
  // each record would hold the same bytes. With it record 0 starts with 0 and record 3, at byte
  // 3072, starts with 3072 / 251 = 12.
  for (std::size_t i = 0; i < bytes; ++i) file[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return file;
}

// Takes a non-const reference because userrec::bytes() is not const. The result includes the
// fields that have no accessor.
std::string record_bytes(userrec& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes().data()), kRecord);
}

DropValues values_for(const std::string& data, std::int16_t usernum) {
  DropValues values;
  test_board::set_text(values.data_directory, data);
  values.usernum = usernum;
  return values;
}

// Failed attempts are in the list too: the cases with no file expect the path that was tried.
std::vector<std::string> opened_paths(const FakePlatform& fake) {
  std::vector<std::string> paths;
  for (const Call& call : fake.calls_of(Call::Kind::open_read)) paths.push_back(call.text);
  return paths;
}

struct RecordCase {
  const char* name;
  std::size_t file_size;
  std::int16_t usernum;
  std::size_t from;     // where in the file the record starts
  std::size_t present;  // how many of its bytes the file holds
};

TEST(ReadUserRecord, ReadsTheRecordAtTheUserNumber) {
  const std::vector<RecordCase> cases = {
      {"user 0 is the first record", 5 * kRecord, 0, 0, kRecord},
      {"user 3", 5 * kRecord, 3, 3 * kRecord, kRecord},
      {"the last whole record", 5 * kRecord, 4, 4 * kRecord, kRecord},
      {"a record cut by the end of the file", 2560, 2, 2048, 512},
      {"past the end of the file", 5 * kRecord, 7, 0, 0},
      {"a negative user number", 5 * kRecord, -1, 0, 0},
      {"the lowest user number", 5 * kRecord, -32768, 0, 0},
  };
  for (const RecordCase& c : cases) {
    // With at most 100 bytes a read, a whole record takes eleven reads, so a reader that stopped
    // after one short read would fail here.
    for (std::uint32_t chunk : {1024u, 100u}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of at most " + std::to_string(chunk));
      FakePlatform fake;
      fake.files[kUserList] = user_list(c.file_size);
      fake.read_chunk = chunk;
      userrec thisuser{};
      EXPECT_TRUE(read_user_record(fake, values_for(kData, c.usernum), thisuser));

      // Starts as all zeros and takes over only the bytes the file holds. For user 2 of a
      // 2560-byte file that is 512 bytes from 2048, followed by 512 zeros; with present at 0
      // nothing is replaced.
      std::string expected(kRecord, '\0');
      expected.replace(0, c.present, fake.files[kUserList].substr(c.from, c.present));
      EXPECT_EQ(record_bytes(thisuser), expected);
      ASSERT_EQ(fake.calls_of(Call::Kind::seek).size(), 1u);
      // The offset reaches the seek unclamped even when no record is there: user 7 asks for 7168
      // in a 5120-byte file, and user -1 asks for -1024.
      EXPECT_EQ(fake.calls_of(Call::Kind::seek)[0].value, std::int64_t{c.usernum} * 1024);
      EXPECT_EQ(fake.open_files(), 0);
      EXPECT_EQ(fake.output, "");
    }
  }
}

TEST(ReadUserRecord, FailedSeekReadsNothing) {
  FakePlatform fake;
  // Two records, so that user 1 exists and the zeros expected below can only come from the failed
  // seek.
  fake.files[kUserList] = user_list(2 * kRecord);
  fake.seek_fails = true;
  userrec thisuser{};
  // True says that the list was opened, not that a record was read; the caller is left with a
  // zeroed record.
  EXPECT_TRUE(read_user_record(fake, values_for(kData, 1), thisuser));
  EXPECT_EQ(record_bytes(thisuser), std::string(kRecord, '\0'));
  EXPECT_TRUE(fake.calls_of(Call::Kind::read).empty());
  EXPECT_EQ(fake.open_files(), 0);
}

TEST(ReadUserRecord, FieldsComeFromTheirOffsets) {
  std::string record(kRecord, '\0');
  // A name without a NUL makes field_text stop at the field's width. If it ran on, "Real!" would
  // show up at the end of the name.
  record.replace(0, 31, std::string(31, 'N'));  // name fills its width, no NUL
  record.replace(31, 5, "Real!");               // realname right after it
  record.replace(59, 8, "555-1234");            // phone
  // The explicit count of 3 carries the NUL into the record; without it the literal would end at
  // "OR".
  record.replace(147, 3, "OR\0", 3);            // state
  record[584] = char(0xFF);                     // sl
  // Low byte first: 0x34 + (0x12 << 8) gives 0x1234.
  record.replace(720, 2, "\x34\x12");           // logons
  record.replace(788, 4, "\x78\x56\x34\x12");   // uk
  FakePlatform fake;
  // The record under test comes second, behind a patterned one, so reading from offset 0 would
  // give wrong fields.
  fake.files[kUserList] = user_list(kRecord) + record;
  userrec thisuser{};
  ASSERT_TRUE(read_user_record(fake, values_for(kData, 1), thisuser));
  EXPECT_EQ(field_text(thisuser.name), std::string(31, 'N'));
  EXPECT_EQ(field_text(thisuser.phone), "555-1234");
  EXPECT_EQ(field_text(thisuser.state), "OR");
  EXPECT_EQ(thisuser.sl[0], 0xFF);
  EXPECT_EQ(le16(thisuser.logons), 0x1234);
  EXPECT_EQ(le32(thisuser.uk), 0x12345678u);
}

struct PathCase {
  const char* name;
  std::string data;
  std::vector<std::string> present;  // user lists that exist
  bool opened;
  std::vector<std::string> tried;  // paths opened, in order
};

// The plain join is tried first, even when the directory lacks a separator. Only if that fails,
// and the directory is neither empty nor ends in a separator, is a second path tried with one
// added: a backslash when the directory holds backslashes alone, a slash otherwise, also for mixed
// ones. The longest case checks that 80 characters plus the separator and file name are not cut.
TEST(ReadUserRecord, FindsTheUserListInTheDataDirectory) {
  const std::vector<PathCase> cases = {
      {"data with its separator", kData, {kUserList}, true, {kUserList}},
      {"data with its separator, no file", kData, {}, false, {kUserList}},
      {"empty data: the current directory", "", {"USER.LST"}, true, {"USER.LST"}},
      {"empty data, no file", "", {}, false, {"USER.LST"}},
      {"data without separator, joined name exists",
       "/home/bbs/data",
       {"/home/bbs/dataUSER.LST", "/home/bbs/data/USER.LST"},
       true,
       {"/home/bbs/dataUSER.LST"}},
      {"data without separator",
       "/home/bbs/data",
       {"/home/bbs/data/USER.LST"},
       true,
       {"/home/bbs/dataUSER.LST", "/home/bbs/data/USER.LST"}},
      {"data without separator, no file",
       "/home/bbs/data",
       {},
       false,
       {"/home/bbs/dataUSER.LST", "/home/bbs/data/USER.LST"}},
      {"backslashes only",
       "C:\\BBS\\DATA",
       {"C:\\BBS\\DATA\\USER.LST"},
       true,
       {"C:\\BBS\\DATAUSER.LST", "C:\\BBS\\DATA\\USER.LST"}},
      {"mixed separators",
       "C:\\BBS/DATA",
       {},
       false,
       {"C:\\BBS/DATAUSER.LST", "C:\\BBS/DATA/USER.LST"}},
      {"data ending in a backslash", "C:\\BBS\\", {}, false, {"C:\\BBS\\USER.LST"}},
      {"the longest data",
       std::string(80, 'd'),
       {std::string(80, 'd') + "/USER.LST"},
       true,
       {std::string(80, 'd') + "USER.LST", std::string(80, 'd') + "/USER.LST"}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    // Every list that exists has the same contents, so where two exist the bytes cannot tell which
    // was read; the list of opened paths does.
    for (const std::string& path : c.present) fake.files[path] = user_list(kRecord);
    userrec thisuser{};
    EXPECT_EQ(read_user_record(fake, values_for(c.data, 0), thisuser), c.opened);
    EXPECT_EQ(opened_paths(fake), c.tried);
    // When no list opens, the record must still be as the caller passed it in.
    std::string expected = c.opened ? user_list(kRecord) : std::string(kRecord, '\0');
    EXPECT_EQ(record_bytes(thisuser), expected);
    EXPECT_EQ(fake.open_files(), 0);
    EXPECT_EQ(fake.output, "");
  }
}

}  // namespace
}  // namespace korvane
