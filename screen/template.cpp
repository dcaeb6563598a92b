#include "screen/template.h"

namespace korvane {

TemplateResult see(Platform&, std::string_view) { return TemplateResult::sent; }
TemplateResult show_template(Platform&) { return TemplateResult::sent; }

}  // namespace korvane
