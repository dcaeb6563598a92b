// The caller's serial port under DOS: a FOSSIL driver when one answers on
// INT 14h, else the port's UART, polled. Nothing here installs an interrupt
// handler, so nothing is left behind when the door ends.
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace korvane {

// An interrupt's vector, as DOS gives it (INT 21h 35h: ES:BX).
FarPointer interrupt_vector(std::uint8_t number);

// INT 2Fh, the multiplex interrupt, with `ax`: AX back.
std::uint16_t multiplex_interrupt(std::uint16_t ax);

class SerialPort {
 public:
  // Takes COM`line.port` (1 to 4): through the FOSSIL driver at the rate it
  // has, or through the UART at the port's standard address, set to 8N1 at
  // the line's rate (left as it is for 0, or a rate the UART cannot make).
  // False when neither answers.
  bool open(SerialLine line);
  bool is_open() const { return kind_ != Kind::none; }

  // Whether the caller hung up: carrier detect fell after it was up, or,
  // where carrier never came up, data set ready fell after it was up.
  bool caller_gone();
  // The next byte from the caller, without waiting; false when none is there.
  bool receive(std::uint8_t& byte);
  bool byte_waiting();
  // Sends every byte, waiting while the port has no room; false once the
  // caller is gone or the port took nothing for stall_ticks.
  bool send(std::span<const std::uint8_t> bytes);
  // Waits, boundedly, until everything sent has left the port, then hands the
  // port back as the board had it (the UART's interrupts, the FOSSIL's
  // deinitialisation).
  void close();

  // The BIOS tick count's low word (0040:006C), 18.2 a second.
  static std::uint16_t ticks();
  // Gives the processor up while the door waits on the line: DOS's idle call
  // (INT 28h) and, when the multiplex interrupt is there, the multitaskers'
  // release (INT 2Fh 1680h).
  void idle();

 private:
  enum class Kind : std::uint8_t { none, fossil, uart };
  // About 10 s: a port that takes nothing for this long has no caller.
  static constexpr std::uint16_t stall_ticks = 182;

  std::uint8_t modem_status();
  bool uart_poll();  // takes a received byte into the buffer; true while the transmitter has room
  bool send_uart(std::span<const std::uint8_t> bytes);
  bool send_fossil(std::span<const std::uint8_t> bytes);
  bool transmitter_empty();

  Kind kind_ = Kind::none;
  std::uint16_t fossil_port_ = 0;  // DX for the FOSSIL: COM1 is 0
  std::uint16_t uart_ = 0;         // the UART's base I/O address
  std::uint8_t saved_ier_ = 0;     // its interrupt enables as the board left them
  bool carrier_seen_ = false;
  bool ready_seen_ = false;
  bool gone_ = false;
  bool multiplex_ = false;  // INT 2Fh has a handler
  // Bytes the UART received while the door was sending.
  static constexpr std::uint8_t kept_size = 64;
  std::uint8_t kept_[kept_size] = {};
  std::uint8_t kept_first_ = 0;
  std::uint8_t kept_count_ = 0;
};

}  // namespace korvane
