#include "screen/template.h"

#include <cstdint>

#include "ansi/output.h"
#include "screen/sauce.h"
#include "text/text.h"

namespace korvane {
namespace {

// The block holds the file and a reserve of 1,024 bytes, in a 16-bit size:
// the largest template it can describe is 65,535 - 1,024 bytes.
constexpr std::uint16_t block_reserve = 1024;
constexpr std::uint32_t largest_template = 0xFFFF - block_reserve;

// The block is handed to the output channel in pieces of this size.
constexpr std::uint16_t copy_piece = 512;

// Sends the first `count` bytes of the block, in order. False when the caller
// is gone: nothing more goes out.
bool send_block(Platform& platform, std::uint16_t count) {
  std::uint8_t piece[copy_piece];
  for (std::uint16_t offset = 0; offset < count;) {
    std::uint16_t left = static_cast<std::uint16_t>(count - offset);
    std::uint16_t length = left < copy_piece ? left : copy_piece;
    std::span<std::uint8_t> bytes(piece, length);
    platform.copy_from_block(offset, bytes);
    if (!put(platform, bytes)) return false;
    offset = static_cast<std::uint16_t>(offset + length);
  }
  return true;
}

// How many of the block's first `count` bytes the caller is sent: those before
// the 0x1A of a SAUCE record that ends them, or all of them.
std::uint16_t without_sauce(Platform& platform, std::uint16_t count) {
  if (count <= sauce::record_size) return count;
  std::uint8_t record[sauce::record_size];
  platform.copy_from_block(static_cast<std::uint16_t>(count - sauce::record_size), record);
  std::size_t size = sauce::trailer_size(record);
  if (size == 0 || size >= count) return count;
  std::uint16_t mark = static_cast<std::uint16_t>(count - size - 1);
  std::uint8_t before[1 + sauce::comment_id.size()];
  platform.copy_from_block(mark, before);
  return sauce::mark_fits(before, size) ? mark : count;
}

using TemplatePath = Text<1024>;

// The template in `directory` ("" the current one). Where the lookup goes on
// past this place, a template there that cannot be opened is named to the
// sysop first (the host says nothing of one that is not there).
TemplateResult copy_in(Platform& platform, std::string_view directory, bool more_places) {
  if (directory.size() + template_name.size() > TemplatePath::capacity)
    return TemplateResult::cannot_open;
  TemplateResult found =
      copy_template(platform, TemplatePath(directory).append(template_name).view());
  if (found == TemplateResult::cannot_open && more_places)
    platform.tell_sysop(FileTrouble::passed_over, directory, template_name);
  return found;
}

}  // namespace

TemplateResult copy_template(Platform& platform, std::string_view filename) {
  FileHandle file = platform.open_read(filename);
  if (file == no_file) return TemplateResult::cannot_open;

  // A size that cannot be asked for counts as an empty file.
  FileSize size = platform.file_size(filename);
  std::uint32_t real_size = size.known ? size.bytes : 0;
  std::uint16_t count = static_cast<std::uint16_t>(real_size);

  // A template too large for the 16-bit size would wrap it and be cut short;
  // it is refused as the allocation failure it would be.
  if (real_size > largest_template ||
      !platform.allocate_block(static_cast<std::uint16_t>(count + block_reserve))) {
    platform.close(file);
    return TemplateResult::cannot_allocate;
  }

  // Only bytes the read delivered are sent.
  std::uint16_t delivered = platform.read_into_block(file, count);
  bool sent = send_block(platform, without_sauce(platform, delivered < count ? delivered : count));

  platform.close(file);
  platform.free_block();
  return sent ? TemplateResult::sent : TemplateResult::caller_gone;
}

TemplateResult show_template(Platform& platform) {
  TemplateResult found = copy_in(platform, "", true);
  if (found != TemplateResult::cannot_open) return found;
  if (std::string_view beside = platform.program_directory(); !beside.empty())
    found = copy_in(platform, beside, true);
  if (found != TemplateResult::cannot_open) return found;
  // The last place: when it fails as well, the run reports the template missing.
  std::string_view installed = platform.data_directory();
  return installed.empty() ? found : copy_in(platform, installed, false);
}

}  // namespace korvane
