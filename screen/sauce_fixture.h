// For the tests only: SAUCE records and comment blocks as ANSI editors append
// them to a screen, built by the layout in sauce.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/sauce.h"

namespace korvane::sauce {

struct Fields {
  std::string_view title = "";
  std::string_view author = "";
  std::uint16_t width = 80;
  std::uint16_t height = 25;
  std::uint8_t flags = 0;
  std::string_view font = "IBM VGA";
  std::vector<std::string_view> comments = {};
};

inline void put_text(std::string& record, std::size_t at, std::size_t size, std::string_view text) {
  record.replace(at, text.size() < size ? text.size() : size, text.substr(0, size));
}

inline void put_16(std::string& record, std::size_t at, std::uint16_t value) {
  record[at] = static_cast<char>(value & 0xFF);
  record[at + 1] = static_cast<char>(value >> 8);
}

// The 128-byte record alone; a comment count of its own for malformed ones.
inline std::string record(const Fields& fields, int comment_count = -1) {
  std::string r = std::string(signature) + std::string(record_size - signature.size(), '\0');
  put_text(r, title_at, title_size, fields.title);
  put_text(r, author_at, author_size, fields.author);
  r[data_type_at] = 1;  // character data
  r[file_type_at] = 1;  // ANSI
  put_16(r, width_at, fields.width);
  put_16(r, height_at, fields.height);
  r[comments_at] = static_cast<char>(comment_count >= 0 ? comment_count : fields.comments.size());
  r[flags_at] = static_cast<char>(fields.flags);
  put_text(r, font_at, font_size, fields.font);
  return r;
}

// What an editor appends to the art: the 0x1A, the comment block when there
// are comments, and the record.
inline std::string trailer(const Fields& fields) {
  std::string t(1, static_cast<char>(end_of_file));
  if (!fields.comments.empty()) {
    t += comment_id;
    for (std::string_view line : fields.comments) {
      std::string padded(line.substr(0, comment_line));
      t += padded + std::string(comment_line - padded.size(), ' ');
    }
  }
  return t + record(fields);
}

}  // namespace korvane::sauce
