// korvane-template as a sysop runs it: how each command ends, on a stop by a
// signal, on an output that is its input, without ansilove, without the
// output's folder, and when asked for its usage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

extern char** environ;

namespace korvane::e2e {
namespace {

namespace fs = std::filesystem;

// A template the door takes as it is: the colours reset.
constexpr std::string_view plain_template = "\x1B[0m";  // ESC[0m: reset

struct Ended {
  int status;  // the exit status, or -1 when a signal ended it
  int signal;
  std::string out, err;
};

// A fresh folder for one test, removed before and after.
class Folder {
 public:
  // Named for this process too: the ARM suites run these tests side by side.
  explicit Folder(const std::string& name)
      : path_(fs::path(testing::TempDir()) / (name + "." + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, std::string_view bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return path_ / name;
  }

 private:
  fs::path path_;
};

// Starts `tool` with `args` and the environment given (names=values added to
// this process's), its output and errors into files of `folder`.
pid_t start(const fs::path& tool, const std::vector<std::string>& args,
            const std::vector<std::string>& environment, const Folder& folder) {
  std::vector<std::string> argv{tool.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> arg_pointers, env_pointers;
  for (std::string& arg : argv) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);
  std::vector<std::string> env(environment);
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (std::string& e : env) env_pointers.push_back(e.data());
  env_pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (folder.path() / "out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (folder.path() / "err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, arg_pointers.data(),
                          env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(error, 0) << argv[0];
  return pid;
}

Ended wait_for(pid_t pid, const Folder& folder) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0,
          read_file(folder.path() / "out"), read_file(folder.path() / "err")};
}

Ended run(const std::vector<std::string>& args, const Folder& folder,
          const std::vector<std::string>& environment = {}) {
  return wait_for(start(KORVANE_TEMPLATE_TOOL, args, environment, folder), folder);
}

TEST(TemplateTool, HelpIsTheUsageOnStandardOutput) {
  Folder folder("tool-help");
  Ended help = run({"--help"}, folder);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: korvane-template check FILE\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("korvane-template convert FILE NEW-FILE\n"), std::string::npos);
  EXPECT_EQ(help.err, "");
  Ended wrong = run({"--hlep"}, folder);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, help.out);
}

// A picture the preview cannot write is refused before the door runs: the
// template itself under any of its names, or a folder that is not there.
TEST(TemplateTool, PreviewRefusesAnOutputItCannotWrite) {
  Folder folder("tool-outputs");
  fs::path korv_idx = folder.write("KORV.IDX", plain_template);
  fs::create_hard_link(korv_idx, folder.path() / "linked.png");
  fs::create_symlink(korv_idx, folder.path() / "symlinked.png");
  fs::path missing = folder.path() / "no-such-folder";
  struct Case {
    fs::path picture;
    std::string why;
  } cases[] = {
      {korv_idx,
       "it is the template " + korv_idx.string() + " itself, which the picture would overwrite"},
      {folder.path() / "linked.png",
       "it is the template " + korv_idx.string() + " itself, which the picture would overwrite"},
      {folder.path() / "symlinked.png",
       "it is the template " + korv_idx.string() + " itself, which the picture would overwrite"},
      {missing / "stats.png", "the folder " + missing.string() + " does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    Ended ended = run({"preview", korv_idx.string(), c.picture.string()}, folder);
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err,
              "korvane-template: cannot write " + c.picture.string() + ": " + c.why + "\n");
    EXPECT_EQ(read_file(korv_idx), plain_template);
  }
  fs::path converted = folder.path() / "converted";
  Ended same = run({"convert", korv_idx.string(), (folder.path() / "linked.png").string()}, folder);
  EXPECT_EQ(same.status, 2);
  EXPECT_EQ(same.err, "korvane-template: cannot convert " + korv_idx.string() + ": " +
                          (folder.path() / "linked.png").string() +
                          " is that same file: it would be overwritten\n");
  EXPECT_EQ(read_file(korv_idx), plain_template);
  Ended no_folder = run({"convert", korv_idx.string(), (missing / "K.IDX").string()}, folder);
  EXPECT_EQ(no_folder.status, 2);
  EXPECT_EQ(no_folder.err, "korvane-template: cannot write " + (missing / "K.IDX").string() +
                               ": the folder " + missing.string() + " does not exist\n");
}

TEST(TemplateTool, PreviewWithoutAnsiloveSaysWhatToInstall) {
  Folder folder("tool-no-ansilove");
  fs::path korv_idx = folder.write("KORV.IDX", plain_template);
  fs::path picture = folder.path() / "stats.png";
  Ended ended = run({"preview", korv_idx.string(), picture.string()}, folder,
                    {"PATH=" + folder.path().string()});
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.err,
            "korvane-template: cannot run ansilove: it is not installed (install the ansilove "
            "package)\n");
  EXPECT_FALSE(fs::exists(picture));
}

// A preview stopped while the door runs: its work folder goes with it, and it
// ends by the signal that stopped it.
TEST(TemplateTool, APreviewStoppedBySignalLeavesNoWorkFolder) {
  for (int stop : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(stop);
    Folder folder("tool-stopped");
    // The tool runs the door beside it: here, one that never draws its screen.
    fs::create_directories(folder.path() / "bin");
    fs::path tool = folder.path() / "bin" / "korvane-template";
    fs::copy_file(KORVANE_TEMPLATE_TOOL, tool);
    fs::path door = folder.write("bin/korvane", "#!/bin/sh\nexec sleep 60\n");
    fs::permissions(door, fs::perms::owner_all);
    fs::create_directories(folder.path() / "tmp");
    fs::path korv_idx = folder.write("KORV.IDX", plain_template);
    pid_t pid = start(tool, {"preview", korv_idx.string(), (folder.path() / "s.png").string()},
                      {"TMPDIR=" + (folder.path() / "tmp").string()}, folder);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::is_empty(folder.path() / "tmp") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(fs::is_empty(folder.path() / "tmp")) << "the preview made its work folder";
    // The board laid out in it, and the door started.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, stop);
    Ended ended = wait_for(pid, folder);
    EXPECT_EQ(ended.signal, stop);
    EXPECT_TRUE(fs::is_empty(folder.path() / "tmp"));
    EXPECT_FALSE(fs::exists(folder.path() / "s.png"));
  }
}

}  // namespace
}  // namespace korvane::e2e
