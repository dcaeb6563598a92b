// The real door started without an argument, its output sent to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "door/usage_expected.h"

extern char** environ;

namespace {

struct Finished {
  int status = -1;  // the exit status, or -1 if the door did not exit normally
  std::string output;
  std::chrono::steady_clock::duration took{};
};

// Runs the door with no argument, standard input from /dev/null and standard
// output to a regular file.
Finished run_without_argument() {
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
  char* argv[] = {program, nullptr};
  pid_t pid;
  if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0) {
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
  Finished run = run_without_argument();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(korvane::usage_expected::mark_build_line(run.output),
            korvane::usage_expected::screen(false));
  EXPECT_GE(run.took, std::chrono::milliseconds(11900)) << "the pauses were not waited";
}

}  // namespace
