// A scripted DOS machine for tests.
//
// A test sets what the machine answers (its DOS version, vectors, interrupt
// answers, clock, keyboard status, queued keys, files, failures) and then
// reads back every call the door made, in order. Delays and pauses advance a
// fake clock instead of sleeping.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvane {

// One recorded platform call.
struct Call {
  enum class Kind {
    read_key,
    test_key,
    use_socket_line,
    use_serial_port,
    standard_input_is_line,
    write,
    set_line_charset,
    end,
    delay_ms,
    pause_seconds,
    dos_major_version,
    int2f_vector,
    int2f,
    desqview_check,
    int15,
    read_timer,
    keyboard_status,
    open_read,
    read,
    seek,
    file_size,
    file_modified,
    close,
    program_directory,
    data_directory,
    tell_sysop,
    tell_sysop_usage,
    append_line,
    local_date_time,
    allocate_block,
    read_into_block,
    copy_from_block,
    free_block,
  };
  Kind kind;
  std::int64_t value = 0;  // the number passed (AX, ms, status, offset, size, trouble)
  std::string text;        // bytes written, or the path passed
};

class FakePlatform final : public Platform {
 public:
  // --- The machine, as the test scripts it. ---

  // Keys arrive at a moment of the fake clock (0: already waiting). When no
  // key is queued at all, the input has ended: the caller is gone.
  struct QueuedKey {
    std::uint8_t byte;
    std::uint64_t at_ms = 0;
  };
  std::vector<QueuedKey> keys;
  void queue_keys(std::string_view bytes, std::uint64_t at_ms = 0);

  std::uint8_t dos_major = 5;
  FarPointer vector_2f{0xF000, 0x1234};
  std::map<std::uint16_t, std::uint16_t> int2f_answers;  // AX in -> AX out; unset: unchanged
  DesqviewAnswer desqview{};
  TimerReading timer{};
  bool timer_runs = false;  // the timer reading moves on with the fake clock
  std::uint8_t keyboard = 0;
  std::string program_dir;
  std::string data_dir;

  std::map<std::string, std::string> files;    // exact names
  std::set<std::string> unreadable;            // exist for size queries, but opens fail
  std::optional<int> failing_open;             // this open_read call (counted from 0) fails
  std::set<std::string> size_fails;            // the size query by name fails
  std::optional<std::uint32_t> reported_size;  // the size query answers this instead
  std::optional<std::uint32_t> read_limit;     // a read delivers at most this many bytes in all
  // This read of an open file (read and read_into_block counted together,
  // from 0) delivers at
  // most failing_read_delivers bytes: 0 stands for a read error.
  std::optional<int> failing_read;
  std::uint32_t failing_read_delivers = 0;
  std::optional<std::uint32_t> read_chunk;  // each read() call delivers at most this many
  bool seek_fails = false;
  bool allocation_fails = false;
  std::optional<std::size_t> writes_fail_after;  // bytes accepted before the line drops
  bool socket_line_opens = false;                // use_socket_line finds an open socket
  bool standard_input_line = true;               // standard_input_is_line's answer
  // When each file was last written (a file not named here: at 0), and the
  // files whose time the machine cannot tell.
  std::map<std::string, std::int64_t> modified;
  std::set<std::string> unknown_times;
  bool cp437_only = false;                         // set_line_charset refuses, as DOS does
  std::set<std::string> append_fails;              // append_line to these files fails
  LocalDateTime date_time{2027, 1, 4, 5, 13, 24};  // what local_date_time answers

  // --- What the door did. ---
  std::vector<Call> calls;
  std::string output;  // every byte written, in order
  // What the sysop was told: one "cannot open PATH" line each, or "usage: PROBLEM".
  std::string sysop_log;
  std::map<std::string, std::string> appended;    // the lines appended to each file, in order
  LineCharset line_charset = LineCharset::cp437;  // as the door last set it (nothing converted)
  std::optional<int> status;
  std::uint64_t clock_ms = 0;
  // The last set_idle_limit. Idle is measured on the fake clock: with no key
  // taken for that long, the key read comes back idle at that moment, and the
  // key test answers idle from then on.
  std::uint32_t idle_limit_seconds = 0;
  std::int64_t socket_line = -1;    // the last use_socket_line's handle
  bool socket_line_telnet = false;  // and whether it asked for telnet's rules
  SerialLine serial_line;           // the last use_serial_port's port and rate

  // The calls of one kind, and the calls other than writes, in order.
  std::vector<Call> calls_of(Call::Kind kind) const;
  int open_files() const { return static_cast<int>(open_.size()); }
  bool block_held() const { return block_.has_value(); }

  // --- Platform ---
  Key read_key() override;
  KeyState test_key() override;
  void set_idle_limit(std::uint32_t seconds) override;
  bool use_socket_line(std::int64_t handle, bool telnet) override;
  bool standard_input_is_line() override;
  // Recorded with the port as its value; always true.
  bool use_serial_port(SerialLine line) override;
  bool write(std::span<const std::uint8_t> bytes) override;
  bool set_line_charset(LineCharset charset) override;
  void end(std::uint8_t status) override;
  void delay_ms(std::uint16_t ms) override;
  void pause_seconds(std::uint16_t seconds) override;
  std::uint8_t dos_major_version() override;
  FarPointer int2f_vector() override;
  std::uint16_t int2f(std::uint16_t ax) override;
  DesqviewAnswer desqview_check() override;
  void int15(std::uint16_t ax) override;
  TimerReading read_timer() override;
  std::uint8_t keyboard_status() override;
  FileHandle open_read(std::string_view path) override;
  std::uint32_t read(FileHandle file, std::span<std::uint8_t> into) override;
  bool seek(FileHandle file, std::int32_t offset) override;
  FileSize file_size(std::string_view path) override;
  FileTime file_modified(std::string_view path) override;
  void close(FileHandle file) override;
  std::string_view program_directory() override;
  std::string_view data_directory() override;
  void tell_sysop(FileTrouble trouble, std::string_view directory, std::string_view name) override;
  void tell_sysop_usage(std::string_view problem) override;
  bool append_line(std::string_view path, std::span<const std::uint8_t> line) override;
  LocalDateTime local_date_time() override;
  bool allocate_block(std::uint16_t bytes) override;
  std::uint16_t read_into_block(FileHandle file, std::uint16_t count) override;
  void copy_from_block(std::uint16_t offset, std::span<std::uint8_t> into) override;
  void free_block() override;

 private:
  struct OpenFile {
    std::string contents;
    std::size_t position = 0;
  };
  void record(Call::Kind kind, std::int64_t value = 0, std::string text = {});
  std::uint32_t read_bytes(OpenFile& file, std::uint8_t* into, std::uint32_t count);

  std::map<FileHandle, OpenFile> open_;
  FileHandle next_handle_ = 5;
  int opens_ = 0;
  int reads_ = 0;
  std::optional<std::vector<std::uint8_t>> block_;
  std::uint32_t delivered_ = 0;  // bytes read so far, against read_limit
  bool line_dropped_ = false;
  std::uint64_t idle_from_ms_ = 0;  // the last key taken, or the idle limit set
  bool idle_at(std::uint64_t ms) const;
  bool last_open_missing_ = false;  // the last open failed for want of the file
};

}  // namespace korvane
