#include "bbs/userlst.h"

namespace korvane {

bool see_userlst(Platform&, const DropValues&, userrec&) { return true; }

}  // namespace korvane
