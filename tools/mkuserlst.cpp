// mkuserlst: writes a BBS user list (USER.LST) from a readable description.
//
//   mkuserlst users.txt user.lst
//
// The description holds one block per caller: a line "record = n" (the
// caller's user number, which is the record's place in the file) followed by
// "field = value" lines that name fields of the record as bbs/userrec.h does.
// Blank lines and lines starting with "#" are ignored. Fields not named stay
// zero, and so do the records no block names, record 0 among them. Texts must
// leave room for their terminating NUL; numbers are decimal and must fit
// their field; floats are written as 32-bit IEEE 754. Everything is stored
// little-endian, whatever the machine.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/userrec.h"

namespace {

using korvane::userrec;

enum class Kind { text, character, u8, u16, u32, f32 };

struct Field {
  std::string_view name;
  Kind kind;
  std::span<std::uint8_t> (*bytes)(userrec&);
};

// The bytes of one field of a record.
template <auto member>
std::span<std::uint8_t> field_bytes(userrec& record) {
  return std::span<std::uint8_t>(record.*member);
}

// The fields a description may set: those the door shows and the ones that
// make a record look like a real caller's.
const Field fields[] = {
    {"name", Kind::text, field_bytes<&userrec::name>},
    {"realname", Kind::text, field_bytes<&userrec::realname>},
    {"callsign", Kind::text, field_bytes<&userrec::callsign>},
    {"phone", Kind::text, field_bytes<&userrec::phone>},
    {"dataphone", Kind::text, field_bytes<&userrec::dataphone>},
    {"street", Kind::text, field_bytes<&userrec::street>},
    {"city", Kind::text, field_bytes<&userrec::city>},
    {"state", Kind::text, field_bytes<&userrec::state>},
    {"country", Kind::text, field_bytes<&userrec::country>},
    {"zipcode", Kind::text, field_bytes<&userrec::zipcode>},
    {"firston", Kind::text, field_bytes<&userrec::firston>},
    {"laston", Kind::text, field_bytes<&userrec::laston>},
    {"note", Kind::text, field_bytes<&userrec::note>},
    {"sex", Kind::character, field_bytes<&userrec::sex>},
    {"age", Kind::u8, field_bytes<&userrec::age>},
    {"screenchars", Kind::u8, field_bytes<&userrec::screenchars>},
    {"screenlines", Kind::u8, field_bytes<&userrec::screenlines>},
    {"sl", Kind::u8, field_bytes<&userrec::sl>},
    {"dsl", Kind::u8, field_bytes<&userrec::dsl>},
    {"exempt", Kind::u8, field_bytes<&userrec::exempt>},
    {"waiting", Kind::u8, field_bytes<&userrec::waiting>},
    {"ontoday", Kind::u8, field_bytes<&userrec::ontoday>},
    {"msgpost", Kind::u16, field_bytes<&userrec::msgpost>},
    {"emailsent", Kind::u16, field_bytes<&userrec::emailsent>},
    {"feedbacksent", Kind::u16, field_bytes<&userrec::feedbacksent>},
    {"uploaded", Kind::u16, field_bytes<&userrec::uploaded>},
    {"downloaded", Kind::u16, field_bytes<&userrec::downloaded>},
    {"logons", Kind::u16, field_bytes<&userrec::logons>},
    {"emailnet", Kind::u16, field_bytes<&userrec::emailnet>},
    {"postnet", Kind::u16, field_bytes<&userrec::postnet>},
    {"chainsrun", Kind::u16, field_bytes<&userrec::chainsrun>},
    {"msgread", Kind::u32, field_bytes<&userrec::msgread>},
    {"uk", Kind::u32, field_bytes<&userrec::uk>},
    {"dk", Kind::u32, field_bytes<&userrec::dk>},
    {"gold", Kind::f32, field_bytes<&userrec::gold>},
    {"timeon", Kind::f32, field_bytes<&userrec::timeon>},
};

const Field* find_field(std::string_view name) {
  for (const Field& field : fields)
    if (field.name == name) return &field;
  return nullptr;
}

std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void store_le(std::span<std::uint8_t> bytes, std::uint64_t value) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

// Stores `value` into the field; returns what is wrong with it, or nothing.
std::optional<std::string> store(const Field& field, userrec& record, std::string_view value) {
  std::span<std::uint8_t> bytes = field.bytes(record);
  switch (field.kind) {
    case Kind::text:
      if (value.size() >= bytes.size())
        return "text longer than " + std::to_string(bytes.size() - 1) + " characters";
      std::memcpy(bytes.data(), value.data(), value.size());
      return std::nullopt;
    case Kind::character:
      if (value.size() != 1) return "one character expected";
      bytes[0] = static_cast<std::uint8_t>(value[0]);
      return std::nullopt;
    case Kind::f32: {
      float number = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (error != std::errc() || end != value.data() + value.size()) return "number expected";
      std::uint32_t bits = 0;
      std::memcpy(&bits, &number, sizeof bits);
      store_le(bytes, bits);
      return std::nullopt;
    }
    case Kind::u8:
    case Kind::u16:
    case Kind::u32: {
      std::optional<std::uint64_t> number = parse_unsigned(value);
      std::uint64_t largest = (std::uint64_t{1} << (8 * bytes.size())) - 1;
      if (!number) return "unsigned decimal number expected";
      if (*number > largest) return "number larger than " + std::to_string(largest);
      store_le(bytes, *number);
      return std::nullopt;
    }
  }
  return "unknown field kind";
}

struct Description {
  std::map<std::uint64_t, userrec> records;
};

bool read_description(const char* path, Description& description) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "mkuserlst: cannot read " << path << "\n";
    return false;
  }
  userrec* current = nullptr;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    auto fail = [&](const std::string& why) {
      std::cerr << path << ":" << number << ": " << why << "\n";
      return false;
    };
    std::string_view text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return fail("\"field = value\" expected");
    std::string_view key = trim(text.substr(0, equals));
    std::string_view value = trim(text.substr(equals + 1));
    if (key == "record") {
      std::optional<std::uint64_t> index = parse_unsigned(value);
      if (!index || *index == 0 || *index > 32767)
        return fail("record number from 1 to 32767 expected");
      auto [place, added] = description.records.try_emplace(*index, userrec{});
      if (!added) return fail("record " + std::string(value) + " described twice");
      current = &place->second;
      continue;
    }
    if (current == nullptr) return fail("a \"record = n\" line must come first");
    const Field* field = find_field(key);
    if (field == nullptr) return fail("unknown field \"" + std::string(key) + "\"");
    if (auto problem = store(*field, *current, value))
      return fail(std::string(key) + ": " + *problem);
  }
  return true;
}

bool write_user_list(const char* path, const Description& description) {
  std::uint64_t count = description.records.empty() ? 1 : description.records.rbegin()->first + 1;
  std::vector<userrec> records(count, userrec{});
  for (const auto& [index, record] : description.records) records[index] = record;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(records.data()),
            static_cast<std::streamsize>(records.size() * sizeof(userrec)));
  out.close();
  if (!out) {
    std::cerr << "mkuserlst: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkuserlst users.txt user.lst\n";
    return 2;
  }
  Description description;
  if (!read_description(argv[1], description)) return 1;
  return write_user_list(argv[2], description) ? 0 : 1;
}
