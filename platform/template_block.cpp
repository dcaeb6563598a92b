/*
 * Keeps a single heap block and its size together, so that reads and copies are cut to what the
 * block holds.
 */
#include "platform/template_block.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace korvane {

bool TemplateBlock::allocate(std::uint16_t bytes) {
  if (bytes_) return false;
  bytes_.reset(new (std::nothrow) std::uint8_t[bytes]());
  if (!bytes_) return false;
  size_ = bytes;
  return true;
}

std::span<std::uint8_t> TemplateBlock::front(std::uint16_t count) {
  if (!bytes_) return {};
  return {bytes_.get(), std::min(count, size_)};
}

void TemplateBlock::copy_out(std::uint16_t offset, std::span<std::uint8_t> into) const {
  // The offset test also keeps the subtraction below positive: from offset 90 of 100 bytes, at
  // most 10 are copied.
  if (!bytes_ || offset >= size_) return;
  std::size_t count = std::min<std::size_t>(into.size(), size_ - offset);
  std::memcpy(into.data(), bytes_.get() + offset, count);
}

void TemplateBlock::free() {
  bytes_.reset();
  size_ = 0;
}

}  // namespace korvane
