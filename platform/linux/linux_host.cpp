// Placeholder host: replaced by the real Linux host.
#include <unistd.h>

#include <cstdlib>

#include "host.h"

namespace korvane {

Host::Host() = default;
Host::~Host() = default;
Key Host::read_key() {
  unsigned char c;
  // Blocks until a byte arrives. End of input and a read error both come back as gone, with byte
  // 0.
  if (::read(0, &c, 1) != 1) return {true, 0};
  return {false, c};
}
KeyState Host::test_key() { return KeyState::waiting; }
bool Host::write(std::span<const std::uint8_t> bytes) {
  // A short write counts as failure, although the bytes already taken have gone out.
  return ::write(1, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}
// _Exit runs no destructors or atexit handlers; write holds nothing back, so no output waits here.
void Host::end(std::uint8_t status) { std::_Exit(status); }
// The unsigned factor keeps the product in range: 18 ms gives 18000 µs, and 65535 ms gives
// 65535000.
void Host::delay_ms(std::uint16_t ms) { usleep(ms * 1000u); }
void Host::pause_seconds(std::uint16_t s) { sleep(s); }
std::uint8_t Host::dos_major_version() { return 5; }
FarPointer Host::int2f_vector() { return {}; }
std::uint16_t Host::int2f(std::uint16_t ax) { return ax; }
DesqviewAnswer Host::desqview_check() { return {}; }
void Host::int15(std::uint16_t) {}
TimerReading Host::read_timer() { return {}; }
std::uint8_t Host::keyboard_status() { return 0; }
FileHandle Host::open_read(std::string_view) { return no_file; }
std::uint32_t Host::read(FileHandle, std::span<std::uint8_t>) { return 0; }
bool Host::seek(FileHandle, std::int32_t) { return false; }
FileSize Host::file_size(std::string_view) { return {}; }
void Host::close(FileHandle) {}
std::string_view Host::program_directory() { return {}; }
bool Host::allocate_block(std::uint16_t) { return false; }
std::uint16_t Host::read_into_block(FileHandle, std::uint16_t) { return 0; }
// Leaves the destination span untouched, matching allocate_block, which never grants a block.
void Host::copy_from_block(std::uint16_t, std::span<std::uint8_t>) {}
void Host::free_block() {}

}  // namespace korvane
