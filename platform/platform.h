// The one seam between the door's logic and the machine it runs on.
//
// Every service the door needs from DOS, the BIOS or the timer chip is one
// operation here, named as the door uses it. The logic calls nothing else:
// no C library, no operating system. A host implements it per operating
// system, and the tests use a recording fake that answers as a DOS machine of
// the test's choosing would.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvane {

// A far pointer as a vector query returns it (ES:BX).
struct FarPointer {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The answer to the DESQview installation check: AL, and the version in BX.
struct DesqviewAnswer {
  std::uint8_t al = 0xFF;
  std::uint16_t bx = 0;
};

// One reading of the PC's clock, taken with interrupts off: the BIOS tick
// count since midnight (0040:006C low word, 0040:006E high word) and the
// count latched from timer channel 0 (low byte read first, then high byte).
struct TimerReading {
  std::uint16_t ticks_low = 0;
  std::uint16_t ticks_high = 0;
  std::uint16_t latch = 0xFFFF;
};
// The timer's input clocks in one BIOS tick: channel 0 counts down through
// all 65,536 values of its 16-bit count.
inline constexpr std::uint32_t clocks_per_tick = 65536;
// One input clock, of about 1,193,181 Hz, in seconds.
inline constexpr double seconds_per_clock = 8.380955e-07;

// The keyboard status byte's Scroll Lock bit (bit 4), on while the lock is.
inline constexpr std::uint8_t scroll_lock_bit = 0x10;

// A key read from the console, or word that none will ever come because the
// caller has gone (the line hung up or the input ended), or that none came
// within the idle limit (set_idle_limit).
struct Key {
  bool gone = false;
  std::uint8_t byte = 0;
  bool idle = false;
};

// The exit status of a run whose caller has gone. A host that finds no caller
// at all (its line closed before the door started) ends with it at once.
inline constexpr std::uint8_t status_caller_gone = 0;

// What the non-waiting key test finds.
// idle: no key has come within the idle limit (set_idle_limit).
enum class KeyState { none, waiting, gone, idle };

// The size of a file, when the query by name succeeds.
struct FileSize {
  bool known = false;
  std::uint32_t bytes = 0;
};

// When a file was last written, in seconds on the machine's own clock:
// comparable between files of one machine, not a calendar date.
struct FileTime {
  bool known = false;
  std::int64_t seconds = 0;
};

// What went wrong with a file, as the sysop is told. passed_over is a file
// the door looked for and went on past: the sysop hears of it only when it is
// there but could not be opened (the last open_read failed for another reason
// than its absence), with the same words as cannot_open. no_socket_line: the
// drop file names a socket for the caller's line that use_socket_line could
// not take.
// cannot_log: the run's line could not be appended to the log file that
// --log names (append_line failed).
enum class FileTrouble { cannot_open, cannot_allocate, passed_over, no_socket_line, cannot_log };

// The local date and time on the machine's clock; all 0 when the host has no
// calendar.
struct LocalDateTime {
  std::uint16_t year = 0;  // such as 2027
  std::uint8_t month = 0;  // 1 to 12
  std::uint8_t day = 0;    // 1 to 31
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
};

// What the caller's line carries: the door's CP437 bytes as they are, or each
// byte from 0x80 up as the UTF-8 of its CP437 character.
enum class LineCharset : std::uint8_t { cp437, utf8 };

// The serial port a DOS door reaches its caller on, as a drop file names
// it: COM1 to COM4, or 0 for none (a local caller, on standard I/O); and the
// rate to set it to in bits per second (0: leave it as it is).
struct SerialLine {
  std::uint8_t port = 0;
  std::uint32_t rate = 0;
};
inline constexpr std::uint8_t last_com_port = 4;

using FileHandle = std::int16_t;
inline constexpr FileHandle no_file = -1;

class Platform {
 public:
  virtual ~Platform() = default;

  // Console (INT 21h 07h and 0Bh). The read waits for one byte and echoes
  // nothing; the test never waits.
  virtual Key read_key() = 0;
  virtual KeyState test_key() = 0;

  // The longest the caller may leave the door without a key, in seconds (0:
  // no limit). Once no key has been taken for that long, counted from the
  // last key taken or from this call, the key read returns an idle Key and
  // the key test KeyState::idle. A write the line takes nothing of for the
  // limit, or for 60 s when that is shorter or there is no limit, means the
  // caller is gone. A host without a clock of its own may ignore it.
  virtual void set_idle_limit(std::uint32_t seconds) = 0;

  // Makes the caller's line the socket `handle` (a descriptor on Linux, an
  // inherited SOCKET on Windows) in place of standard input and output, with
  // telnet's rules for 0xFF when `telnet` (without, every byte passes both
  // ways as it is). False, with the line as it was, when the handle is not a
  // connected stream socket (a listening or unconnected one carries no
  // caller) or the host has no sockets.
  virtual bool use_socket_line(std::int64_t handle, bool telnet) = 0;

  // Whether standard input may carry a caller: false when it was closed at
  // the start, is the null device or a regular file.
  virtual bool standard_input_is_line() = 0;

  // Makes the caller's line the serial port `line` names (1 to 4), set to its
  // rate (0: the rate the port has), in place of standard input and
  // output, before anything is written or read on it. False, with the line as
  // it was, when the host finds no such port. A host whose caller is never on
  // a serial port of its own ignores it (true).
  virtual bool use_serial_port(SerialLine line) = 0;

  // Standard output (handle 1): the bytes exactly as given, already in their
  // line form (in the line's character set). Returns false once the caller is
  // gone; nothing more is sent.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;

  // What every later write goes out as (CP437 until this is called): with
  // utf8, each byte from 0x80 up leaves as the UTF-8 of its CP437 character,
  // every other byte unchanged. False, with the line as it was, when the
  // host's line is CP437 only.
  virtual bool set_line_charset(LineCharset charset) = 0;

  // The end of the process with a return code (INT 21h 4Ch). A host does not
  // return from it; the fake records the status and returns.
  virtual void end(std::uint8_t status) = 0;

  // Plain waits: they do not give the processor to a multitasker.
  virtual void delay_ms(std::uint16_t ms) = 0;
  virtual void pause_seconds(std::uint16_t seconds) = 0;

  // Multitasker services.
  virtual std::uint8_t dos_major_version() = 0;       // INT 21h AX=3000h: AL
  virtual FarPointer int2f_vector() = 0;              // INT 21h AX=352Fh: ES:BX
  virtual std::uint16_t int2f(std::uint16_t ax) = 0;  // INT 2Fh: AX back
  virtual DesqviewAnswer desqview_check() = 0;        // INT 21h AX=2B01h CX=4445h DX=5351h
  virtual void int15(std::uint16_t ax) = 0;           // INT 15h, nothing read back

  // BIOS data area and timer.
  virtual TimerReading read_timer() = 0;
  virtual std::uint8_t keyboard_status() = 0;  // 0040:0017, scroll_lock_bit

  // Files, read only, bytes as stored (no text-mode translation).
  virtual FileHandle open_read(std::string_view path) = 0;  // no_file on failure
  // Bytes read into the front of `into`; 0 at the end of the file or on error.
  virtual std::uint32_t read(FileHandle file, std::span<std::uint8_t> into) = 0;
  virtual bool seek(FileHandle file, std::int32_t offset) = 0;  // from the start
  virtual FileSize file_size(std::string_view path) = 0;        // status query by name
  virtual FileTime file_modified(std::string_view path) = 0;    // by name; unknown on failure
  virtual void close(FileHandle file) = 0;

  // The directory the program was started from, with its trailing separator
  // (empty when unknown).
  virtual std::string_view program_directory() = 0;

  // The directory the door's installed data lies in, with its trailing
  // separator (empty when the host has none): share/korvane beside the bin/
  // the program was started from.
  virtual std::string_view data_directory() = 0;

  // Tells the sysop, in one plain line on the error stream, what went wrong
  // with the file `directory` + `name` and the system's reason (for
  // cannot_open, why the last open_read failed). Written only where that
  // stream is not the caller's line: nothing of it ever reaches the caller.
  // For no_socket_line the reason is why the last use_socket_line failed.
  virtual void tell_sysop(FileTrouble trouble, std::string_view directory,
                          std::string_view name) = 0;

  // Tells the sysop, in one plain line on the error stream and under the
  // same rule, what is wrong with the command line (a malformed option).
  virtual void tell_sysop_usage(std::string_view problem) = 0;

  // Appends `line` (its line feed included) to the file `path`, made when it
  // is not there, in one write to the file opened for appending, so that
  // doors on other nodes appending at once never cut into it. False when the
  // file cannot be opened or the write takes less than the whole line; the
  // host keeps why for tell_sysop's cannot_log. Never waits on a pipe or a
  // device.
  virtual bool append_line(std::string_view path, std::span<const std::uint8_t> line) = 0;

  // The local date and time, for the run's line in the log.
  virtual LocalDateTime local_date_time() = 0;

  // The template's one memory block. The logic touches it only through these
  // calls, so that a host may keep it outside the logic's own memory.
  virtual bool allocate_block(std::uint16_t bytes) = 0;
  // Reads up to `count` bytes of the file into the block from its start.
  virtual std::uint16_t read_into_block(FileHandle file, std::uint16_t count) = 0;
  // Copies bytes of the block, from `offset` on, into `into`.
  virtual void copy_from_block(std::uint16_t offset, std::span<std::uint8_t> into) = 0;
  virtual void free_block() = 0;
};

}  // namespace korvane
