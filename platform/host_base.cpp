#include "platform/host_base.h"

#include <algorithm>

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

}  // namespace korvane
