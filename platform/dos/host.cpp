#include "platform/dos/host.h"

namespace korvane {
namespace {

constexpr std::uint16_t bios_data_segment = 0x0040;
constexpr std::uint16_t tick_low_offset = 0x006C;
constexpr std::uint16_t tick_high_offset = 0x006E;
constexpr std::uint16_t keyboard_status_offset = 0x0017;
constexpr std::uint16_t stdout_handle = 1;
constexpr std::uint16_t ioctl_is_device = 0x0080;  // IOCTL 4400h: DX bit 7
constexpr std::uint16_t max_path = 128;            // DOS paths, with the NUL
constexpr std::uint16_t read_chunk = 0xFE00;       // one INT 21h 3Fh at most
constexpr std::uint32_t timer_hz = 1193182;        // timer input clock
constexpr std::uint32_t hundredths_per_day = 24ul * 60 * 60 * 100;

// The registers one INT 21h call takes and gives back.
struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  bool carry = false;
};

// INT 21h with DS:DX pointing into the program's own segment.
Regs dos(Regs in) {
  Regs out;
  asm volatile("int $0x21"
               : "=a"(out.ax), "=b"(out.bx), "=c"(out.cx), "=d"(out.dx), "=@ccc"(out.carry)
               : "a"(in.ax), "b"(in.bx), "c"(in.cx), "d"(in.dx)
               : "memory", "esi", "edi");
  return out;
}

std::uint16_t near_offset(const void* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint8_t peek8(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("mov %1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

std::uint16_t peek16(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("mov %1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

// Copies a DOS path into `into` with its NUL; false when it does not fit.
bool as_dos_path(std::string_view path, char (&into)[max_path]) {
  if (path.size() >= max_path) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\0') return false;
    into[i] = path[i];
  }
  into[path.size()] = '\0';
  return true;
}

// The DOS time of day in hundredths of a second since midnight (INT 21h 2Ch).
std::uint32_t hundredths_now() {
  Regs r = dos({.ax = 0x2C00});
  std::uint32_t hours = r.cx >> 8, minutes = r.cx & 0xFF;
  std::uint32_t seconds = r.dx >> 8, hundredths = r.dx & 0xFF;
  return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
}

// Latches timer channel 0 (command 00h on port 43h) and reads its count from
// port 40h, low byte first. The caller has interrupts off.
std::uint16_t latch_count() {
  std::uint8_t low, high;
  asm volatile(
      "movb $0, %%al\n\t"
      "outb %%al, $0x43\n\t"
      "inb $0x40, %%al\n\t"
      "movb %%al, %0\n\t"
      "inb $0x40, %%al\n\t"
      "movb %%al, %1"
      : "=q"(low), "=q"(high)
      :
      : "eax");
  return static_cast<std::uint16_t>(low | (high << 8));
}

// The BIOS keyboard (INT 16h): the sysop's keys at the console while the
// caller is on a serial port. Extended keys read as 0.
bool local_key_waiting() {
  bool none;
  std::uint16_t ax = 0x0100;  // the key, when one waits, comes back in AX
  asm volatile("int $0x16" : "=@ccz"(none), "+a"(ax) : : "cc");
  return !none;
}

std::uint8_t local_key() {
  std::uint16_t ax = 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "cc");
  return static_cast<std::uint8_t>(ax & 0xFF);
}

}  // namespace

Host::Host(const DosStart& start) {
  // IOCTL 4400h: device information of standard output.
  Regs info = dos({.ax = 0x4400, .bx = stdout_handle});
  output_is_file_ = !info.carry && (info.dx & ioctl_is_device) == 0;
  std::string_view path = start.program_path;
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] != '\\' && path[end - 1] != ':') --end;
  program_directory_ = path.substr(0, end);
}

// --- Console and standard output.

Key Host::read_serial_key() {
  for (;;) {
    if (serial_.caller_gone()) return {.gone = true};
    std::uint8_t byte;
    if (serial_.receive(byte)) return {.byte = byte};
    if (local_key_waiting()) return {.byte = local_key()};
    serial_.idle();
  }
}

KeyState Host::test_serial_key() {
  if (serial_.caller_gone()) return KeyState::gone;
  return serial_.byte_waiting() || local_key_waiting() ? KeyState::waiting : KeyState::none;
}

Key Host::read_key() {
  if (serial_.is_open()) return read_serial_key();
  Regs r = dos({.ax = 0x0700});  // read a key, no echo, waits
  return {.gone = false, .byte = static_cast<std::uint8_t>(r.ax & 0xFF)};
}

// The DOS console has no idle limit of its own: the board watches its caller.
void Host::set_idle_limit(std::uint32_t) {}

// DOS doors take the caller through the console only.
bool Host::use_socket_line(std::int64_t, bool) { return false; }

// The console is the line, whatever handle 0 is redirected to: DOS has no
// socket to take in its place.
bool Host::standard_input_is_line() { return true; }

// The caller on COM1 to COM4: a FOSSIL or the UART, when one answers.
bool Host::use_serial_port(SerialLine line) { return serial_.open(line); }

KeyState Host::test_key() {
  if (serial_.is_open()) return test_serial_key();
  Regs r = dos({.ax = 0x0B00});  // AL FFh: a key is waiting
  return (r.ax & 0xFF) == 0xFF ? KeyState::waiting : KeyState::none;
}

bool Host::write_handle(const std::uint8_t* bytes, std::uint16_t count) {
  Regs r = dos({.ax = 0x4000, .bx = stdout_handle, .cx = count, .dx = near_offset(bytes)});
  if (r.carry || r.ax != count) caller_gone_ = true;
  return !caller_gone_;
}

void Host::flush_file_buffer() {
  if (buffered_ > 0 && !caller_gone_) write_handle(file_buffer_, buffered_);
  buffered_ = 0;
}

// The console is CP437: the door's bytes are what it shows.
bool Host::set_line_charset(LineCharset) { return false; }

bool Host::write(std::span<const std::uint8_t> bytes) {
  if (caller_gone_) return false;
  if (serial_.is_open()) return serial_.send(bytes);
  if (!output_is_file_) {
    for (std::size_t done = 0; done < bytes.size();) {
      std::size_t count = bytes.size() - done;
      if (count > read_chunk) count = read_chunk;
      if (!write_handle(bytes.data() + done, static_cast<std::uint16_t>(count))) return false;
      done += count;
    }
    return true;
  }
  for (std::uint8_t byte : bytes) {
    file_buffer_[buffered_++] = byte;
    if (buffered_ == file_block) flush_file_buffer();
    if (caller_gone_) return false;
  }
  return true;
}

void Host::end(std::uint8_t status) {
  flush_file_buffer();
  serial_.close();
  free_block();
  dos({.ax = static_cast<std::uint16_t>(0x4C00 | status)});
  __builtin_unreachable();
}

// --- Waits.

// INT 15h 86h waits CX:DX microseconds; carry set where the BIOS lacks it.
bool Host::delay_on_bios_wait(std::uint16_t ms) {
  std::uint32_t us = static_cast<std::uint32_t>(ms) * 1000;
  bool carry;
  asm volatile("int $0x15"
               : "=@ccc"(carry)
               : "a"(static_cast<std::uint16_t>(0x8600)), "c"(static_cast<std::uint16_t>(us >> 16)),
                 "d"(static_cast<std::uint16_t>(us & 0xFFFF))
               : "memory");
  return !carry;
}

// Counts timer input clocks on channel 0's latch. The BIOS runs the channel in
// mode 3, where the count steps down by two and wraps twice a tick; each
// reading is taken within a fraction of a wrap of the last.
void Host::delay_on_timer_latch(std::uint16_t ms) {
  const std::uint32_t wanted = static_cast<std::uint32_t>(ms) * (timer_hz / 1000);
  std::uint32_t elapsed = 0;
  std::uint16_t last = read_timer().latch;
  while (elapsed < wanted) {
    std::uint16_t now = read_timer().latch;
    elapsed += static_cast<std::uint16_t>(last - now) / 2u;
    last = now;
  }
}

void Host::delay_ms(std::uint16_t ms) {
  if (ms == 0) return;
  if (bios_wait_works_ && delay_on_bios_wait(ms)) return;
  bios_wait_works_ = false;
  delay_on_timer_latch(ms);
}

void Host::pause_seconds(std::uint16_t seconds) {
  const std::uint32_t wanted = static_cast<std::uint32_t>(seconds) * 100;
  const std::uint32_t start = hundredths_now();
  for (;;) {
    std::uint32_t now = hundredths_now();
    std::uint32_t elapsed = now >= start ? now - start : now + hundredths_per_day - start;
    if (elapsed >= wanted) return;
  }
}

// --- Multitasker services.

std::uint8_t Host::dos_major_version() {
  return static_cast<std::uint8_t>(dos({.ax = 0x3000}).ax & 0xFF);
}

FarPointer Host::int2f_vector() { return interrupt_vector(0x2F); }

std::uint16_t Host::int2f(std::uint16_t ax) { return multiplex_interrupt(ax); }

DesqviewAnswer Host::desqview_check() {
  Regs r = dos({.ax = 0x2B01, .cx = 0x4445, .dx = 0x5351});
  return {.al = static_cast<std::uint8_t>(r.ax & 0xFF), .bx = r.bx};
}

void Host::int15(std::uint16_t ax) {
  asm volatile(
      "pushl %%es\n\t"
      "pushl %%ebp\n\t"
      "int $0x15\n\t"
      "popl %%ebp\n\t"
      "popl %%es"
      : "+a"(ax)
      :
      : "memory", "ebx", "ecx", "edx", "esi", "edi");
}

// --- BIOS data area and timer.

TimerReading Host::read_timer() {
  TimerReading reading;
  std::uint32_t flags;
  asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
  reading.ticks_low = peek16(bios_data_segment, tick_low_offset);
  reading.ticks_high = peek16(bios_data_segment, tick_high_offset);
  reading.latch = latch_count();
  asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
  return reading;
}

std::uint8_t Host::keyboard_status() { return peek8(bios_data_segment, keyboard_status_offset); }

// --- Files.

FileHandle Host::open_read(std::string_view path) {
  char name[max_path];
  if (!as_dos_path(path, name)) return no_file;
  Regs r = dos({.ax = 0x3D00, .dx = near_offset(name)});  // open, read only
  return r.carry ? no_file : static_cast<FileHandle>(r.ax);
}

std::uint32_t Host::read(FileHandle file, std::span<std::uint8_t> into) {
  std::uint32_t done = 0;
  while (done < into.size()) {
    std::uint32_t count = into.size() - done;
    if (count > read_chunk) count = read_chunk;
    Regs r = dos({.ax = 0x3F00,
                  .bx = static_cast<std::uint16_t>(file),
                  .cx = static_cast<std::uint16_t>(count),
                  .dx = near_offset(into.data() + done)});
    if (r.carry) return done;
    done += r.ax;
    if (r.ax < count) break;
  }
  return done;
}

bool Host::seek(FileHandle file, std::int32_t offset) {
  if (offset < 0) return false;
  std::uint32_t at = static_cast<std::uint32_t>(offset);
  Regs r = dos({.ax = 0x4200,  // from the start
                .bx = static_cast<std::uint16_t>(file),
                .cx = static_cast<std::uint16_t>(at >> 16),
                .dx = static_cast<std::uint16_t>(at & 0xFFFF)});
  return !r.carry;
}

namespace {

// Find-first's DTA, of our own: the file's time word at 16h, its date word
// at 18h, its size dword at 1Ah.
std::uint8_t dta[43];

std::uint16_t dta_word(std::size_t at) {
  return static_cast<std::uint16_t>(dta[at] | (dta[at + 1] << 8));
}

// Seconds since 1980-01-01 from DOS's packed date (year-1980:7, month:4,
// day:5) and time (hour:5, minute:6, seconds/2:5), in 32 bits (enough until
// 2116) so that no 64-bit arithmetic is asked of the 16-bit build.
std::uint32_t dos_seconds(std::uint16_t date, std::uint16_t time) {
  constexpr std::uint16_t days_before_month[] = {0,   31,  59,  90,  120, 151,
                                                 181, 212, 243, 273, 304, 334};
  const std::uint32_t year = date >> 9;
  const std::uint32_t month = (date >> 5) & 0x0F;
  const std::uint32_t day = date & 0x1F;
  std::uint32_t days = year * 365 + ((year + 3) >> 2);  // 1980 was a leap year
  if (month >= 1 && month <= 12) days += days_before_month[month - 1];
  if (month > 2 && (year & 3) == 0) ++days;
  days += day;
  const std::uint32_t seconds =
      (time >> 11) * 3600u + ((time >> 5) & 0x3F) * 60u + (time & 0x1F) * 2u;
  return days * 86400u + seconds;
}

}  // namespace

FileSize Host::file_size(std::string_view path) {
  if (!find_first(path)) return {};
  std::uint32_t bytes = dta_word(0x1A) | (static_cast<std::uint32_t>(dta_word(0x1C)) << 16);
  return {.known = true, .bytes = bytes};
}

FileTime Host::file_modified(std::string_view path) {
  if (!find_first(path)) return {};
  return {.known = true, .seconds = dos_seconds(dta_word(0x18), dta_word(0x16))};
}

// Find-first on the path, into the DTA above.
bool Host::find_first(std::string_view path) {
  char name[max_path];
  if (!as_dos_path(path, name)) return false;
  dos({.ax = 0x1A00, .dx = near_offset(dta)});
  Regs r = dos({.ax = 0x4E00, .cx = 0x0007, .dx = near_offset(name)});
  return !r.carry;
}

void Host::close(FileHandle file) { dos({.ax = 0x3E00, .bx = static_cast<std::uint16_t>(file)}); }

std::string_view Host::program_directory() { return program_directory_; }
// A DOS door keeps its template beside itself: there is no data directory.
std::string_view Host::data_directory() { return {}; }

// Under DOS the error stream is the console, which the board has turned to
// the caller's line: the sysop is told nothing there.
void Host::tell_sysop(FileTrouble, std::string_view, std::string_view) {}

void Host::tell_sysop_usage(std::string_view) {}

// DOS has no append mode: the file is opened for writing (made when it is
// not there), the write goes at its end, in one call, and the file is closed.
// Under DOS one door runs at a time, so nothing comes between the seek and
// the write. A device (CON, NUL, a printer) is refused: CON is the caller's
// line.
bool Host::append_line(std::string_view path, std::span<const std::uint8_t> line) {
  char name[max_path];
  if (!as_dos_path(path, name) || line.size() > 0xFFFF) return false;
  Regs opened = dos({.ax = 0x3D01, .dx = near_offset(name)});  // open, write only
  if (opened.carry && opened.ax == 2)                          // not found: make it
    opened = dos({.ax = 0x3C00, .cx = 0, .dx = near_offset(name)});
  if (opened.carry) return false;
  const std::uint16_t file = opened.ax;
  Regs device = dos({.ax = 0x4400, .bx = file});  // IOCTL: the device bit is DX bit 7
  bool whole = false;
  if (!device.carry && (device.dx & 0x80) == 0 &&
      !dos({.ax = 0x4202, .bx = file, .cx = 0, .dx = 0}).carry) {  // seek to the end
    Regs written = dos({.ax = 0x4000,
                        .bx = file,
                        .cx = static_cast<std::uint16_t>(line.size()),
                        .dx = near_offset(line.data())});
    whole = !written.carry && written.ax == line.size();
  }
  dos({.ax = 0x3E00, .bx = file});
  return whole;
}

// INT 21h 2Ah (CX the year, DH the month, DL the day) and 2Ch (CH the hour,
// CL the minute, DH the second).
LocalDateTime Host::local_date_time() {
  Regs date = dos({.ax = 0x2A00});
  Regs time = dos({.ax = 0x2C00});
  return {date.cx,
          static_cast<std::uint8_t>(date.dx >> 8),
          static_cast<std::uint8_t>(date.dx & 0xFF),
          static_cast<std::uint8_t>(time.cx >> 8),
          static_cast<std::uint8_t>(time.cx & 0xFF),
          static_cast<std::uint8_t>(time.dx >> 8)};
}

// --- The template's block: far memory from DOS, outside the program's
// segment. Every access is bounded by the block's size, which is below 64 KiB,
// so that no offset wraps within the block's segment.

bool Host::allocate_block(std::uint16_t bytes) {
  if (block_segment_ != 0 || bytes == 0) return false;
  std::uint16_t paragraphs =
      static_cast<std::uint16_t>((static_cast<std::uint32_t>(bytes) + 15) / 16);
  Regs r = dos({.ax = 0x4800, .bx = paragraphs});
  if (r.carry) return false;
  block_segment_ = r.ax;
  block_size_ = bytes;
  return true;
}

std::uint16_t Host::read_into_block(FileHandle file, std::uint16_t count) {
  if (block_segment_ == 0) return 0;
  if (count > block_size_) count = block_size_;
  std::uint16_t got;
  bool carry;
  asm volatile(
      "pushl %%ds\n\t"
      "mov %w[segment], %%ds\n\t"
      "xor %%edx, %%edx\n\t"
      "int $0x21\n\t"
      "popl %%ds"
      : "=a"(got), "=@ccc"(carry)
      : "a"(static_cast<std::uint16_t>(0x3F00)), "b"(static_cast<std::uint16_t>(file)),
        "c"(count), [segment] "S"(block_segment_)
      : "memory", "edx");
  return carry ? 0 : got;
}

void Host::copy_from_block(std::uint16_t offset, std::span<std::uint8_t> into) {
  if (block_segment_ == 0 || offset >= block_size_) return;
  std::uint32_t count = into.size();
  if (count > static_cast<std::uint32_t>(block_size_ - offset)) count = block_size_ - offset;
  // The destination lies in the program's segment; refuse what would pass its end.
  std::uint32_t destination = reinterpret_cast<std::uintptr_t>(into.data());
  if (destination + count > 0x10000) return;
  std::uint32_t source = offset;
  asm volatile(
      "pushl %%ds\n\t"
      "mov %w[segment], %%ds\n\t"
      "cld\n\t"
      "rep movsb\n\t"
      "popl %%ds"
      : "+S"(source), "+D"(destination), "+c"(count)
      : [segment] "a"(block_segment_)
      : "memory");
}

void Host::free_block() {
  if (block_segment_ == 0) return;
  std::uint16_t ax = 0x4900;
  asm volatile(
      "pushl %%es\n\t"
      "mov %w1, %%es\n\t"
      "int $0x21\n\t"
      "popl %%es"
      : "+a"(ax)
      : "b"(block_segment_)
      : "memory", "cc");
  block_segment_ = 0;
  block_size_ = 0;
}

}  // namespace korvane
