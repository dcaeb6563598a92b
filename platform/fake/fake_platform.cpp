#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstring>

namespace korvane {

void FakePlatform::queue_keys(std::string_view bytes, std::uint64_t at_ms) {
  for (char c : bytes) keys.push_back({static_cast<std::uint8_t>(c), at_ms});
}

std::vector<Call> FakePlatform::calls_of(Call::Kind kind) const {
  std::vector<Call> found;
  for (const Call& call : calls)
    if (call.kind == kind) found.push_back(call);
  return found;
}

void FakePlatform::record(Call::Kind kind, std::int64_t value, std::string text) {
  calls.push_back({kind, value, std::move(text)});
}

bool FakePlatform::idle_at(std::uint64_t ms) const {
  return idle_limit_seconds > 0 && ms >= idle_from_ms_ + 1000ull * idle_limit_seconds;
}

Key FakePlatform::read_key() {
  record(Call::Kind::read_key);
  if (keys.empty()) return {true, 0};
  QueuedKey key = keys.front();
  const std::uint64_t at = std::max(clock_ms, key.at_ms);  // the read waits for it
  if (idle_at(at)) {
    clock_ms = std::max<std::uint64_t>(clock_ms, idle_from_ms_ + 1000ull * idle_limit_seconds);
    return {false, 0, true};
  }
  keys.erase(keys.begin());
  clock_ms = at;
  idle_from_ms_ = at;
  return {false, key.byte};
}

void FakePlatform::set_idle_limit(std::uint32_t seconds) {
  idle_limit_seconds = seconds;
  idle_from_ms_ = clock_ms;
}

bool FakePlatform::use_socket_line(std::int64_t handle, bool telnet) {
  record(Call::Kind::use_socket_line, handle);
  socket_line = handle;
  socket_line_telnet = telnet;
  return socket_line_opens;
}

bool FakePlatform::use_serial_port(SerialLine line) {
  record(Call::Kind::use_serial_port, line.port);
  serial_line = line;
  return true;
}

bool FakePlatform::standard_input_is_line() {
  record(Call::Kind::standard_input_is_line);
  return standard_input_line;
}

KeyState FakePlatform::test_key() {
  record(Call::Kind::test_key);
  if (keys.empty()) return KeyState::gone;
  if (keys.front().at_ms <= clock_ms) return KeyState::waiting;
  return idle_at(clock_ms) ? KeyState::idle : KeyState::none;
}

bool FakePlatform::write(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.begin(), bytes.end());
  record(Call::Kind::write, static_cast<std::int64_t>(bytes.size()), text);
  if (line_dropped_) return false;
  if (writes_fail_after && output.size() + text.size() > *writes_fail_after) {
    output.append(text, 0, *writes_fail_after - output.size());
    line_dropped_ = true;
    return false;
  }
  output += text;
  return true;
}

bool FakePlatform::set_line_charset(LineCharset charset) {
  record(Call::Kind::set_line_charset, static_cast<std::int64_t>(charset));
  if (cp437_only) return false;
  line_charset = charset;
  return true;
}

void FakePlatform::end(std::uint8_t code) {
  record(Call::Kind::end, code);
  if (!status) status = code;
}

void FakePlatform::delay_ms(std::uint16_t ms) {
  record(Call::Kind::delay_ms, ms);
  clock_ms += ms;
}

void FakePlatform::pause_seconds(std::uint16_t seconds) {
  record(Call::Kind::pause_seconds, seconds);
  clock_ms += 1000ull * seconds;
}

std::uint8_t FakePlatform::dos_major_version() {
  record(Call::Kind::dos_major_version, 0x3000);
  return dos_major;
}

FarPointer FakePlatform::int2f_vector() {
  record(Call::Kind::int2f_vector, 0x352F);
  return vector_2f;
}

std::uint16_t FakePlatform::int2f(std::uint16_t ax) {
  record(Call::Kind::int2f, ax);
  auto answer = int2f_answers.find(ax);
  return answer == int2f_answers.end() ? ax : answer->second;
}

DesqviewAnswer FakePlatform::desqview_check() {
  record(Call::Kind::desqview_check, 0x2B01);
  return desqview;
}

void FakePlatform::int15(std::uint16_t ax) { record(Call::Kind::int15, ax); }

TimerReading FakePlatform::read_timer() {
  record(Call::Kind::read_timer);
  if (!timer_runs) return timer;
  // The reading `clock_ms` on from the one set, in whole timer clocks.
  const auto clocks = static_cast<std::uint64_t>(clock_ms * 0.001 / seconds_per_clock);
  const std::uint64_t set =
      (std::uint64_t{timer.ticks_high} << 16 | timer.ticks_low) * clocks_per_tick +
      static_cast<std::uint16_t>(~timer.latch);
  const std::uint64_t now = set + clocks;
  const std::uint64_t ticks = now / clocks_per_tick;
  return {static_cast<std::uint16_t>(ticks & 0xFFFF), static_cast<std::uint16_t>(ticks >> 16),
          static_cast<std::uint16_t>(~(now % clocks_per_tick))};
}

std::uint8_t FakePlatform::keyboard_status() {
  record(Call::Kind::keyboard_status);
  return keyboard;
}

FileHandle FakePlatform::open_read(std::string_view path) {
  std::string name(path);
  record(Call::Kind::open_read, 0, name);
  auto file = files.find(name);
  bool fails = failing_open && *failing_open == opens_;
  ++opens_;
  last_open_missing_ = file == files.end() && !fails;
  if (file == files.end() || unreadable.count(name) || fails) return no_file;
  FileHandle handle = next_handle_++;
  open_[handle] = {file->second, 0};
  return handle;
}

std::uint32_t FakePlatform::read_bytes(OpenFile& file, std::uint8_t* into, std::uint32_t count) {
  std::size_t left =
      file.position < file.contents.size() ? file.contents.size() - file.position : 0;
  std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(count, left));
  if (read_limit) n = std::min(n, *read_limit > delivered_ ? *read_limit - delivered_ : 0);
  if (failing_read && *failing_read == reads_) n = std::min(n, failing_read_delivers);
  ++reads_;
  if (n) std::memcpy(into, file.contents.data() + file.position, n);
  file.position += n;
  delivered_ += n;
  return n;
}

std::uint32_t FakePlatform::read(FileHandle handle, std::span<std::uint8_t> into) {
  record(Call::Kind::read, static_cast<std::int64_t>(into.size()));
  auto file = open_.find(handle);
  if (file == open_.end()) return 0;
  std::uint32_t count = static_cast<std::uint32_t>(into.size());
  if (read_chunk) count = std::min(count, *read_chunk);
  return read_bytes(file->second, into.data(), count);
}

bool FakePlatform::seek(FileHandle handle, std::int32_t offset) {
  record(Call::Kind::seek, offset);
  auto file = open_.find(handle);
  if (file == open_.end() || seek_fails || offset < 0) return false;
  file->second.position = static_cast<std::size_t>(offset);
  return true;
}

FileSize FakePlatform::file_size(std::string_view path) {
  std::string name(path);
  record(Call::Kind::file_size, 0, name);
  auto file = files.find(name);
  if (file == files.end() || size_fails.count(name)) return {};
  if (reported_size) return {true, *reported_size};
  return {true, static_cast<std::uint32_t>(file->second.size())};
}

FileTime FakePlatform::file_modified(std::string_view path) {
  std::string name(path);
  record(Call::Kind::file_modified, 0, name);
  if (files.find(name) == files.end() || unknown_times.count(name)) return {};
  auto time = modified.find(name);
  return {true, time == modified.end() ? 0 : time->second};
}

void FakePlatform::close(FileHandle handle) {
  record(Call::Kind::close, handle);
  open_.erase(handle);
}

void FakePlatform::tell_sysop(FileTrouble trouble, std::string_view directory,
                              std::string_view name) {
  std::string path = std::string(directory) + std::string(name);
  record(Call::Kind::tell_sysop, static_cast<std::int64_t>(trouble), path);
  if (trouble == FileTrouble::passed_over && last_open_missing_) return;
  switch (trouble) {
    case FileTrouble::cannot_open:
    case FileTrouble::passed_over:
      sysop_log += "cannot open ";
      break;
    case FileTrouble::cannot_allocate:
      sysop_log += "cannot allocate for ";
      break;
    case FileTrouble::no_socket_line:
      sysop_log += "no socket line in ";
      break;
    case FileTrouble::cannot_log:
      sysop_log += "cannot log to ";
      break;
  }
  sysop_log += path + "\n";
}

void FakePlatform::tell_sysop_usage(std::string_view problem) {
  record(Call::Kind::tell_sysop_usage, 0, std::string(problem));
  sysop_log += "usage: " + std::string(problem) + "\n";
}

bool FakePlatform::append_line(std::string_view path, std::span<const std::uint8_t> line) {
  std::string bytes(line.begin(), line.end());
  record(Call::Kind::append_line, static_cast<std::int64_t>(line.size()), bytes);
  if (append_fails.contains(std::string(path))) return false;
  appended[std::string(path)] += bytes;
  return true;
}

LocalDateTime FakePlatform::local_date_time() {
  record(Call::Kind::local_date_time);
  return date_time;
}

std::string_view FakePlatform::program_directory() {
  record(Call::Kind::program_directory);
  return program_dir;
}

std::string_view FakePlatform::data_directory() {
  record(Call::Kind::data_directory);
  return data_dir;
}

bool FakePlatform::allocate_block(std::uint16_t bytes) {
  record(Call::Kind::allocate_block, bytes);
  if (allocation_fails || block_) return false;
  block_.emplace(bytes, 0);
  return true;
}

std::uint16_t FakePlatform::read_into_block(FileHandle handle, std::uint16_t count) {
  record(Call::Kind::read_into_block, count);
  auto file = open_.find(handle);
  if (file == open_.end() || !block_) return 0;
  std::uint32_t room = static_cast<std::uint32_t>(std::min<std::size_t>(count, block_->size()));
  return static_cast<std::uint16_t>(read_bytes(file->second, block_->data(), room));
}

void FakePlatform::copy_from_block(std::uint16_t offset, std::span<std::uint8_t> into) {
  record(Call::Kind::copy_from_block, offset);
  if (!block_ || offset + into.size() > block_->size()) {
    // A copy outside the block is a fault of the logic: make it loud.
    std::memset(into.data(), 0xEE, into.size());
    record(Call::Kind::copy_from_block, -1, "outside the block");
    return;
  }
  std::memcpy(into.data(), block_->data() + offset, into.size());
}

void FakePlatform::free_block() {
  record(Call::Kind::free_block);
  block_.reset();
}

}  // namespace korvane
