#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host.h"
#include "test_support.h"

namespace korvane {
namespace {

using testing::TempDir;

// A host whose line is /dev/null, so that a test never touches the terminal
// it was started from.
class HostFiles : public ::testing::Test {
 protected:
  HostFiles() : null_(open("/dev/null", O_RDWR | O_CLOEXEC)), host_(HostOptions{null_, null_}) {}
  ~HostFiles() override { ::close(null_); }

  // The whole content of a file opened through the host, or none.
  std::optional<std::string> content(const std::string& path) {
    FileHandle file = host_.open_read(path);
    if (file == no_file) return std::nullopt;
    std::array<std::uint8_t, 64> bytes{};
    std::uint32_t count = host_.read(file, bytes);
    host_.close(file);
    return std::string(bytes.begin(), bytes.begin() + count);
  }

  std::string path(std::string_view name) const { return (dir_.path() / name).string(); }

  TempDir dir_;
  int null_;
  Host host_;
};

TEST_F(HostFiles, FindsANameWithoutRegardToCase) {
  dir_.write("user.lst", "records");
  dir_.write("Mixed.Idx", "mixed");
  dir_.write("nodes/chain.txt", "drop file");
  struct Case {
    std::string asked;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {path("user.lst"), "records"},
      {path("USER.LST"), "records"},
      {path("User.Lst"), "records"},
      {path("MIXED.IDX"), "mixed"},
      {path("nodes/CHAIN.TXT"), "drop file"},
      {path("NODES/chain.txt"), std::nullopt},  // the directory is taken as written
      {path("USER.LS"), std::nullopt},
      {path("USER.LST/"), std::nullopt},
      {path(""), std::nullopt},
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

TEST_F(HostFiles, ANameInTheCurrentDirectoryIsFoundInAnyCaseToo) {
  dir_.write("korv.idx", "template");
  auto home = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  EXPECT_EQ(content("KORV.IDX"), "template");
  EXPECT_EQ(host_.file_size("KORV.IDX").bytes, 8u);
  std::filesystem::current_path(home);
}

TEST_F(HostFiles, TheNameAsWrittenComesFirst) {
  dir_.write("data.txt", "lower");
  dir_.write("DATA.TXT", "upper");
  EXPECT_EQ(content(path("DATA.TXT")), "upper");
  EXPECT_EQ(content(path("data.txt")), "lower");
  EXPECT_EQ(content(path("Data.Txt")), "upper");  // several match: the first in byte order
}

TEST_F(HostFiles, OpensRegularFilesOnly) {
  std::filesystem::create_directory(dir_.path() / "folder");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  dir_.write("user.lst", "records");
  auto start = std::chrono::steady_clock::now();
  for (const std::string& name : {path("folder"), path("FOLDER"), path("fifo"),
                                  std::string("/dev/null"), path("user.lst") + '\0' + "x"}) {
    EXPECT_EQ(host_.open_read(name), no_file) << name;
    EXPECT_FALSE(host_.file_size(name).known) << name;
  }
  // A pipe without a writer did not hold up the open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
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
  EXPECT_TRUE(host_.seek(file, 100));
  EXPECT_EQ(host_.read(file, bytes), 0u);
  host_.close(file);
  EXPECT_EQ(host_.read(file, bytes), 0u);  // a closed handle reads nothing
  EXPECT_FALSE(host_.seek(file, 0));
}

TEST_F(HostFiles, HandlesItDidNotOpenAreLeftAlone) {
  host_.close(null_);
  EXPECT_NE(fcntl(null_, F_GETFD), -1);  // still open
  std::array<std::uint8_t, 4> bytes{};
  EXPECT_EQ(host_.read(static_cast<FileHandle>(null_), bytes), 0u);
  EXPECT_EQ(host_.read(no_file, bytes), 0u);
}

TEST_F(HostFiles, TheProgramDirectoryHoldsTheProgram) {
  std::string directory(host_.program_directory());
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  EXPECT_TRUE(std::filesystem::is_regular_file(directory + "korvane_tests"));
}

// --- The sysop's log ---

// What is waiting in the pipe, without waiting for more.
std::string drain(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string text;
  char bytes[256];
  for (ssize_t got; (got = ::read(fd, bytes, sizeof bytes)) > 0;) text.append(bytes, got);
  return text;
}

TEST(HostSysopLog, NamesTheFileAndTheSystemsReason) {
  TempDir dir;
  std::string directory = dir.path().string() + "/";
  dir.write("folder/x", "");
  struct Case {
    const char* name;
    std::string opened;  // empty: no open before the report
    FileTrouble trouble;
    std::string told_directory, told_name;
    std::string line;
  };
  const Case cases[] = {
      {"missing", directory + "USER.LST", FileTrouble::cannot_open, directory, "USER.LST",
       "korvane: cannot open " + directory + "USER.LST: No such file or directory\n"},
      {"a directory", directory + "folder", FileTrouble::cannot_open, directory, "folder",
       "korvane: cannot open " + directory + "folder: Is a directory\n"},
      {"no memory", "", FileTrouble::cannot_allocate, "", "KORV.IDX",
       "korvane: cannot allocate memory for KORV.IDX: Cannot allocate memory\n"},
      {"control bytes in the path", "/no/such/\x1B[2J", FileTrouble::cannot_open, "/no/such/",
       "\x1B[2J\n", "korvane: cannot open /no/such/?[2J?: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    testing::Pipe line, log;
    Host host(
        HostOptions{.input = line.read_end, .output = line.write_end, .sysop_log = log.write_end});
    if (!c.opened.empty()) {
      EXPECT_EQ(host.open_read(c.opened), no_file) << c.name;
    }
    host.tell_sysop(c.trouble, c.told_directory, c.told_name);
    EXPECT_EQ(drain(log.read_end), c.line) << c.name;
    EXPECT_EQ(drain(line.read_end), "") << c.name;
  }
}

// A datagram socket in `dir` that the host's test hook names as the system
// log while it lives.
class SystemLogStandIn {
 public:
  explicit SystemLogStandIn(const TempDir& dir) {
    const std::string path = (dir.path() / "log").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    setenv("KORVANE_TEST_SYSLOG_SOCKET", path.c_str(), 1);
  }
  ~SystemLogStandIn() {
    unsetenv("KORVANE_TEST_SYSLOG_SOCKET");
    ::close(socket_);
  }
  // The datagrams already sent, without waiting for more.
  std::vector<std::string> datagrams() {
    std::vector<std::string> found;
    char bytes[1024];
    for (ssize_t got; (got = recv(socket_, bytes, sizeof bytes, 0)) >= 0;)
      found.emplace_back(bytes, got);
    return found;
  }

 private:
  int socket_ = -1;
};

TEST(HostSysopLog, TheSystemLogWhereTheLogIsTheCallersLine) {
  TempDir dir;
  SystemLogStandIn system_log(dir);
  testing::Pipe line;
  int same_pipe = dup(line.write_end);
  for (int log : {line.write_end, same_pipe}) {
    Host host(HostOptions{.input = line.read_end, .output = line.write_end, .sysop_log = log});
    EXPECT_EQ(host.open_read("/no/such/DOOR.SYS"), no_file);
    host.tell_sysop(FileTrouble::cannot_open, "/no/such/DOOR.SYS", "");
    EXPECT_EQ(drain(line.read_end), "") << "log " << log;
    std::vector<std::string> sent = system_log.datagrams();
    ASSERT_EQ(sent.size(), 1u) << "log " << log;
    EXPECT_TRUE(sent[0].starts_with("<11>")) << sent[0];  // user.err
    EXPECT_TRUE(sent[0].ends_with(" korvane[" + std::to_string(getpid()) +
                                  "]: cannot open /no/such/DOOR.SYS: No such file or directory"))
        << sent[0];
  }
  ::close(same_pipe);
  // A closed error stream is no log at all.
  Host host(HostOptions{.input = line.read_end, .output = line.write_end, .sysop_log = -1});
  host.tell_sysop_usage("--idle needs a number");
  EXPECT_TRUE(system_log.datagrams().empty());
}

// --- The run log ---

TEST(HostRunLog, AppendsEachLineAndNamesWhyALineCouldNotBe) {
  TempDir dir;
  const std::string log = (dir.path() / "korvane.log").string();
  testing::Pipe line, sysop;
  Host host(
      HostOptions{.input = line.read_end, .output = line.write_end, .sysop_log = sysop.write_end});
  EXPECT_TRUE(host.append_line(log, testing::bytes_of("first\n")));
  EXPECT_TRUE(host.append_line(log, testing::bytes_of("second\n")));
  EXPECT_EQ(testing::file_text(log), "first\nsecond\n");

  dir.write("folder/x", "");
  struct Case {
    std::string log;
    std::string reason;
  };
  const Case cases[] = {
      {(dir.path() / "folder").string(), "Is a directory"},
      {(dir.path() / "no" / "korvane.log").string(), "No such file or directory"},
      {"/dev/full", "No space left on device"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(host.append_line(c.log, testing::bytes_of("line\n"))) << c.log;
    host.tell_sysop(FileTrouble::cannot_log, c.log, "");
    EXPECT_EQ(drain(sysop.read_end),
              "korvane: cannot append to the log " + c.log + ": " + c.reason + "\n");
  }
  EXPECT_EQ(drain(line.read_end), "");
}

}  // namespace
}  // namespace korvane
