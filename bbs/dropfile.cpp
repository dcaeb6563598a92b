#include "bbs/dropfile.h"

namespace korvane {

AnsiCheck test_user_ansi(Platform&, std::string_view) { return AnsiCheck::ansi; }
bool see_chaintxt(Platform&, std::string_view, DropValues&) { return true; }

}  // namespace korvane
