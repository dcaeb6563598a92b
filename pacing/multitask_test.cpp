/*
 * Runs multitasker detection and time-slice release against a scripted FakePlatform and compares
 * the calls it recorded, in order, with tables of expected lines. Detection rows load the fake
 * with a machine's answers, run the checks, then compare the resulting bits, version words and
 * trace. Release rows pass a bit set straight to giveup_timeslice and compare its result and
 * trace. Both halves depend on describe() and trace(), so a change to their wording must be
 * matched in the expected strings.
 */
#include "pacing/multitask.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

// A call as a short line, so that a failed comparison reads like a trace.
std::string describe(const Call& call) {
  // Four hex digits and the NUL fit with room to spare; snprintf would cut a longer value rather
  // than overrun.
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04llX", static_cast<unsigned long long>(call.value));
  switch (call.kind) {
    case Call::Kind::dos_major_version:
      return "dos version";
    case Call::Kind::int2f_vector:
      return "int 2Fh vector";
    case Call::Kind::desqview_check:
      return "desqview check";
    case Call::Kind::int2f:
      return std::string("int 2Fh ") + hex;
    case Call::Kind::int15:
      return std::string("int 15h ") + hex;
    case Call::Kind::delay_ms:
      return "delay " + std::to_string(call.value);
    case Call::Kind::write:
      return "write " + call.text;
    // An unforeseen kind still yields a line, so an extra call makes the comparison fail instead
    // of disappearing.
    default:
      return "other call " + std::to_string(static_cast<int>(call.kind));
  }
}

std::vector<std::string> trace(const FakePlatform& fake) {
  std::vector<std::string> lines;
  for (const Call& call : fake.calls) lines.push_back(describe(call));
  return lines;
}

// --- Detection ---

constexpr FarPointer some_handler{0xF000, 0x1234};
// AL FFh is how DOS rejects the invalid date that the DESQview check passes to its set-date
// service.
constexpr DesqviewAnswer dv_absent{0xFF, 0};

// The first fields are what the machine answers, the rest what detection must make of it. The
// expected bits add up: DESQview 1, Windows 2, OS/2 4, so all_three expects 7.
struct DetectCase {
  const char* name;
  std::uint8_t dos_major;
  FarPointer vector;
  std::optional<std::uint16_t> win_ax;  // AX back from 1600h; none: unchanged
  DesqviewAnswer desqview;
  std::int16_t multitasker;
  std::int16_t win_version;
  std::int16_t dv_version;
  bool calls_int2f;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DetectCase.
void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }

// Rows sit in pairs around each limit: DOS 9 and 10, AL 01h and 02h. AX 8003h is refused although
// its AL of 03h would pass, while 1680h is accepted, so it is 80h in AH that rules an answer out.
const DetectCase detect_cases[] = {
    {"plain_dos_5", 5, some_handler, std::nullopt, dv_absent, 0, 0, 0, true},
    {"dos_9", 9, some_handler, std::nullopt, dv_absent, 0, 0, 0, true},
    {"dos_10_is_os2", 10, some_handler, std::nullopt, dv_absent, 4, 0, 0, true},
    {"dos_20_is_os2", 20, some_handler, std::nullopt, dv_absent, 4, 0, 0, true},
    {"dos_major_ff_is_unsigned", 0xFF, some_handler, std::nullopt, dv_absent, 4, 0, 0, true},
    {"null_vector_not_called", 5, {0, 0}, 0x0A03, dv_absent, 0, 0, 0, false},
    {"segment_zero_is_called", 5, {0, 0x1234}, 0x0A03, dv_absent, 2, 0x0A03, 0, true},
    {"offset_zero_is_called", 5, {0xF000, 0}, 0x0A03, dv_absent, 2, 0x0A03, 0, true},
    {"windows_3_10", 5, some_handler, 0x0A03, dv_absent, 2, 0x0A03, 0, true},
    {"al_03_ah_00", 5, some_handler, 0x0003, dv_absent, 2, 0x0003, 0, true},
    {"al_02_lowest_accepted", 5, some_handler, 0x0002, dv_absent, 2, 0x0002, 0, true},
    {"al_01_not_found", 5, some_handler, 0x1601, dv_absent, 0, 0, 0, true},
    {"al_80_accepted", 5, some_handler, 0x1680, dv_absent, 2, 0x1680, 0, true},
    {"al_ff_accepted", 5, some_handler, 0x16FF, dv_absent, 2, 0x16FF, 0, true},
    {"ax_8003_not_found", 5, some_handler, 0x8003, dv_absent, 0, 0, 0, true},
    {"ax_80ff_not_found", 5, some_handler, 0x80FF, dv_absent, 0, 0, 0, true},
    {"desqview_version_0", 5, some_handler, std::nullopt, {0x00, 0}, 1, 0, 0, true},
    {"desqview_2_60", 5, some_handler, std::nullopt, {0x01, 0x023C}, 1, 0, 0x023C, true},
    {"desqview_and_windows", 5, some_handler, 0x0A03, {0x00, 0x023C}, 3, 0x0A03, 0x023C, true},
    {"all_three", 20, some_handler, 0x1E03, {0x00, 0x023C}, 7, 0x1E03, 0x023C, true},
};

class Detection : public testing::TestWithParam<DetectCase> {
 protected:
  void SetUp() override { answer_as(fake_); }

  void answer_as(FakePlatform& fake) const {
    const DetectCase& c = GetParam();
    fake.dos_major = c.dos_major;
    fake.vector_2f = c.vector;
    // Without an entry AX counts as unchanged: 1600h has AL 00h, below the lowest accepted value.
    if (c.win_ax) fake.int2f_answers[0x1600] = *c.win_ax;
    fake.desqview = c.desqview;
  }

  FakePlatform fake_;
};

TEST_P(Detection, SetsTheBitsAndMakesTheChecksInOrder) {
  const DetectCase& c = GetParam();
  std::int16_t multitasker = 0;
  detect_multitask(fake_, multitasker);

  EXPECT_EQ(multitasker, c.multitasker);
  std::vector<std::string> expected = {"dos version", "int 2Fh vector"};
  // Only the row whose vector is 0:0 skips this call; a zero segment or offset alone does not.
  if (c.calls_int2f) expected.push_back("int 2Fh 1600");
  expected.push_back("desqview check");
  EXPECT_EQ(trace(fake_), expected);
  EXPECT_EQ(fake_.output, "");
}

TEST_P(Detection, ChecksReturnTheirVersionWords) {
  const DetectCase& c = GetParam();
  // Each check gets its own fake, and its bits are masked out of the row's total: 7 leaves 2 for
  // Windows and 1 for DESQview.
  FakePlatform windows, desqview;
  answer_as(windows);
  answer_as(desqview);
  std::int16_t win_bits = 0, dv_bits = 0;

  EXPECT_EQ(get_win_version(windows, win_bits), c.win_version);
  EXPECT_EQ(win_bits, c.multitasker & windows_found);
  EXPECT_EQ(get_dv_version(desqview, dv_bits), c.dv_version);
  EXPECT_EQ(dv_bits, c.multitasker & desqview_found);
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique.
INSTANTIATE_TEST_SUITE_P(Answers, Detection, testing::ValuesIn(detect_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts with bits already set on a machine where nothing is found, so assigning the result
// instead of OR-ing it in would fail here.
TEST(Detection, OnlyAddsBits) {
  FakePlatform plain_dos;
  plain_dos.desqview = dv_absent;
  std::int16_t multitasker = desqview_found | windows_found;
  detect_multitask(plain_dos, multitasker);
  EXPECT_EQ(multitasker, desqview_found | windows_found);
}

// --- Release ---

struct ReleaseCase {
  std::int16_t multitasker;
  std::vector<std::string> calls;
  // The expected return value: 0 is known yet makes no calls, whereas -1 and 8 are refused.
  bool known;
};
// A minus sign is not valid in a test name, so -1 becomes "minus_1".
std::string row_name(std::int16_t multitasker) {
  return multitasker < 0 ? "minus_" + std::to_string(-multitasker) : std::to_string(multitasker);
}
void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << row_name(c.multitasker); }

// The order matters: 1000h gives up the slice between the switch to another stack and the switch
// back.
const std::vector<std::string> dv_pause = {"int 15h 101A", "int 15h 1000", "int 15h 1025"};
const std::vector<std::string> win_pause = {"int 2Fh 1680"};
const std::vector<std::string> wait_then_win_pause = {"delay 17", "int 2Fh 1680"};

class Release : public testing::TestWithParam<ReleaseCase> {};

TEST_P(Release, MakesExactlyTheCallsOfItsRow) {
  const ReleaseCase& c = GetParam();
  FakePlatform fake;
  EXPECT_EQ(giveup_timeslice(fake, c.multitasker), c.known);
  EXPECT_EQ(trace(fake), c.calls);
  EXPECT_EQ(fake.output, "");
}

// Covers 0 to 7 and one value beyond each end. Set 3 makes only the Windows call despite its
// DESQview bit, and 4 waits only when combined with another bit, as in 5.
INSTANTIATE_TEST_SUITE_P(
    Rows, Release,
    testing::Values(ReleaseCase{-1, {}, false}, ReleaseCase{0, {}, true},
                    ReleaseCase{1, dv_pause, true}, ReleaseCase{2, win_pause, true},
                    ReleaseCase{3, win_pause, true}, ReleaseCase{4, win_pause, true},
                    ReleaseCase{5, wait_then_win_pause, true},
                    ReleaseCase{6, wait_then_win_pause, true},
                    ReleaseCase{7, wait_then_win_pause, true}, ReleaseCase{8, {}, false}),
    [](const auto& info) { return row_name(info.param.multitasker); });

}  // namespace
}  // namespace korvane
