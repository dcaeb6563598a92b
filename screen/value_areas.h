// Where the statistics screen writes each value: its first cell, how many
// cells the longest value fills, and the background the value is written on.
// The screen draws from this table, and the template checker and the default
// template's generator read it to know which cells a template must leave
// blank. Keep each entry on one line: the generator reads them as text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bbs/userrec.h"

namespace korvane {

// The backgrounds values are written on, as ANSI numbers them (40 + n).
enum AreaBackground : std::uint8_t { area_black = 0, area_blue = 4, area_cyan = 6 };

struct ValueArea {
  std::string_view value;  // what a sysop calls it
  std::int16_t x;          // column of the first cell, from 1
  std::int16_t y;          // row, from 1
  std::int16_t cells;
  AreaBackground background;
};

// The values in the order the screen writes them.
enum class Value : std::uint8_t {
  board_name,
  clock,
  handle,
  security_level,
  mail_waiting,
  ratio,
  logons,
  calls_today,
  last_on,
  mail_sent,
  uploads,
  downloads,
  street,
  city,
  voice_phone,
  data_phone,
  speed,
  sysop,
  key_prompt,
};

// clang-format off
inline constexpr std::array<ValueArea, 19> value_areas = {{
    {"board name", 24, 2, 41, area_blue},             // up to the clock, which covers the rest
    {"clock", 65, 2, 11, area_blue},                  // "hh:mm.ss am"
    {"handle and user number", 18, 6, 38, area_cyan}, // handle, " #", up to "-32768"
    {"security level", 18, 8, 6, area_cyan},
    {"mail waiting", 18, 9, 6, area_cyan},
    {"ratio", 18, 10, 6, area_cyan},                  // "0.00" to "100.00"
    {"logons", 41, 8, 6, area_cyan},                  // 16-bit counts show as -32768 to 32767
    {"calls today", 41, 9, 6, area_cyan},
    {"last on", 41, 10, 8, area_cyan},
    {"mail sent", 70, 8, 6, area_cyan},
    {"uploads", 70, 9, 6, area_cyan},
    {"downloads", 70, 10, 6, area_cyan},
    {"street", 18, 13, 30, area_cyan},
    {"city, state and postal code", 18, 14, 45, area_cyan},  // city, ", ", state, " ", zip
    {"voice phone", 18, 15, 12, area_cyan},
    {"data phone", 18, 16, 12, area_cyan},
    {"speed", 18, 20, 21, area_cyan},
    {"sysop indicator", 49, 20, 24, area_cyan},       // "Is Not Watching Over You"
    {"key prompt", 34, 22, 12, area_black},           // "Slap Any Key"
}};
// clang-format on

constexpr const ValueArea& area(Value value) {
  return value_areas[static_cast<std::size_t>(value)];
}

// The text fields' areas hold their longest text: the field less its NUL.
constexpr std::int16_t text_cells(std::size_t field_size) {
  return static_cast<std::int16_t>(field_size - 1);
}
static_assert(value_areas.size() == static_cast<std::size_t>(Value::key_prompt) + 1);
static_assert(area(Value::handle).cells == text_cells(sizeof(userrec::name)) + 2 + 6);
static_assert(area(Value::last_on).cells == text_cells(sizeof(userrec::laston)));
static_assert(area(Value::street).cells == text_cells(sizeof(userrec::street)));
static_assert(area(Value::city).cells == text_cells(sizeof(userrec::city)) + 2 +
                                             text_cells(sizeof(userrec::state)) + 1 +
                                             text_cells(sizeof(userrec::zipcode)));
static_assert(area(Value::voice_phone).cells == text_cells(sizeof(userrec::phone)));
static_assert(area(Value::data_phone).cells == text_cells(sizeof(userrec::dataphone)));
static_assert(area(Value::clock).x - area(Value::board_name).x == area(Value::board_name).cells);

}  // namespace korvane
