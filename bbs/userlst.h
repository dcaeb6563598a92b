// The caller's record from the user list USER.LST.
#pragma once

#include "bbs/dropfile.h"
#include "bbs/userrec.h"
#include "platform/platform.h"

namespace korvane {

// The user list's file name, after the data directory.
inline constexpr std::string_view user_list_name = "USER.LST";

// Reads record `values.usernum` of `values.data_directory` + "USER.LST" into
// `thisuser`. Bytes the file does not hold stay as they were (zero). False
// when the user list cannot be opened.
bool read_user_record(Platform& platform, const DropValues& values, userrec& thisuser);

}  // namespace korvane
