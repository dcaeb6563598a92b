// Telnet's rules for a socket line that the BBS hands over raw, shared by the
// Linux and Windows hosts. The host negotiated at login, so the door sends no
// negotiation of its own: it only keeps the protocol's bytes out of the
// caller's keys and escapes its own 0xFF bytes.
//
// In: IAC IAC is one 0xFF key; IAC WILL/WONT/DO/DONT and its option, IAC SB
// ... IAC SE, and every other IAC command are dropped. A command may be split
// across reads: the filter carries its state from one call to the next.
// Out: every 0xFF is sent as IAC IAC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

inline constexpr std::uint8_t telnet_iac = 0xFF;  // interpret as command
inline constexpr std::uint8_t telnet_sb = 0xFA;   // subnegotiation begins
inline constexpr std::uint8_t telnet_se = 0xF0;   // subnegotiation ends
inline constexpr std::uint8_t telnet_will = 0xFB;
inline constexpr std::uint8_t telnet_dont = 0xFE;  // WILL, WONT, DO, DONT: 0xFB to 0xFE

class TelnetInput {
 public:
  // Turns bytes read from the line into the caller's keys in place: the keys
  // are moved to the front of `bytes` and their count returned.
  std::size_t keys_from(std::span<std::uint8_t> bytes);

  // One byte from the line: true, with the key in `key`, when it is one.
  bool take(std::uint8_t byte, std::uint8_t& key);

 private:
  enum class State : std::uint8_t {
    data,          // the caller's bytes
    command,       // after IAC
    option,        // after IAC WILL/WONT/DO/DONT: the option byte is next
    subnegotiate,  // after IAC SB, up to IAC SE
    sub_command,   // after IAC inside a subnegotiation
  };
  State state_ = State::data;
};

// What escape_output did: bytes taken from the input, bytes written out.
struct TelnetEscaped {
  std::size_t taken = 0;
  std::size_t written = 0;
};

// Copies `bytes` into `into` with every 0xFF doubled, as far as `into` has
// room (an 0xFF is never split from its double).
TelnetEscaped escape_output(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> into);

}  // namespace korvane
