#include "platform/dos/serial.h"

namespace korvane {
namespace {

// The UARTs' standard addresses, COM1 to COM4.
constexpr std::uint16_t uart_addresses[last_com_port] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// Registers, from the base address.
constexpr std::uint16_t data_register = 0;          // RBR/THR; DLL with DLAB set
constexpr std::uint16_t interrupt_enable = 1;       // IER; DLM with DLAB set
constexpr std::uint16_t line_control = 3;           // LCR
constexpr std::uint16_t modem_control = 4;          // MCR
constexpr std::uint16_t line_status = 5;            // LSR
constexpr std::uint16_t modem_status_register = 6;  // MSR
constexpr std::uint8_t divisor_latch = 0x80;        // LCR bit 7 (DLAB)
constexpr std::uint8_t eight_n_one = 0x03;          // LCR: 8 data bits, no parity, 1 stop bit
constexpr std::uint8_t dtr_and_rts = 0x03;          // MCR bits 0 and 1
constexpr std::uint8_t data_ready = 0x01;           // LSR bit 0
constexpr std::uint8_t holding_empty = 0x20;        // LSR bit 5: room for a byte
constexpr std::uint8_t transmitter_idle = 0x40;     // LSR bit 6: every byte has left
constexpr std::uint8_t no_uart = 0xFF;              // what a port without a UART reads
constexpr std::uint32_t uart_clock = 115200;        // the divisor's base rate
// Modem status bits, the UART's MSR and the FOSSIL status's AL alike.
constexpr std::uint8_t carrier_detect = 0x80;
constexpr std::uint8_t data_set_ready = 0x20;

// FOSSIL functions (INT 14h, AH) and answers.
constexpr std::uint16_t fossil_status = 0x0300;
constexpr std::uint16_t fossil_init = 0x0400;
constexpr std::uint16_t fossil_deinit = 0x0500;
constexpr std::uint16_t fossil_peek = 0x0C00;
constexpr std::uint16_t fossil_read_block = 0x1800;
constexpr std::uint16_t fossil_write_block = 0x1900;
constexpr std::uint16_t fossil_signature = 0x1954;     // AX after init
constexpr std::uint16_t fossil_nothing = 0xFFFF;       // peek: no byte waiting
constexpr std::uint16_t fossil_output_empty = 0x4000;  // status AH bit 6

// How long the end waits for the last bytes to leave: about 2 s for the
// UART's few, about 60 s for a FOSSIL's whole buffer.
constexpr std::uint16_t uart_drain_ticks = 36;
constexpr std::uint16_t fossil_drain_ticks = 1092;

std::uint8_t in(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

void out(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

// INT 14h with ES:DI at `buffer` in the program's segment; AX back.
std::uint16_t int14(std::uint16_t ax, std::uint16_t dx, std::uint16_t cx = 0,
                    const void* buffer = nullptr) {
  auto di = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(buffer));
  std::uint16_t bx = 0;  // init: no Ctrl-C flag; its answer comes back in BX
  asm volatile(
      "pushl %%es\n\t"
      "pushl %%ebp\n\t"
      "push %%ds\n\t"
      "pop %%es\n\t"
      "int $0x14\n\t"
      "popl %%ebp\n\t"
      "popl %%es"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+D"(di)
      :
      : "memory", "esi", "cc");
  return ax;
}

// A FOSSIL driver marks its INT 14h handler with its signature at offset 6.
// Only a marked handler is asked to initialise the port: a BIOS takes the same
// call (AH 04h) as its extended initialisation, which would change the port.
bool fossil_marked() {
  FarPointer handler = interrupt_vector(0x14);
  std::uint16_t mark;
  asm volatile("mov %1, %%fs\n\tmovw %%fs:6(%2), %0"
               : "=r"(mark)
               : "r"(handler.segment), "r"(static_cast<std::uint32_t>(handler.offset))
               : "memory");
  return mark == fossil_signature;
}

}  // namespace

// An interrupt's vector (INT 21h 35h): ES:BX.
FarPointer interrupt_vector(std::uint8_t number) {
  std::uint16_t segment, offset;
  asm volatile(
      "pushl %%es\n\t"
      "int $0x21\n\t"
      "mov %%es, %%ax\n\t"
      "popl %%es"
      : "=a"(segment), "=b"(offset)
      : "a"(static_cast<std::uint16_t>(0x3500 | number))
      : "memory");
  return {.segment = segment, .offset = offset};
}

std::uint16_t multiplex_interrupt(std::uint16_t ax) {
  asm volatile(
      "pushl %%es\n\t"
      "pushl %%ebp\n\t"
      "int $0x2F\n\t"
      "popl %%ebp\n\t"
      "popl %%es"
      : "+a"(ax)
      :
      : "memory", "ebx", "ecx", "edx", "esi", "edi", "cc");
  return ax;
}

std::uint16_t SerialPort::ticks() {
  std::uint16_t value;
  asm volatile("mov %1, %%fs\n\tmovw %%fs:0x6C, %0"
               : "=r"(value)
               : "r"(static_cast<std::uint16_t>(0x0040))
               : "memory");
  return value;
}

void SerialPort::idle() {
  asm volatile("int $0x28" : : : "memory");
  if (!multiplex_) return;
  multiplex_interrupt(0x1680);
}

bool SerialPort::open(SerialLine line) {
  if (line.port < 1 || line.port > last_com_port) return false;
  FarPointer multiplex = interrupt_vector(0x2F);
  multiplex_ = multiplex.segment != 0 || multiplex.offset != 0;

  fossil_port_ = static_cast<std::uint16_t>(line.port - 1);
  if (fossil_marked() && int14(fossil_init, fossil_port_) == fossil_signature) {
    kind_ = Kind::fossil;
    return true;
  }
  uart_ = uart_addresses[line.port - 1];
  if (in(uart_ + line_status) == no_uart) return false;
  saved_ier_ = in(uart_ + interrupt_enable);
  out(uart_ + interrupt_enable, 0);  // polled: the UART raises no interrupt
  if (line.rate != 0 && line.rate <= uart_clock && uart_clock % line.rate == 0) {
    auto divisor = static_cast<std::uint16_t>(uart_clock / line.rate);
    out(uart_ + line_control, divisor_latch);
    out(uart_ + data_register, static_cast<std::uint8_t>(divisor & 0xFF));
    out(uart_ + interrupt_enable, static_cast<std::uint8_t>(divisor >> 8));
  }
  out(uart_ + line_control, eight_n_one);
  out(uart_ + modem_control, static_cast<std::uint8_t>(in(uart_ + modem_control) | dtr_and_rts));
  kind_ = Kind::uart;
  return true;
}

std::uint8_t SerialPort::modem_status() {
  if (kind_ == Kind::fossil) return static_cast<std::uint8_t>(int14(fossil_status, fossil_port_));
  return in(uart_ + modem_status_register);
}

bool SerialPort::caller_gone() {
  if (gone_) return true;
  std::uint8_t status = modem_status();
  bool carrier = (status & carrier_detect) != 0;
  bool ready = (status & data_set_ready) != 0;
  carrier_seen_ = carrier_seen_ || carrier;
  ready_seen_ = ready_seen_ || ready;
  gone_ = carrier_seen_ ? !carrier : ready_seen_ && !ready;
  return gone_;
}

bool SerialPort::uart_poll() {
  std::uint8_t status = in(uart_ + line_status);
  if ((status & data_ready) != 0) {
    std::uint8_t byte = in(uart_ + data_register);
    if (kept_count_ < kept_size) {
      kept_[(kept_first_ + kept_count_) % kept_size] = byte;
      ++kept_count_;
    }
  }
  return (status & holding_empty) != 0;
}

bool SerialPort::byte_waiting() {
  if (kind_ == Kind::fossil) return int14(fossil_peek, fossil_port_) != fossil_nothing;
  uart_poll();
  return kept_count_ > 0;
}

bool SerialPort::receive(std::uint8_t& byte) {
  if (kind_ == Kind::fossil) return int14(fossil_read_block, fossil_port_, 1, &byte) == 1;
  uart_poll();
  if (kept_count_ == 0) return false;
  byte = kept_[kept_first_];
  kept_first_ = static_cast<std::uint8_t>((kept_first_ + 1) % kept_size);
  --kept_count_;
  return true;
}

bool SerialPort::send_uart(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    const std::uint16_t start = ticks();
    while (!uart_poll()) {
      if (caller_gone() || static_cast<std::uint16_t>(ticks() - start) > stall_ticks) {
        gone_ = true;
        return false;
      }
    }
    out(uart_ + data_register, byte);
  }
  return !caller_gone();
}

bool SerialPort::send_fossil(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  std::uint16_t start = ticks();
  while (done < bytes.size()) {
    if (caller_gone()) return false;
    // Every buffer lies in the program's 64 KiB segment: its size fits CX.
    auto count = static_cast<std::uint16_t>(bytes.size() - done);
    std::uint16_t taken = int14(fossil_write_block, fossil_port_, count, bytes.data() + done);
    done += taken < count ? taken : count;
    if (taken > 0) {
      start = ticks();
    } else if (static_cast<std::uint16_t>(ticks() - start) > stall_ticks) {
      gone_ = true;
      return false;
    } else {
      idle();
    }
  }
  return true;
}

bool SerialPort::send(std::span<const std::uint8_t> bytes) {
  if (gone_) return false;
  return kind_ == Kind::fossil ? send_fossil(bytes) : send_uart(bytes);
}

bool SerialPort::transmitter_empty() {
  if (kind_ == Kind::fossil) return (int14(fossil_status, fossil_port_) & fossil_output_empty) != 0;
  return (in(uart_ + line_status) & transmitter_idle) != 0;
}

void SerialPort::close() {
  if (kind_ == Kind::none) return;
  const std::uint16_t bound = kind_ == Kind::fossil ? fossil_drain_ticks : uart_drain_ticks;
  const std::uint16_t start = ticks();
  while (!caller_gone() && !transmitter_empty() &&
         static_cast<std::uint16_t>(ticks() - start) <= bound) {
    if (kind_ == Kind::fossil) idle();
  }
  if (kind_ == Kind::fossil)
    int14(fossil_deinit, fossil_port_);
  else
    out(uart_ + interrupt_enable, saved_ier_);
  kind_ = Kind::none;
}

}  // namespace korvane
