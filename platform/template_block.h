// The template's one memory block, as the hosts with a heap keep it: shared
// by the Linux and Windows hosts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace korvane {

class TemplateBlock {
 public:
  // A zeroed block of `bytes`; false when one is held already (one block at a
  // time) or there is no memory for it.
  bool allocate(std::uint16_t bytes);
  // The block's first `count` bytes, or all of it when it is smaller: where a
  // read fills it. Empty when no block is held.
  std::span<std::uint8_t> front(std::uint16_t count);
  // Copies bytes from `offset` on into the front of `into`, as many as both
  // hold; nothing when no block is held or `offset` is past its end.
  void copy_out(std::uint16_t offset, std::span<std::uint8_t> into) const;
  void free();

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::uint16_t size_ = 0;
};

}  // namespace korvane
