#include "platform/host_base.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/time_of_day.h"

namespace korvane {

std::uint8_t HostBase::dos_major_version() { return 5; }
FarPointer HostBase::int2f_vector() { return {0, 0}; }
std::uint16_t HostBase::int2f(std::uint16_t ax) { return ax; }
DesqviewAnswer HostBase::desqview_check() { return {0xFF, 0}; }
void HostBase::int15(std::uint16_t) {}

TimerReading HostBase::read_timer() {
  LocalTime now = local_time();
  // A leap second reads as the 59th.
  std::uint32_t seconds = now.hour * 3600 + now.minute * 60 + std::min(now.second, 59u);
  return timer_reading_at(seconds, now.nanosecond);
}

std::uint8_t HostBase::keyboard_status() { return scroll_lock_on() ? scroll_lock_bit : 0; }

bool HostBase::allocate_block(std::uint16_t bytes) { return block_.allocate(bytes); }

std::uint16_t HostBase::read_into_block(FileHandle file, std::uint16_t count) {
  std::span<std::uint8_t> front = block_.front(count);
  return front.empty() ? 0 : static_cast<std::uint16_t>(read(file, front));
}

void HostBase::copy_from_block(std::uint16_t offset, std::span<std::uint8_t> into) {
  block_.copy_out(offset, into);
}

void HostBase::free_block() { block_.free(); }

void HostBase::tell_sysop_usage(std::string_view) {}

bool HostBase::write(std::span<const std::uint8_t> bytes) {
  return charset_ == LineCharset::utf8 ? write_as_utf8(bytes) : write_line(bytes);
}

bool HostBase::use_serial_port(SerialLine) { return true; }

bool HostBase::set_line_charset(LineCharset charset) {
  charset_ = charset;
  return true;
}

// Converts in pieces of a few hundred bytes, each handed on as it fills, so
// that a write of any length needs no more room than this.
bool HostBase::write_as_utf8(std::span<const std::uint8_t> bytes) {
  std::uint8_t piece[3 * 256];
  std::size_t used = 0;
  for (std::uint8_t byte : bytes) {
    Utf8Character c = cp437_as_utf8(byte);
    if (used + c.length > sizeof piece) {
      if (!write_line(std::span<const std::uint8_t>(piece, used))) return false;
      used = 0;
    }
    for (std::uint8_t i = 0; i < c.length; ++i) piece[used++] = c.bytes[i];
  }
  return write_line(std::span<const std::uint8_t>(piece, used));
}

}  // namespace korvane
