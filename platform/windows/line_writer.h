// The thread that puts the door's bytes on the line, so that the door itself
// never waits inside a write that the line does not take: it hands the bytes
// over and watches the line and the writer's progress meanwhile.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>

namespace korvane {

// What the writer thread and the door share (line_writer.cpp).
struct WriterState;

class LineWriter {
 public:
  LineWriter() = default;
  ~LineWriter() { stop(); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Starts the thread on `output`, a socket when `socket` is set. False when
  // it cannot start.
  bool start(HANDLE output, bool socket);
  // Lets the thread go: it ends at once when idle, or with its write.
  void stop();

  // Hands the bytes (copied) to the thread; the previous hand-over is done.
  void hand_over(std::span<const std::uint8_t> bytes);

  struct Progress {
    bool done = false;        // every byte handed over is on the line
    bool failed = false;      // the line took no more: the caller is gone
    std::uint64_t taken = 0;  // bytes of the hand-over on the line so far
  };
  // Waits up to `ms` for the hand-over to be done or to fail.
  Progress wait(DWORD ms);

 private:
  std::shared_ptr<WriterState> state_;
  HANDLE thread_ = nullptr;
};

}  // namespace korvane
