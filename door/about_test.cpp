/*
 * Runs the whole door, not show_about alone, on command lines with and without the two options.
 * The first test checks that an option's text is all that happens; the second that near misses
 * fall through to the drop file and fail there by name.
 */
#include "door/about.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/about_expected.h"
#include "door/run.h"
#include "door/usage_expected.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

using Kind = Call::Kind;

TEST(About, HelpAndVersionArePlainLinesAndEndAtOnceWithStatus0) {
  struct Case {
    const char* option;
    std::string_view text;
  };
  for (const Case& c :
       {Case{"--help", about_expected::help}, Case{"--version", about_expected::version}}) {
    FakePlatform fake;
    // The template and the key are there for a door that wrongly went on past the text; the call
    // check below would then see them used.
    fake.files["KORV.IDX"] = "TEMPLATE";
    fake.queue_keys("y");
    const char* argv[] = {"korvane", c.option};
    run(fake, 2, argv);
    EXPECT_EQ(fake.output, usage_expected::crlf(c.text)) << c.option;
    EXPECT_EQ(fake.output.find_first_of("\x1B\a"), std::string::npos) << c.option;
    EXPECT_EQ(fake.status, 0) << c.option;
    // Nothing but the text and the end: no file, no wait, no key.
    for (const Call& call : fake.calls)
      EXPECT_TRUE(call.kind == Kind::write || call.kind == Kind::end) << c.option;
  }
}

TEST(About, EveryOtherArgumentIsTheDropFile) {
  // An option counts only as the sole argument and letter for letter, so another case, a trailing
  // space or a further argument makes it a path.
  const std::vector<std::vector<const char*>> command_lines = {
      {"korvane", "--help", "CHAIN.TXT"},
      {"korvane", "--version", "--help"},
      {"korvane", "--HELP"},
      {"korvane", "-h"},
      {"korvane", "--help "},
      {"korvane", "--versions"},
      {"korvane", "-"},
      {"korvane", ""},
  };
  for (const std::vector<const char*>& argv : command_lines) {
    FakePlatform fake;
    run(fake, static_cast<int>(argv.size()), argv.data());
    // No such file exists in the fake, so the error names the path the door tried, which shows
    // that argv[1] was taken as the drop file.
    EXPECT_EQ(fake.output, "\r\nError:  Can not read from " + std::string(argv[1]) + ". \r\n")
        << argv[1];
    EXPECT_EQ(fake.status, 2) << argv[1];
  }
}

}  // namespace
}  // namespace korvane
