/*
 * Moves bytes over a handle tried first as a Winsock socket. Receiving and sending retry after a
 * select wait until some bytes move, and report the line's end and errors alike as 0. On
 * WSAENOTSOCK the same request goes to an overlapped file call that is waited for, so it blocks
 * too.
 */
#include "socket_io.h"

#include <winsock2.h>

namespace korvane {
namespace {

SOCKET as_socket(HANDLE handle) { return reinterpret_cast<SOCKET>(handle); }

// Waits until a socket that the host may have made non-blocking can go on:
// bytes to read, or room to write.
bool wait_until_ready(SOCKET socket, bool read) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(socket, &ready);
  // No timeout, so this blocks until ready; select's error result, -1, comes out as false.
  return select(0, read ? &ready : nullptr, read ? nullptr : &ready, nullptr, nullptr) > 0;
}

}  // namespace

SocketIo::SocketIo(HANDLE socket) : socket_(socket) {}

SocketIo::~SocketIo() {
  if (done_ != nullptr) CloseHandle(done_);
}

std::size_t SocketIo::receive(std::uint8_t* into, std::size_t count) {
  for (;;) {
    int got = recv(as_socket(socket_), reinterpret_cast<char*>(into), static_cast<int>(count), 0);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) return 0;
    int error = WSAGetLastError();
    if (error == WSAENOTSOCK) return through_file(true, into, count);
    if (error != WSAEWOULDBLOCK || !wait_until_ready(as_socket(socket_), true)) return 0;
  }
}

std::size_t SocketIo::send(const std::uint8_t* bytes, std::size_t count) {
  for (;;) {
    int sent = ::send(as_socket(socket_), reinterpret_cast<const char*>(bytes),
                      static_cast<int>(count), 0);
    if (sent > 0) return static_cast<std::size_t>(sent);
    int error = WSAGetLastError();
    if (sent == 0) return 0;
    if (error == WSAENOTSOCK) return through_file(false, const_cast<std::uint8_t*>(bytes), count);
    if (error != WSAEWOULDBLOCK || !wait_until_ready(as_socket(socket_), false)) return 0;
  }
}

bool SocketIo::nothing_to_read() const {
  u_long waiting = 0;
  // A failed query gives false, since it leaves the wait uncertain.
  return ioctlsocket(as_socket(socket_), FIONREAD, &waiting) == 0 && waiting == 0;
}

// One overlapped read or write, waited for to its end.
std::size_t SocketIo::through_file(bool read, std::uint8_t* bytes, std::size_t count) {
  // Receive and send share this one event, so two file transfers must not overlap on the same
  // object.
  if (done_ == nullptr && (done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr)) == nullptr)
    return 0;
  OVERLAPPED transfer{};
  transfer.hEvent = done_;
  ResetEvent(done_);
  DWORD moved = 0;
  auto size = static_cast<DWORD>(count);
  BOOL finished = read ? ReadFile(socket_, bytes, size, &moved, &transfer)
                       : WriteFile(socket_, bytes, size, &moved, &transfer);
  if (!finished && GetLastError() != ERROR_IO_PENDING) return 0;
  // Waits even for a pending transfer: the system uses `transfer` and `bytes` until it completes,
  // so returning earlier would leave it writing to a dead stack frame.
  if (!GetOverlappedResult(socket_, &transfer, &moved, TRUE)) return 0;
  return moved;
}

}  // namespace korvane
