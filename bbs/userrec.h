// The 1024-byte user list record, as the BBS stores it in USER.LST.
//
// Every field is kept as its raw bytes, so the record has no padding and can
// be read straight from the file; multi-byte integers are decoded as
// little-endian by the accessors below. Only the fields the door shows have
// accessors; the rest are carried as bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "text/text.h"

namespace korvane {

template <std::size_t N>
using Bytes = std::array<std::uint8_t, N>;

struct userrec {
  Bytes<31> name;
  Bytes<21> realname;
  Bytes<7> callsign;
  Bytes<13> phone;
  Bytes<13> dataphone;
  Bytes<31> street;
  Bytes<31> city;
  Bytes<3> state;
  Bytes<4> country;
  Bytes<11> zipcode;
  Bytes<9> pw;
  Bytes<9> laston;
  Bytes<9> firston;
  Bytes<61> note;
  Bytes<243> macros;  // 3 x 81
  Bytes<1> sex;
  Bytes<78> res_char;
  Bytes<1> age;
  Bytes<1> inact;
  Bytes<1> comp_type;
  Bytes<1> defprot;
  Bytes<1> defed;
  Bytes<1> screenchars;
  Bytes<1> screenlines;
  Bytes<1> num_extended;
  Bytes<1> optional_val;
  Bytes<1> sl;
  Bytes<1> dsl;
  Bytes<1> exempt;
  Bytes<10> colors;
  Bytes<10> bwcolors;
  Bytes<20> votes;
  Bytes<1> illegal;
  Bytes<1> waiting;
  Bytes<1> ontoday;
  Bytes<1> month;
  Bytes<1> day;
  Bytes<1> year;
  Bytes<1> language;
  Bytes<1> cbv;
  Bytes<49> res_byte;
  Bytes<2> homeuser;
  Bytes<2> homesys;
  Bytes<2> forwardusr;
  Bytes<2> forwardsys;
  Bytes<2> net_num;
  Bytes<2> msgpost;
  Bytes<2> emailsent;
  Bytes<2> feedbacksent;
  Bytes<2> fsenttoday1;
  Bytes<2> posttoday;
  Bytes<2> etoday;
  Bytes<2> ar;
  Bytes<2> dar;
  Bytes<2> restrict;
  Bytes<2> ass_pts;
  Bytes<2> uploaded;
  Bytes<2> downloaded;
  Bytes<2> lastrate;
  Bytes<2> logons;
  Bytes<2> emailnet;
  Bytes<2> postnet;
  Bytes<2> deletedposts;
  Bytes<2> chainsrun;
  Bytes<2> gfilesread;
  Bytes<2> banktime;
  Bytes<2> homenet;
  Bytes<48> res_short;
  Bytes<4> msgread;
  Bytes<4> uk;
  Bytes<4> dk;
  Bytes<4> daten;
  Bytes<4> sysstatus;
  Bytes<4> wwiv_regnum;
  Bytes<4> filepoints;
  Bytes<4> registered;
  Bytes<4> expires;
  Bytes<48> res_long;
  Bytes<4> timeontoday;
  Bytes<4> extratime;
  Bytes<4> timeon;
  Bytes<4> pos_account;
  Bytes<4> neg_account;
  Bytes<4> gold;
  Bytes<32> res_float;
  Bytes<94> res_gp;
  Bytes<2> qwk_max_msgs;
  Bytes<2> qwk_max_msgs_per_sub;
  Bytes<2> qwk_flags;  // bit fields: qwk_dont_scan_mail (bit 0) .. qwk_protocol (bits 12-15)

  // The record's bytes, in file order.
  std::span<std::uint8_t, 1024> bytes() {
    return std::span<std::uint8_t, 1024>(reinterpret_cast<std::uint8_t*>(this), 1024);
  }
};

static_assert(sizeof(userrec) == 1024);
static_assert(offsetof(userrec, phone) == 59);
static_assert(offsetof(userrec, street) == 85);
static_assert(offsetof(userrec, city) == 116);
static_assert(offsetof(userrec, state) == 147);
static_assert(offsetof(userrec, zipcode) == 154);
static_assert(offsetof(userrec, laston) == 174);
static_assert(offsetof(userrec, macros) == 253);
static_assert(offsetof(userrec, sl) == 584);
static_assert(offsetof(userrec, waiting) == 628);
static_assert(offsetof(userrec, ontoday) == 629);
static_assert(offsetof(userrec, homeuser) == 684);
static_assert(offsetof(userrec, emailsent) == 696);
static_assert(offsetof(userrec, feedbacksent) == 698);
static_assert(offsetof(userrec, uploaded) == 714);
static_assert(offsetof(userrec, downloaded) == 716);
static_assert(offsetof(userrec, logons) == 720);
static_assert(offsetof(userrec, emailnet) == 722);
static_assert(offsetof(userrec, msgread) == 784);
static_assert(offsetof(userrec, uk) == 788);
static_assert(offsetof(userrec, dk) == 792);
static_assert(offsetof(userrec, timeontoday) == 868);
static_assert(offsetof(userrec, res_gp) == 924);
static_assert(offsetof(userrec, qwk_max_msgs) == 1018);
static_assert(offsetof(userrec, qwk_flags) == 1022);

// A text field: its bytes up to the first NUL, never past its width.
template <std::size_t N>
std::string_view field_text(const Bytes<N>& field) {
  const char* text = reinterpret_cast<const char*>(field.data());
  return {text, length_to_nul(std::span<const char>(text, N))};
}

inline std::uint16_t le16(const Bytes<2>& field) {
  return static_cast<std::uint16_t>(field[0] | field[1] << 8);
}

inline std::uint32_t le32(const Bytes<4>& field) {
  return static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
         static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24;
}

}  // namespace korvane
