// Fault injection: a complete run is recorded once, then repeated with each of
// its platform calls failing in turn: every open, the seek, every read (coming
// back empty or short), the size query, the allocation, every write (the
// caller gone) and every key read. Whatever fails, the door neither crashes
// nor hangs, leaves no file open and no block held, ends the process once,
// and ends with the status and the message that failure calls for.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bbs/test_board.h"
#include "door/lines_expected.h"
#include "door/run.h"
#include "platform/fake/fake_platform.h"

namespace korvane {
namespace {

using Kind = Call::Kind;

const std::string kDropFileUnreadableAtAnsiTest = "\r\nError:  Can not read from CHAIN.TXT. \r\n";
const std::string kDropFileUnreadable = "\r\nError:  Can not read CHAIN.TXT. \r\n";
const std::string kUserListUnreadable = "\r\nError:  Can not read from /bbs/data/USER.LST. \r\n";
const std::string kUserListWithoutDirectory = "\r\nError:  Can not read from USER.LST. \r\n";

const std::string kDropPath = "CHAIN.TXT";
const std::string kUserListPath = "/bbs/data/USER.LST";
const std::string kTemplatePath = "KORV.IDX";
const std::string kTemplate = "TEMPLATE\n";

// The test board's drop file: 22 short lines, small enough for one read of
// each pass.
std::string drop_file() { return test_board::drop_file().text(); }

// The sample BBS: caller 1 has a full record; the template lies in the
// current directory only; the caller says yes and presses a key during the
// first pass of the spinner.
struct Machine {
  FakePlatform fake;

  Machine() {
    fake.files[kDropPath] = drop_file();
    std::string users(2048, '\0');
    for (std::size_t i = 1024; i < users.size(); ++i) users[i] = static_cast<char>('A' + i % 26);
    fake.files[kUserListPath] = users;
    fake.files[kTemplatePath] = kTemplate;
    fake.program_dir = "/opt/korvane/";
    fake.dos_major = 20;  // OS/2: every release of the time slice is a call of its own
    fake.queue_keys("y");
    fake.queue_keys("k", 1000);
  }

  Machine& run() {
    const char* argv[] = {"korvane", kDropPath.c_str(), nullptr};
    korvane::run(fake, 2, argv);
    return *this;
  }
};

// Every ending leaves the machine tidy.
void expect_tidy(const FakePlatform& fake, const std::string& context) {
  EXPECT_EQ(fake.open_files(), 0) << context;
  EXPECT_FALSE(fake.block_held()) << context;
  EXPECT_EQ(fake.calls_of(Kind::end).size(), 1u) << context;
  ASSERT_FALSE(fake.calls.empty()) << context;
  EXPECT_EQ(fake.calls.back().kind, Kind::end) << context;
}

// The calls of the complete run, and the output of runs that differ from it
// in one file only.
struct Reference {
  std::vector<Call> calls;
  std::string completed;
  std::string zero_record;        // the caller's record missing from the user list
  std::string empty_template;     // a template of no bytes
  std::string one_byte_template;  // a template of its first byte only

  Reference() {
    Machine complete;
    complete.run();
    calls = complete.fake.calls;
    completed = complete.fake.output;
    zero_record = with_file(kUserListPath, "");
    empty_template = with_file(kTemplatePath, "");
    one_byte_template = with_file(kTemplatePath, kTemplate.substr(0, 1));
  }

  static std::string with_file(const std::string& path, const std::string& contents) {
    Machine machine;
    machine.fake.files[path] = contents;
    return machine.run().fake.output;
  }

  int count_of(Kind kind) const {
    int n = 0;
    for (const Call& call : calls) n += call.kind == kind;
    return n;
  }
};

const Reference& reference() {
  static const Reference r;
  return r;
}

TEST(Faults, TheCompleteRunIsWhatTheOthersAreMeasuredAgainst) {
  Machine machine;
  machine.run();
  EXPECT_EQ(machine.fake.status, 0);
  expect_tidy(machine.fake, "complete run");
  const Reference& r = reference();
  EXPECT_TRUE(r.completed.starts_with(lines_expected::asked + lines_expected::erase_screen +
                                      "TEMPLATE\r\n"));
  EXPECT_TRUE(r.completed.ends_with("\x1B[0;0;40m"));
  EXPECT_NE(r.zero_record, r.completed);
  // Every call that can fail is failed by one of the tests below; the others
  // (waits, interrupts, the timer, the keyboard byte, closing, freeing,
  // copying from the block) have no failure to give.
  const std::set<Kind> failed_below = {Kind::open_read, Kind::read,           Kind::seek,
                                       Kind::file_size, Kind::allocate_block, Kind::read_into_block,
                                       Kind::write,     Kind::read_key,       Kind::test_key};
  const std::set<Kind> cannot_fail = {Kind::end,
                                      Kind::delay_ms,
                                      Kind::pause_seconds,
                                      Kind::dos_major_version,
                                      Kind::int2f_vector,
                                      Kind::int2f,
                                      Kind::desqview_check,
                                      Kind::int15,
                                      Kind::read_timer,
                                      Kind::keyboard_status,
                                      Kind::close,
                                      Kind::program_directory,
                                      Kind::data_directory,
                                      Kind::tell_sysop,
                                      Kind::copy_from_block,
                                      Kind::free_block};
  for (const Call& call : r.calls)
    EXPECT_TRUE(failed_below.count(call.kind) || cannot_fail.count(call.kind))
        << "a call of kind " << static_cast<int>(call.kind) << " that no test fails";
  EXPECT_EQ(r.count_of(Kind::seek), 1);
  EXPECT_EQ(r.count_of(Kind::file_size), 1);
  EXPECT_EQ(r.count_of(Kind::allocate_block), 1);
}

TEST(Faults, EachOpenThatFails) {
  struct Case {
    std::string path;
    std::string output;
    int status = 2;
  };
  // In the order the complete run opens the files. The time left is read in
  // a pass of its own: without it the idle limit is simply not cut.
  const std::vector<Case> expected = {
      {kDropPath, kDropFileUnreadableAtAnsiTest},
      {kDropPath, reference().completed, 0},
      {kDropPath, lines_expected::asked + kDropFileUnreadable},
      {kUserListPath, lines_expected::asked + kUserListUnreadable},
      {kTemplatePath,
       lines_expected::asked + lines_expected::erase_screen + lines_expected::missing_template},
  };
  std::vector<std::string> opened;
  for (const Call& call : reference().calls)
    if (call.kind == Kind::open_read) opened.push_back(call.text);
  ASSERT_EQ(opened.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    ASSERT_EQ(opened[k], expected[k].path);
    Machine machine;
    machine.fake.failing_open = static_cast<int>(k);
    machine.run();
    std::string context = "open " + std::to_string(k) + " of " + opened[k];
    EXPECT_EQ(machine.fake.output, expected[k].output) << context;
    EXPECT_EQ(machine.fake.status, expected[k].status) << context;
    expect_tidy(machine.fake, context);
  }
}

TEST(Faults, SeekThatFailsLeavesTheRecordZero) {
  Machine machine;
  machine.fake.seek_fails = true;
  machine.run();
  EXPECT_EQ(machine.fake.output, reference().zero_record);
  EXPECT_EQ(machine.fake.status, 0);
  expect_tidy(machine.fake, "seek");
}

// Which file each read of the complete run reads, and whether it is the
// first read of that opening.
struct ReadOf {
  std::string path;
  int opening;  // 0 for the first opening of that path
  bool first;
};
std::vector<ReadOf> reads_of_complete_run() {
  std::vector<ReadOf> reads;
  std::string path;
  std::vector<std::string> opened;
  bool first = false;
  for (const Call& call : reference().calls) {
    if (call.kind == Kind::open_read) {
      path = call.text;
      opened.push_back(path);
      first = true;
    } else if (call.kind == Kind::read || call.kind == Kind::read_into_block) {
      int opening = -1;
      for (const std::string& p : opened) opening += p == path;
      reads.push_back({path, opening, first});
      first = false;
    }
  }
  return reads;
}

TEST(Faults, EachReadThatComesBackEmpty) {
  const Reference& r = reference();
  std::vector<ReadOf> reads = reads_of_complete_run();
  ASSERT_FALSE(reads.empty());
  for (std::size_t k = 0; k < reads.size(); ++k) {
    Machine machine;
    machine.fake.failing_read = static_cast<int>(k);
    machine.fake.failing_read_delivers = 0;
    machine.run();
    const ReadOf& read = reads[k];
    std::string context = "read " + std::to_string(k) + " of " + read.path;
    expect_tidy(machine.fake, context);
    if (!read.first) {
      // The file simply ends early: what that gives depends on where.
      EXPECT_TRUE(machine.fake.status == 0 || machine.fake.status == 2) << context;
      continue;
    }
    if (read.path == kDropPath && read.opening < 2) {
      // An empty drop file counts as ANSI and gives no time left; the third
      // pass reads it whole.
      EXPECT_EQ(machine.fake.output, r.completed) << context;
      EXPECT_EQ(machine.fake.status, 0) << context;
    } else if (read.path == kDropPath) {
      // Nothing read: the data directory is empty.
      EXPECT_EQ(machine.fake.output, lines_expected::asked + kUserListWithoutDirectory) << context;
      EXPECT_EQ(machine.fake.status, 2) << context;
    } else if (read.path == kUserListPath) {
      EXPECT_EQ(machine.fake.output, r.zero_record) << context;
      EXPECT_EQ(machine.fake.status, 0) << context;
    } else {
      ASSERT_EQ(read.path, kTemplatePath);
      EXPECT_EQ(machine.fake.output, r.empty_template) << context;
      EXPECT_EQ(machine.fake.status, 0) << context;
    }
  }
}

TEST(Faults, EachReadThatComesUpShort) {
  const Reference& r = reference();
  std::vector<ReadOf> reads = reads_of_complete_run();
  for (std::size_t k = 0; k < reads.size(); ++k) {
    Machine machine;
    machine.fake.failing_read = static_cast<int>(k);
    machine.fake.failing_read_delivers = 1;
    machine.run();
    std::string context = "read " + std::to_string(k) + " of " + reads[k].path;
    expect_tidy(machine.fake, context);
    EXPECT_EQ(machine.fake.status, 0) << context;
    // The readers of the drop file and the user list read on; the template
    // is read once, and only what was read is sent.
    if (reads[k].path == kTemplatePath && reads[k].first)
      EXPECT_EQ(machine.fake.output, r.one_byte_template) << context;
    else
      EXPECT_EQ(machine.fake.output, r.completed) << context;
  }
}

TEST(Faults, SizeQueryThatFailsSendsNoByteTheFileDoesNotHold) {
  const Reference& r = reference();
  Machine machine;
  machine.fake.size_fails.insert(kTemplatePath);
  machine.run();
  expect_tidy(machine.fake, "size query");
  EXPECT_EQ(machine.fake.status, 0);
  // Whatever part of the template is sent, the screen follows it unchanged.
  std::string before = lines_expected::asked + lines_expected::erase_screen;
  std::string screen = r.empty_template.substr(before.size());
  const std::string& output = machine.fake.output;
  ASSERT_TRUE(output.starts_with(before));
  ASSERT_TRUE(output.ends_with(screen));
  std::string sent = output.substr(before.size(), output.size() - before.size() - screen.size());
  EXPECT_TRUE(std::string("TEMPLATE\r\n").starts_with(sent)) << sent;
}

TEST(Faults, AllocationThatFailsIsReportedTwice) {
  Machine machine;
  machine.fake.allocation_fails = true;
  machine.run();
  EXPECT_EQ(machine.fake.output, lines_expected::asked + lines_expected::erase_screen +
                                     lines_expected::no_memory + lines_expected::missing_template);
  EXPECT_EQ(machine.fake.status, 2);
  expect_tidy(machine.fake, "allocation");
}

// Where the n-th write is among all calls.
std::size_t index_of_write(const FakePlatform& fake, int n) {
  for (std::size_t c = 0; c < fake.calls.size(); ++c)
    if (fake.calls[c].kind == Kind::write && n-- == 0) return c;
  return fake.calls.size();
}

// The caller hangs up during each write in turn, before its first byte and
// inside it, while the keys typed before still wait: the door notices the
// failed write itself and ends with status 0. Nothing reaches the line after
// the failing write, and the door neither writes again, nor reads or waits
// for a key, nor opens another file.
TEST(Faults, EachWriteThatFindsTheCallerGone) {
  const Reference& r = reference();
  std::size_t before = 0;
  int index = 0;
  for (const Call& call : r.calls) {
    if (call.kind != Kind::write) continue;
    std::vector<std::size_t> cuts = {0};
    if (call.text.size() > 1) cuts.push_back(call.text.size() / 2);
    for (std::size_t cut : cuts) {
      Machine machine;
      machine.fake.writes_fail_after = before + cut;
      machine.run();
      const FakePlatform& fake = machine.fake;
      std::string context = "write " + std::to_string(index) + " cut at " + std::to_string(cut);
      expect_tidy(fake, context);
      EXPECT_EQ(fake.status, 0) << context;
      EXPECT_EQ(fake.output, r.completed.substr(0, before + cut)) << context;
      EXPECT_EQ(fake.calls_of(Kind::write).size(), static_cast<std::size_t>(index) + 1) << context;
      for (std::size_t c = index_of_write(fake, index) + 1; c < fake.calls.size(); ++c) {
        Kind kind = fake.calls[c].kind;
        EXPECT_TRUE(kind != Kind::read_key && kind != Kind::test_key && kind != Kind::delay_ms &&
                    kind != Kind::open_read)
            << context << ": the door goes on after the caller is gone";
      }
    }
    before += call.text.size();
    ++index;
  }
  EXPECT_EQ(before, r.completed.size());
}

// The caller hangs up at each key read: at the question, or instead of the
// final key.
TEST(Faults, EachKeyThatNeverComes) {
  const Reference& r = reference();
  // Gone at the question: the question stays, nothing follows.
  Machine at_question;
  at_question.fake.keys.clear();
  at_question.run();
  EXPECT_EQ(at_question.fake.output, lines_expected::asked);
  EXPECT_EQ(at_question.fake.status, 0);
  expect_tidy(at_question.fake, "gone at the question");

  // Gone while the prompt spins: the screen ends early, and no wait follows.
  Machine at_screen;
  at_screen.fake.keys.pop_back();
  at_screen.run();
  EXPECT_EQ(at_screen.fake.status, 0);
  EXPECT_TRUE(r.completed.starts_with(at_screen.fake.output));
  EXPECT_TRUE(at_screen.fake.output.starts_with(lines_expected::asked +
                                                lines_expected::erase_screen + "TEMPLATE\r\n"));
  EXPECT_TRUE(at_screen.fake.calls_of(Kind::delay_ms).empty());
  expect_tidy(at_screen.fake, "gone at the screen");
}

}  // namespace
}  // namespace korvane
