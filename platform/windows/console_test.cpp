// The host on a real console. These run where standard input and output are
// a console (e2e/windows/on_a_console.sh runs them so under Wine); over pipes
// they are skipped, unless KORVANE_EXPECT_CONSOLE is set.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>

#include "host.h"

namespace korvane {
namespace {

constexpr DWORD cooked_keys = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

struct ConsoleState {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  UINT output_code_page = 0;
  bool operator==(const ConsoleState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ConsoleState& state) {
  return out << std::hex << "input mode " << state.input_mode << ", output mode "
             << state.output_mode << std::dec << ", code page " << state.output_code_page;
}

class HostConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetConsoleMode(input_, &found_.input_mode) ||
        !GetConsoleMode(output_, &found_.output_mode)) {
      if (GetEnvironmentVariableA("KORVANE_EXPECT_CONSOLE", nullptr, 0) > 0)
        FAIL() << "standard input and output are not a console";
      GTEST_SKIP() << "standard input and output are not a console";
    }
    found_.output_code_page = GetConsoleOutputCP();
    // A console as a command prompt leaves it: cooked keys, no ANSI, and a
    // code page other than the door's.
    ASSERT_TRUE(SetConsoleMode(input_, found_.input_mode | cooked_keys));
    ASSERT_TRUE(SetConsoleMode(output_, found_.output_mode & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    ASSERT_TRUE(SetConsoleOutputCP(850));
    before_ = now();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    SetConsoleMode(input_, found_.input_mode);
    SetConsoleMode(output_, found_.output_mode);
    SetConsoleOutputCP(found_.output_code_page);
  }

  ConsoleState now() const {
    ConsoleState state;
    GetConsoleMode(input_, &state.input_mode);
    GetConsoleMode(output_, &state.output_mode);
    state.output_code_page = GetConsoleOutputCP();
    return state;
  }

  HANDLE input_ = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  ConsoleState found_;
  ConsoleState before_;  // what the host finds
};

// Keys typed together on the console: once the door has taken the first, the
// key test sees the next at once. A key release between them is no key. This
// test comes first and makes one host: the reader of a host that ends while
// its read is still being set up can miss the cancel and go on reading the
// console, taking keys meant for a later host in the same process.
TEST_F(HostConsole, TheKeyAfterATakenKeyIsWaitingAtOnce) {
  auto key = [](wchar_t character, bool down) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
  };
  const INPUT_RECORD typed[] = {key(L'Y', true), key(L'Y', false), key(L'x', true)};
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input_, typed, 3, &written));
  Host host(HostOptions{input_, output_});
  ASSERT_EQ(host.read_key().byte, 'Y');
  EXPECT_EQ(host.test_key(), KeyState::waiting);
  EXPECT_EQ(host.read_key().byte, 'x');
}

TEST_F(HostConsole, TakesRawKeysAndAnsiAndGivesTheConsoleBack) {
  {
    Host host(HostOptions{input_, output_});
    ConsoleState during = now();
    EXPECT_EQ(during.input_mode & cooked_keys, 0u) << during;
    EXPECT_NE(during.output_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u) << during;
    EXPECT_EQ(during.output_code_page, 437u);
  }
  EXPECT_EQ(now(), before_);
}

// The statement runs in a new process on the same console, which the end
// must leave as it found it.
TEST_F(HostConsole, TheEndGivesTheConsoleBack) {
  EXPECT_EXIT(
      {
        Host host(HostOptions{input_, output_});
        host.end(4);
      },
      ::testing::ExitedWithCode(4), "");
  EXPECT_EQ(now(), before_);
}

// A console event goes to every process on the console: this one lets it
// pass, and the host in the new process puts the console back and ends as
// Windows ends a program on Ctrl-C. (The handler takes Ctrl-Break, close,
// logoff and shutdown alike; Wine generates only Ctrl-C for a program.)
BOOL WINAPI let_pass(DWORD event) { return event == CTRL_C_EVENT; }

TEST_F(HostConsole, AConsoleEventGivesTheConsoleBackAndEnds) {
  ASSERT_TRUE(SetConsoleCtrlHandler(let_pass, TRUE));
  EXPECT_EXIT(
      {
        Host host(HostOptions{input_, output_});
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(5000);
        host.end(4);
      },
      ::testing::ExitedWithCode(static_cast<int>(0xC000013A)), "");
  SetConsoleCtrlHandler(let_pass, FALSE);
  EXPECT_EQ(now(), before_);
}

}  // namespace
}  // namespace korvane
