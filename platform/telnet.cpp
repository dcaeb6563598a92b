/*
 * Filters telnet commands out of incoming bytes with a state machine that takes one byte at a
 * time, and doubles 0xFF in outgoing ones. Only the input side keeps state between calls.
 */
#include "platform/telnet.h"

namespace korvane {

bool TelnetInput::take(std::uint8_t byte, std::uint8_t& key) {
  switch (state_) {
    case State::data:
      if (byte == telnet_iac) {
        state_ = State::command;
        return false;
      }
      key = byte;
      return true;
    case State::command:
      // Set first, so that a two-byte command ends here unless a line below expects more.
      state_ = State::data;
      if (byte == telnet_iac) {  // an escaped 0xFF of the caller's
        key = byte;
        return true;
      }
      if (byte >= telnet_will && byte <= telnet_dont) state_ = State::option;
      if (byte == telnet_sb) state_ = State::subnegotiate;
      return false;  // any other command: dropped
    // Dropped whatever its value, so an 0xFF here does not start a command.
    case State::option:
      state_ = State::data;
      return false;
    case State::subnegotiate:
      if (byte == telnet_iac) state_ = State::sub_command;
      return false;
    case State::sub_command:
      // IAC SE ends it; IAC IAC is an 0xFF of its parameters.
      state_ = byte == telnet_se ? State::data : State::subnegotiate;
      return false;
  }
  return false;
}

std::size_t TelnetInput::keys_from(std::span<std::uint8_t> bytes) {
  std::size_t keys = 0;
  for (std::uint8_t byte : bytes) {
    std::uint8_t key = 0;
    // Writing in place never overtakes the reading, since each byte yields at most one key.
    if (take(byte, key)) bytes[keys++] = key;
  }
  return keys;
}

TelnetEscaped escape_output(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> into) {
  TelnetEscaped done;
  for (std::uint8_t byte : bytes) {
    const std::size_t size = byte == telnet_iac ? 2 : 1;
    // With 3 bytes of room, "ab" and an 0xFF stop at 2 taken and 2 written.
    if (into.size() - done.written < size) break;
    into[done.written++] = byte;
    if (byte == telnet_iac) into[done.written++] = byte;
    ++done.taken;
  }
  return done;
}

}  // namespace korvane
