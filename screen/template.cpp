#include "screen/template.h"

#include <cstdint>

#include "ansi/output.h"
#include "screen/row_clip.h"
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

// What a piece of the block becomes on its way to the caller: the bytes as
// they stand, or for a screen of fewer rows only what lands on its rows.
class Sending {
 public:
  Sending(Platform& platform, std::int16_t rows) : platform_(platform), clip_(rows) {
    clipping_ = rows < template_rows;
  }

  bool piece(std::span<const std::uint8_t> bytes) {
    if (!clipping_) return put(platform_, bytes);
    for (std::uint8_t byte : bytes) {
      kept_ += clip_.take(byte, std::span<std::uint8_t>(out_ + kept_, RowClip::most_sent));
      if (kept_ >= copy_piece && !flush()) return false;
    }
    return true;
  }

  bool end() {
    if (!clipping_) return true;
    kept_ += clip_.finish(std::span<std::uint8_t>(out_ + kept_, RowClip::most_sent));
    return flush();
  }

 private:
  bool flush() {
    std::size_t count = kept_;
    kept_ = 0;
    return count == 0 || put(platform_, std::span<const std::uint8_t>(out_, count));
  }

  Platform& platform_;
  RowClip clip_;
  bool clipping_;
  std::uint8_t out_[copy_piece + RowClip::most_sent];  // written before it is read
  std::size_t kept_ = 0;
};

// Sends the first `count` bytes of the block, in order. False when the caller
// is gone: nothing more goes out.
bool send_block(Platform& platform, std::uint16_t count, std::int16_t rows) {
  std::uint8_t piece[copy_piece];
  Sending sending(platform, rows);
  for (std::uint16_t offset = 0; offset < count;) {
    std::uint16_t left = static_cast<std::uint16_t>(count - offset);
    std::uint16_t length = left < copy_piece ? left : copy_piece;
    std::span<std::uint8_t> bytes(piece, length);
    platform.copy_from_block(offset, bytes);
    if (!sending.piece(bytes)) return false;
    offset = static_cast<std::uint16_t>(offset + length);
  }
  return sending.end();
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
TemplateResult copy_in(Platform& platform, std::string_view directory, bool more_places,
                       std::int16_t rows) {
  if (directory.size() + template_name.size() > TemplatePath::capacity)
    return TemplateResult::cannot_open;
  TemplateResult found =
      copy_template(platform, TemplatePath(directory).append(template_name).view(), rows);
  if (found == TemplateResult::cannot_open && more_places)
    platform.tell_sysop(FileTrouble::passed_over, directory, template_name);
  return found;
}

}  // namespace

TemplateResult copy_template(Platform& platform, std::string_view filename, std::int16_t rows) {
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
  bool sent =
      send_block(platform, without_sauce(platform, delivered < count ? delivered : count), rows);

  platform.close(file);
  platform.free_block();
  return sent ? TemplateResult::sent : TemplateResult::caller_gone;
}

TemplateResult show_template(Platform& platform, std::int16_t rows) {
  TemplateResult found = copy_in(platform, "", true, rows);
  if (found != TemplateResult::cannot_open) return found;
  if (std::string_view beside = platform.program_directory(); !beside.empty())
    found = copy_in(platform, beside, true, rows);
  if (found != TemplateResult::cannot_open) return found;
  // The last place: when it fails as well, the run reports the template missing.
  std::string_view installed = platform.data_directory();
  return installed.empty() ? found : copy_in(platform, installed, false, rows);
}

}  // namespace korvane
