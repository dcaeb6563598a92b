/*
 * Checks the Windows host's file calls and its sysop log against real files in a temporary
 * directory. The HostFiles tests share a fixture whose helper opens, reads and closes a file, so
 * that a lookup is judged by the content that comes back. The log tests build hosts of their own
 * and make an open fail before they tell the sysop, since the reason told comes from the last
 * failed open. They then read the file back as text.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "test_support.h"

namespace korvane {
namespace {

using testing::TempDir;

// A host whose line is NUL, so that a test never touches the console it was
// started from.
class HostFiles : public ::testing::Test {
 protected:
  HostFiles()
      : null_(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                          nullptr)),
        host_(HostOptions{null_, null_}) {}
  ~HostFiles() override { CloseHandle(null_); }

  // The whole content of a file opened through the host, or none.
  std::optional<std::string> content(const std::string& path) {
    FileHandle file = host_.open_read(path);
    if (file == no_file) return std::nullopt;
    // One read of at most 64 bytes: a longer file would come back cut short, so contents compared
    // through here must stay small.
    std::array<std::uint8_t, 64> bytes{};
    std::uint32_t count = host_.read(file, bytes);
    host_.close(file);
    return std::string(bytes.begin(), bytes.begin() + count);
  }

  std::string path(std::string_view name) const { return (dir_.path() / name).string(); }

  TempDir dir_;
  // Must stay declared before host_, whose initializer uses it: members are built in the order of
  // declaration.
  HANDLE null_;
  Host host_;
};

TEST_F(HostFiles, FindsANameWithoutRegardToCaseAndWithEitherSeparator) {
  dir_.write("user.lst", "records");
  dir_.write("nodes/chain.txt", "drop file");
  struct Case {
    std::string asked;
    std::optional<std::string> found;
  };
  // A shortened name or a separator after a file's name must not match. The empty name is turned
  // away by os_path before the system is asked.
  const Case cases[] = {
      {path("user.lst"), "records"},
      {path("USER.LST"), "records"},
      {path("NODES/CHAIN.TXT"), "drop file"},
      {path("nodes\\chain.txt"), "drop file"},
      {path("USER.LS"), std::nullopt},
      {path("USER.LST/"), std::nullopt},
      {path(""), std::nullopt},  // the directory itself
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content(c.asked), c.found) << c.asked;
    FileSize size = host_.file_size(c.asked);
    EXPECT_EQ(size.known, c.found.has_value()) << c.asked;
    if (c.found) {
      EXPECT_EQ(size.bytes, c.found->size()) << c.asked;
    }
  }
}

TEST_F(HostFiles, ANameInTheCurrentDirectoryIsFound) {
  dir_.write("korv.idx", "template");
  // The current directory belongs to the whole process, so it is put back below. The checks
  // between are EXPECTs, which go on after a failure and so reach that line.
  auto home = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  EXPECT_EQ(content("KORV.IDX"), "template");
  EXPECT_EQ(host_.file_size("KORV.IDX").bytes, 8u);
  std::filesystem::current_path(home);
}

TEST_F(HostFiles, OpensFilesOnADiskOnly) {
  std::filesystem::create_directory(dir_.path() / "folder");
  dir_.write("user.lst", "records");
  const std::string pipe_name =
      "\\\\.\\pipe\\korvane-test-" + std::to_string(GetCurrentProcessId());
  // The pipe has to exist, or its name would be refused merely as missing.
  HANDLE pipe = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512,
                                 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  auto start = std::chrono::steady_clock::now();
  // The last name, cut at its NUL, would be the existing user.lst; it has to be refused whole.
  for (const std::string& name : {path("folder"), pipe_name, std::string("NUL"), std::string("CON"),
                                  path("user.lst") + '\0' + "x"}) {
    EXPECT_EQ(host_.open_read(name), no_file) << name;
    EXPECT_FALSE(host_.file_size(name).known) << name;
  }
  // The pipe, which no one writes to, did not hold up the open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  CloseHandle(pipe);
}

TEST_F(HostFiles, SeeksFromTheStartAndNeverBack) {
  FileHandle file = host_.open_read(dir_.write("f", "0123456789"));
  ASSERT_NE(file, no_file);
  std::array<std::uint8_t, 4> bytes{};
  EXPECT_TRUE(host_.seek(file, 6));
  EXPECT_EQ(host_.read(file, bytes), 4u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "6789");
  EXPECT_EQ(host_.read(file, bytes), 0u);  // the end of the file
  EXPECT_FALSE(host_.seek(file, -1));
  // Windows lets the position pass the end: 100 in a file of 10 bytes is a good seek, and the read
  // after it gets nothing.
  EXPECT_TRUE(host_.seek(file, 100));
  EXPECT_EQ(host_.read(file, bytes), 0u);
  host_.close(file);
  EXPECT_EQ(host_.read(file, bytes), 0u);  // a closed handle reads nothing
  EXPECT_FALSE(host_.seek(file, 0));
}

TEST_F(HostFiles, HandlesItDidNotOpenAreLeftAlone) {
  FileHandle file = host_.open_read(dir_.write("f", "abc"));
  std::array<std::uint8_t, 4> bytes{};
  // In a new host the first file takes slot 0, so file + 1 is slot 1, in range but empty, while
  // 1000 is past the table's 16 slots.
  for (FileHandle other : {FileHandle{no_file}, FileHandle(file + 1), FileHandle{1000}}) {
    host_.close(other);
    EXPECT_EQ(host_.read(other, bytes), 0u) << other;
    EXPECT_FALSE(host_.seek(other, 0)) << other;
  }
  EXPECT_EQ(host_.read(file, bytes), 3u);  // still open
  host_.close(file);
}

TEST_F(HostFiles, OpenFilesAreBoundedAndTheirHandlesComeBack) {
  std::string name = dir_.write("f", "x");
  std::vector<FileHandle> open;
  for (FileHandle file; (file = host_.open_read(name)) != no_file;) {
    open.push_back(file);
    // Ends the test should the host never run out of slots.
    ASSERT_LT(open.size(), 100u);
  }
  ASSERT_FALSE(open.empty());
  host_.close(open.front());
  // open_read takes the first empty slot, so the one just closed comes back.
  EXPECT_EQ(host_.open_read(name), open.front());
}

TEST_F(HostFiles, TheProgramDirectoryHoldsTheProgram) {
  std::string directory(host_.program_directory());
  ASSERT_FALSE(directory.empty());
  // The separator is kept, so that a file name can be appended as it is.
  EXPECT_EQ(directory.back(), '\\');
  EXPECT_TRUE(std::filesystem::is_regular_file(directory + "korvane_tests.exe"));
}

// --- The sysop's log ---

// A file for the sysop's log, opened for appending as a board's log is.
HANDLE open_log(const std::string& path) {
  // With append access alone each write lands at the file's end. Sharing for writing lets a second
  // handle open the same log.
  return CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string file_text(const std::string& path) {
  // Binary, so that a carriage return in the log is not lost before the test looks for it.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HostSysopLog, NamesTheFileAndTheSystemsReason) {
  TempDir dir;
  std::string log_path = dir.write("sysop.log", "");
  std::string missing = (dir.path() / "USER.LST").string();
  testing::Pipe line;
  HANDLE log = open_log(log_path);
  {
    Host host(HostOptions{line.read_end, line.write_end, log});
    EXPECT_EQ(host.open_read(missing), no_file);
    // Joining an empty name leaves a separator at the directory's end, so directory and name
    // together spell the missing path.
    host.tell_sysop(FileTrouble::cannot_open, (dir.path() / "").string(), "USER.LST");
    // This trouble brings its own reason, whatever the last open left behind.
    host.tell_sysop(FileTrouble::cannot_allocate, "", "KORV.IDX");
  }
  CloseHandle(log);
  std::string told = file_text(log_path);
  // The first line keeps its line end; without one, npos + 1 is 0 and the line comes out empty,
  // which fails the check below.
  std::string first = told.substr(0, told.find('\n') + 1);
  std::string second = told.substr(first.size());
  std::string opening = "korvane: cannot open " + missing + ": ";
  EXPECT_EQ(first.substr(0, opening.size()), opening);
  EXPECT_GT(first.size(), opening.size() + 1) << "a reason follows";
  EXPECT_EQ(second.substr(0, 40), "korvane: cannot allocate memory for KORV");
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2);
  EXPECT_EQ(told.find('\r'), std::string::npos);
}

TEST(HostSysopLog, NothingWhereTheLogIsTheCallersLine) {
  TempDir dir;
  std::string screen_path = dir.write("screen.txt", "");
  HANDLE screen = open_log(screen_path);
  // Another handle value for the same file, so the host has to compare the files' identities and
  // not just the handles.
  HANDLE same_file = open_log(screen_path);
  for (HANDLE log : {screen, same_file, static_cast<HANDLE>(INVALID_HANDLE_VALUE)}) {
    Host host(HostOptions{INVALID_HANDLE_VALUE, screen, log});
    EXPECT_EQ(host.open_read((dir.path() / "DOOR.SYS").string()), no_file);
    host.tell_sysop(FileTrouble::cannot_open, "DOOR.SYS", "");
  }
  CloseHandle(same_file);
  CloseHandle(screen);
  EXPECT_EQ(file_text(screen_path), "");
}

}  // namespace
}  // namespace korvane
