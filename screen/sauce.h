// The SAUCE record that ANSI editors append to a screen: the end-of-file mark
// 0x1A, an optional comment block ("COMNT" and 64 bytes a line), then a
// 128-byte record that begins "SAUCE00". The template copy leaves it out and
// the template checker reads it, both by this layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane::sauce {

inline constexpr std::size_t record_size = 128;
inline constexpr std::size_t comment_line = 64;
inline constexpr std::string_view signature = "SAUCE00";
inline constexpr std::string_view comment_id = "COMNT";
inline constexpr std::uint8_t end_of_file = 0x1A;

// Where the fields the checker reads stand in the record.
inline constexpr std::size_t title_at = 7, title_size = 35;
inline constexpr std::size_t author_at = 42, author_size = 20;
inline constexpr std::size_t data_type_at = 94, file_type_at = 95;
inline constexpr std::size_t width_at = 96, height_at = 98;  // TInfo1, TInfo2: 16-bit, low first
inline constexpr std::size_t comments_at = 104, flags_at = 105;
inline constexpr std::size_t font_at = 106, font_size = 22;
// The flag that asks for iCE colours: the blink bit is a bright background.
inline constexpr std::uint8_t ice_colours = 0x01;

constexpr bool starts_with(std::span<const std::uint8_t> bytes, std::string_view text) {
  if (bytes.size() < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (bytes[i] != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}

// The bytes the comment block and the record take together, when `record`
// (a file's last 128 bytes) is a SAUCE record; 0 when it is not one.
constexpr std::size_t trailer_size(std::span<const std::uint8_t, record_size> record) {
  if (!starts_with(record, signature)) return 0;
  std::size_t lines = record[comments_at];
  return record_size + (lines == 0 ? 0 : comment_id.size() + comment_line * lines);
}

// Whether the bytes just before a trailer of `size` bytes, from the 0x1A on,
// are what a well-formed record has there: the mark, then "COMNT" when the
// record counts comment lines.
constexpr bool mark_fits(std::span<const std::uint8_t> from_mark, std::size_t size) {
  if (from_mark.empty() || from_mark[0] != end_of_file) return false;
  return size == record_size || starts_with(from_mark.subspan(1), comment_id);
}

// The length of what the file holds before its SAUCE record's 0x1A, or the
// whole length when it does not end in a well-formed record.
constexpr std::size_t art_length(std::span<const std::uint8_t> file) {
  if (file.size() <= record_size) return file.size();
  std::size_t size = trailer_size(file.last<record_size>());
  if (size == 0 || size >= file.size()) return file.size();
  std::size_t mark = file.size() - size - 1;
  return mark_fits(file.subspan(mark), size) ? mark : file.size();
}

}  // namespace korvane::sauce
