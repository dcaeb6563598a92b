// Reads and writes on the caller's socket. Socket calls serve it; where they
// find no socket in a handle that has a socket's address (Wine gives a
// process the sockets it inherits so), the file calls carry the same bytes,
// overlapped, so that a transfer still pending is waited for and never taken
// for the line's end.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace korvane {

class SocketIo {
 public:
  explicit SocketIo(HANDLE socket);
  ~SocketIo();
  SocketIo(const SocketIo&) = delete;
  SocketIo& operator=(const SocketIo&) = delete;

  // Bytes read into `into`, waiting for at least one; 0 at the line's end
  // (the caller's close, a reset, an error).
  std::size_t receive(std::uint8_t* into, std::size_t count);
  // Bytes of `bytes` the line took, waiting for it to take some; 0 when it
  // takes no more.
  std::size_t send(const std::uint8_t* bytes, std::size_t count);
  // Whether the next receive is sure to wait: nothing is there to read.
  bool nothing_to_read() const;

 private:
  std::size_t through_file(bool read, std::uint8_t* bytes, std::size_t count);

  HANDLE socket_;
  HANDLE done_ = nullptr;  // the event of an overlapped transfer, made once needed
};

}  // namespace korvane
