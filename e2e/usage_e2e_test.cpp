// The real door started by hand: without an argument, and with --help or
// --version; its output sent to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/about_expected.h"
#include "door/usage_expected.h"

extern char** environ;

namespace {

struct Finished {
  int status = -1;  // the exit status, or -1 if the door did not exit normally
  std::string output;
  std::chrono::steady_clock::duration took{};
};

// Runs the door with these arguments, standard input from /dev/null and
// standard output to a regular file.
Finished run_with(std::vector<std::string> arguments) {
  char name[] = "/tmp/korvane_usage_XXXXXX";
  int out = mkstemp(name);
  int in = open("/dev/null", O_RDONLY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);

  Finished finished;
  auto start = std::chrono::steady_clock::now();
  char program[] = KORVANE_BINARY;
  std::vector<char*> argv = {program};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0) {
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (WIFEXITED(wait_status)) finished.status = WEXITSTATUS(wait_status);
  }
  finished.took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  close(in);
  close(out);

  std::ifstream file(name, std::ios::binary);
  finished.output.assign(std::istreambuf_iterator<char>(file), {});
  unlink(name);
  return finished;
}

TEST(UsageE2E, WithoutArgumentWritesTheUsageScreenAndEndsWithStatus1) {
  Finished run = run_with({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(korvane::usage_expected::mark_build_line(run.output),
            korvane::usage_expected::screen(false));
  EXPECT_GE(run.took, std::chrono::milliseconds(11900)) << "the pauses were not waited";
}

TEST(UsageE2E, HelpAndVersionArePlainLinesWithStatus0AtOnce) {
  for (std::string_view text : {korvane::about_expected::help, korvane::about_expected::version}) {
    std::string option = text == korvane::about_expected::help ? "--help" : "--version";
    Finished run = run_with({option});
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.output, korvane::usage_expected::crlf(text)) << option;
    EXPECT_EQ(run.output.find_first_of("\x1B\a"), std::string::npos) << option;
    EXPECT_LT(run.took, std::chrono::seconds(3)) << option << ": the usage screen's pauses";
  }
}

TEST(UsageE2E, VersionIsThePackagesVersion) {
  Finished run = run_with({"--version"});
  EXPECT_TRUE(run.output.starts_with("Korvane " KORVANE_VERSION "\r\n")) << run.output;
}

}  // namespace
