// korvane-template convert: a UTF-8 template as the CP437 file the door sends.
// Standard C++ only, so that it builds for every system korvane-template does.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <system_error>

#include "screen/sauce.h"
#include "tools/template_check.h"

namespace korvane::templates {
namespace {

namespace fs = std::filesystem;

// A UTF-8 template is larger than its CP437 form: a box-drawing character
// takes three bytes for one.
constexpr std::uintmax_t largest_utf8 = 4 * largest_template;

}  // namespace

int run_convert(const std::string& in, const std::string& out_path, std::ostream& out,
                std::ostream& err) {
  auto fail = [&](const std::string& what, const std::string& why) {
    err << "korvane-template: " << what << ": " << why << '\n';
    return 2;
  };
  std::error_code error;
  if (!fs::is_regular_file(in, error))
    return fail("cannot read " + in, error ? error.message() : "it is not a regular file");
  if (fs::file_size(in, error) > largest_utf8)
    return fail("cannot read " + in, "far more than a template can be");
  if (fs::equivalent(in, out_path, error))
    return fail("cannot convert " + in, out_path + " is that same file: it would be overwritten");
  fs::path folder = fs::absolute(out_path, error).parent_path();
  if (!fs::is_directory(folder, error))
    return fail("cannot write " + out_path, "the folder " + folder.string() + " does not exist");

  std::ifstream input(in, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(input)),
                                  std::istreambuf_iterator<char>());
  if (input.bad()) return fail("cannot read " + in, "the read failed");
  // A SAUCE record after the art is kept as it is: only the art is text.
  std::span<const std::uint8_t> whole(bytes);
  std::size_t art = sauce::art_length(whole);
  Conversion converted = utf8_to_cp437(whole.first(art));
  if (!converted.failure.empty()) return fail("cannot convert " + in, converted.failure);
  converted.bytes.insert(converted.bytes.end(), whole.begin() + static_cast<std::ptrdiff_t>(art),
                         whole.end());

  std::ofstream output(out_path, std::ios::binary | std::ios::trunc);
  output.write(reinterpret_cast<const char*>(converted.bytes.data()),
               static_cast<std::streamsize>(converted.bytes.size()));
  output.close();
  if (!output) return fail("cannot write " + out_path, "the write failed");
  out << "wrote " << out_path << '\n';
  return 0;
}

}  // namespace korvane::templates
