// What the Linux and Windows hosts share, tested once over a host that
// answers the rest from memory.
#include "platform/host_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "ansi/output.h"
#include "clock/clock_shown.h"
#include "pacing/multitask.h"
#include "platform/time_of_day.h"

namespace korvane {
namespace {

// One file, handle 3, read from memory; the time and Scroll Lock as set.
class MemoryHost final : public HostBase {
 public:
  std::string file;
  std::size_t position = 0;
  LocalTime now;
  bool scroll_lock = false;

  using HostBase::last_bytes_grace_due;
  using HostBase::note_written;
  using HostBase::set_output_is_file;

  Key read_key() override { return {true, 0}; }
  KeyState test_key() override { return KeyState::gone; }
  void set_idle_limit(std::uint32_t) override {}
  bool use_socket_line(std::int64_t, bool) override { return false; }
  bool standard_input_is_line() override { return true; }
  std::string line;  // every byte handed to the line
  bool write_line(std::span<const std::uint8_t> bytes) override {
    line.append(bytes.begin(), bytes.end());
    return true;
  }
  void end(std::uint8_t) override {}
  void delay_ms(std::uint16_t) override {}
  void pause_seconds(std::uint16_t) override {}
  FileHandle open_read(std::string_view) override { return 3; }
  std::uint32_t read(FileHandle handle, std::span<std::uint8_t> into) override {
    if (handle != 3) return 0;
    std::size_t count = std::min(into.size(), file.size() - position);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(position), count, into.begin());
    position += count;
    return static_cast<std::uint32_t>(count);
  }
  bool seek(FileHandle, std::int32_t offset) override {
    position = std::min<std::size_t>(static_cast<std::size_t>(offset), file.size());
    return true;
  }
  FileSize file_size(std::string_view) override { return {true, 0}; }
  FileTime file_modified(std::string_view) override { return {}; }
  void close(FileHandle) override {}
  std::string_view program_directory() override { return {}; }
  std::string_view data_directory() override { return {}; }
  void tell_sysop(FileTrouble, std::string_view, std::string_view) override {}
  bool append_line(std::string_view, std::span<const std::uint8_t>) override { return false; }
  LocalDateTime local_date_time() override { return {}; }

 private:
  LocalTime local_time() override { return now; }
  bool scroll_lock_on() override { return scroll_lock; }
};

// Bytes 0x80 to 0xFF as UTF-8, from Python's codec (iconv agrees):
// bytes(range(128, 256)).decode("cp437").encode("utf-8"), eight bytes a line.
const std::string cp437_high_half_utf8 =
    "\xC3\x87\xC3\xBC\xC3\xA9\xC3\xA2\xC3\xA4\xC3\xA0\xC3\xA5\xC3\xA7"      // 0x80
    "\xC3\xAA\xC3\xAB\xC3\xA8\xC3\xAF\xC3\xAE\xC3\xAC\xC3\x84\xC3\x85"      // 0x88
    "\xC3\x89\xC3\xA6\xC3\x86\xC3\xB4\xC3\xB6\xC3\xB2\xC3\xBB\xC3\xB9"      // 0x90
    "\xC3\xBF\xC3\x96\xC3\x9C\xC2\xA2\xC2\xA3\xC2\xA5\xE2\x82\xA7\xC6\x92"  // 0x98
    "\xC3\xA1\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xB1\xC3\x91\xC2\xAA\xC2\xBA"      // 0xA0
    "\xC2\xBF\xE2\x8C\x90\xC2\xAC\xC2\xBD\xC2\xBC\xC2\xA1\xC2\xAB\xC2\xBB"  // 0xA8
    "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x94\x82\xE2\x94\xA4\xE2\x95\xA1\xE2\x95\xA2\xE2\x95"
    "\x96"  // 0xB0
    "\xE2\x95\x95\xE2\x95\xA3\xE2\x95\x91\xE2\x95\x97\xE2\x95\x9D\xE2\x95\x9C\xE2\x95\x9B\xE2\x94"
    "\x90"  // 0xB8
    "\xE2\x94\x94\xE2\x94\xB4\xE2\x94\xAC\xE2\x94\x9C\xE2\x94\x80\xE2\x94\xBC\xE2\x95\x9E\xE2\x95"
    "\x9F"  // 0xC0
    "\xE2\x95\x9A\xE2\x95\x94\xE2\x95\xA9\xE2\x95\xA6\xE2\x95\xA0\xE2\x95\x90\xE2\x95\xAC\xE2\x95"
    "\xA7"  // 0xC8
    "\xE2\x95\xA8\xE2\x95\xA4\xE2\x95\xA5\xE2\x95\x99\xE2\x95\x98\xE2\x95\x92\xE2\x95\x93\xE2\x95"
    "\xAB"  // 0xD0
    "\xE2\x95\xAA\xE2\x94\x98\xE2\x94\x8C\xE2\x96\x88\xE2\x96\x84\xE2\x96\x8C\xE2\x96\x90\xE2\x96"
    "\x80"                                                                      // 0xD8
    "\xCE\xB1\xC3\x9F\xCE\x93\xCF\x80\xCE\xA3\xCF\x83\xC2\xB5\xCF\x84"          // 0xE0
    "\xCE\xA6\xCE\x98\xCE\xA9\xCE\xB4\xE2\x88\x9E\xCF\x86\xCE\xB5\xE2\x88\xA9"  // 0xE8
    "\xE2\x89\xA1\xC2\xB1\xE2\x89\xA5\xE2\x89\xA4\xE2\x8C\xA0\xE2\x8C\xA1\xC3\xB7\xE2\x89\x88"  // 0xF0
    "\xC2\xB0\xE2\x88\x99\xC2\xB7\xE2\x88\x9A\xE2\x81\xBF\xC2\xB2\xE2\x96\xA0\xC2\xA0";  // 0xF8

std::string bytes_from(int first, int last) {
  std::string bytes;
  for (int byte = first; byte <= last; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

bool write(MemoryHost& host, const std::string& bytes) {
  return host.write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(HostCharset, Utf8TurnsEveryHighByteIntoItsCp437CharacterAndLeavesTheRest) {
  MemoryHost host;
  ASSERT_TRUE(host.set_line_charset(LineCharset::utf8));
  ASSERT_TRUE(write(host, bytes_from(0x00, 0xFF)));
  EXPECT_EQ(host.line, bytes_from(0x00, 0x7F) + cp437_high_half_utf8);
}

TEST(HostCharset, Cp437IsTheBytesAsWritten) {
  MemoryHost host;
  ASSERT_TRUE(write(host, bytes_from(0x00, 0xFF)));  // before any choice
  ASSERT_TRUE(host.set_line_charset(LineCharset::utf8));
  ASSERT_TRUE(host.set_line_charset(LineCharset::cp437));
  ASSERT_TRUE(write(host, "\xDB\x1B[0m"));
  EXPECT_EQ(host.line, bytes_from(0x00, 0xFF) + "\xDB\x1B[0m");
}

TEST(HostCharset, Utf8KeepsOrderAcrossPiecesAndLeavesTheLineEndsAsSent) {
  MemoryHost host;
  ASSERT_TRUE(host.set_line_charset(LineCharset::utf8));
  // Full block, light shade, a line end; longer than any one piece.
  std::string art;
  for (int i = 0; i < 700; ++i) art += "\xDB\xB0\n";
  ASSERT_TRUE(put(host, art));
  std::string expected;
  for (int i = 0; i < 700; ++i) expected += "\xE2\x96\x88\xE2\x96\x91\r\n";
  EXPECT_EQ(host.line, expected);
}

TEST(HostClock, EverySecondOfTheDayReadsBackAsItself) {
  // The first and last nanosecond, the first microsecond and millisecond, the
  // middle and the last millisecond of each second.
  const std::uint32_t offsets[] = {0, 999, 1'000'000, 500'000'000, 999'000'000, 999'999'999};
  for (std::uint32_t second = 0; second < 86400; ++second) {
    const std::string expected = shown_as(second);
    for (std::uint32_t nanoseconds : offsets) {
      TimerReading reading = timer_reading_at(second, nanoseconds);
      ASSERT_EQ(door_clock(reading), expected) << second << " s + " << nanoseconds << " ns";
      // The BIOS count stays within one day's ticks.
      ASSERT_LT(reading.ticks_high * 65536u + reading.ticks_low, 1'573'040u) << second << " s";
    }
  }
}

TEST(HostClock, TheLocalTimeIsReadAsTheTimerWouldCountIt) {
  struct Case {
    std::uint32_t hour, minute, second;
    const char* shown;
  } cases[] = {
      {0, 0, 0, "12:00.00 am"},
      {15, 4, 9, "03:04.09 pm"},
      {23, 59, 60, "11:59.59 pm"},  // a leap second reads as the 59th
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.now = {c.hour, c.minute, c.second, 999'999'999};
    EXPECT_EQ(door_clock(host.read_timer()), c.shown);
  }
}

TEST(HostBase, ScrollLockIsTheStatusBytesOnlyBit) {
  MemoryHost host;
  EXPECT_EQ(host.keyboard_status(), 0x00);
  host.scroll_lock = true;
  EXPECT_EQ(host.keyboard_status(), 0x10);
}

TEST(HostBase, LooksLikePlainDos) {
  MemoryHost host;
  std::int16_t multitasker = 0;
  detect_multitask(host, multitasker);
  EXPECT_EQ(multitasker, 0);
}

TEST(HostBase, TheBlockHoldsNoMoreThanItsSize) {
  MemoryHost host;
  host.file = "abcdefghijkl";
  FileHandle file = host.open_read("template");
  EXPECT_EQ(host.read_into_block(file, 4), 0u);  // no block yet
  ASSERT_TRUE(host.allocate_block(8));
  EXPECT_FALSE(host.allocate_block(8));  // one block at a time
  ASSERT_TRUE(host.seek(file, 0));
  EXPECT_EQ(host.read_into_block(file, 100), 8u);

  std::array<std::uint8_t, 4> into;
  into.fill('.');
  host.copy_from_block(6, into);  // two bytes are left from there
  EXPECT_EQ(std::string(into.begin(), into.end()), "gh..");
  into.fill('.');
  host.copy_from_block(8, into);
  EXPECT_EQ(std::string(into.begin(), into.end()), "....");

  host.free_block();
  into.fill('.');
  host.copy_from_block(0, into);
  EXPECT_EQ(std::string(into.begin(), into.end()), "....");
  EXPECT_TRUE(host.allocate_block(2));
}

TEST(HostBase, TheLastBytesGetTheirGraceOnlyFromALineToACaller) {
  struct Case {
    const char* what;
    bool output_is_file;
    std::size_t written;
    bool caller_gone;
    bool due;
  } cases[] = {
      {"bytes on the line", false, 5, false, true},
      {"nothing written", false, 0, false, false},
      {"bytes to a file", true, 5, false, false},
      {"the caller gone", false, 5, true, false},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.set_output_is_file(c.output_is_file);
    host.note_written(c.written);
    EXPECT_EQ(host.last_bytes_grace_due(c.caller_gone), c.due) << c.what;
  }
}

}  // namespace
}  // namespace korvane
