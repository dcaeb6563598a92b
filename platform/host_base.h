// What the Linux and Windows hosts answer alike, written once for both: the
// plain-DOS answers to the multitasker checks, the timer reading made from
// the local time, the keyboard status byte made from Scroll Lock's state,
// the template's memory block, the line's character set (the door's CP437
// bytes turned into UTF-8 on the way out, when asked), and the grace that the
// last bytes get before the end. Each host adds only what differs: the line,
// the files, and where the time and Scroll Lock's state come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "platform/template_block.h"

namespace korvane {

class HostBase : public Platform {
 public:
  // Hands the bytes to the host's write_line, in the line's character set.
  bool write(std::span<const std::uint8_t> bytes) final;
  // Both character sets are answered here: true.
  bool set_line_charset(LineCharset charset) override;
  // The caller's line is standard I/O or a socket here: a serial port the
  // drop file names is the board's (true, nothing changed).
  bool use_serial_port(SerialLine line) final;

  // No multitasker to find: a DOS 5 answer (not OS/2), a null INT 2Fh vector
  // (no Windows check made), no DESQview.
  std::uint8_t dos_major_version() final;
  FarPointer int2f_vector() final;
  std::uint16_t int2f(std::uint16_t ax) final;
  DesqviewAnswer desqview_check() final;
  void int15(std::uint16_t ax) final;

  // The local time as the PC's timer would count it.
  TimerReading read_timer() final;
  // scroll_lock_bit while Scroll Lock is on, no other bit ever.
  std::uint8_t keyboard_status() final;

  // Written by the hosts that tell the sysop apart from the caller; a host
  // that does not keeps to this, which tells nothing.
  void tell_sysop_usage(std::string_view problem) override;

  bool allocate_block(std::uint16_t bytes) final;
  // Reads through the host's own read(), into the block's front.
  std::uint16_t read_into_block(FileHandle file, std::uint16_t count) final;
  void copy_from_block(std::uint16_t offset, std::span<std::uint8_t> into) final;
  void free_block() final;

 protected:
  // The host's own write: the bytes exactly as given, onto the caller's line.
  // Returns false once the caller is gone.
  virtual bool write_line(std::span<const std::uint8_t> bytes) = 0;

  // The local time of day on the machine's clock.
  struct LocalTime {
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;  // 60 in a leap second
    std::uint32_t nanosecond = 0;
  };
  virtual LocalTime local_time() = 0;
  // Whether Scroll Lock is on at the sysop's keyboard.
  virtual bool scroll_lock_on() = 0;

  // Bytes written before the end are given last_bytes_ms to reach the
  // caller, since one real host stops relaying the door's output the moment
  // its process ends. The grace is due only when bytes went to a line (not
  // to a file) and the caller is still there to get them.
  static constexpr std::uint32_t last_bytes_ms = 250;
  void set_output_is_file(bool is_file) { output_is_file_ = is_file; }
  void note_written(std::size_t count) {
    if (count > 0 && !output_is_file_) wrote_to_line_ = true;
  }
  bool last_bytes_grace_due(bool caller_gone) const { return wrote_to_line_ && !caller_gone; }

 private:
  bool write_as_utf8(std::span<const std::uint8_t> bytes);

  TemplateBlock block_;
  LineCharset charset_ = LineCharset::cp437;
  bool output_is_file_ = false;
  bool wrote_to_line_ = false;
};

}  // namespace korvane
