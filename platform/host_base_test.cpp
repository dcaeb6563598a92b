// What the Linux and Windows hosts share, tested once over a host that
// answers the rest from memory.
#include "platform/host_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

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
  bool write(std::span<const std::uint8_t>) override { return true; }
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
  void close(FileHandle) override {}
  std::string_view program_directory() override { return {}; }
  std::string_view data_directory() override { return {}; }
  void tell_sysop(FileTrouble, std::string_view, std::string_view) override {}

 private:
  LocalTime local_time() override { return now; }
  bool scroll_lock_on() override { return scroll_lock; }
};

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
