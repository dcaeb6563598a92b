// Any bytes on the line while --charset auto looks at the caller's terminal.
//
// The first input byte spaces the rest out in time (that many milliseconds
// between them); the rest are what the line carries: reports, keys, halves
// of either. Whatever comes, the look ends within its half second, the
// caller's screen gets the look and its erase and then the question as ever,
// and UTF-8 is chosen only for a report of column 2 that the line carried.
#include <string>
#include <string_view>

#include "door/run.h"
#include "fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

// Whether the bytes hold a cursor report of column 2: ESC [ digits ; 2 R,
// the 2 with leading zeros or not.
bool holds_utf8_report(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1B["); at != std::string_view::npos;
       at = bytes.find("\x1B[", at + 1)) {
    std::size_t i = at + 2, digits = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i, ++digits;
    if (digits == 0 || i >= bytes.size() || bytes[i] != ';') continue;
    ++i;
    while (i < bytes.size() && bytes[i] == '0') ++i;
    if (bytes.substr(i, 2) == "2R") return true;
  }
  return false;
}

// What the door waited before it wrote the banner, in milliseconds.
std::uint64_t waited_before_banner(const FakePlatform& fake) {
  std::uint64_t waited = 0;
  for (const Call& call : fake.calls) {
    if (call.kind == Call::Kind::write && call.text.find("Kor") != std::string::npos) break;
    if (call.kind == Call::Kind::delay_ms) waited += static_cast<std::uint64_t>(call.value);
  }
  return waited;
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  if (size == 0) return 0;
  const std::uint64_t spacing_ms = data[0];
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

  FakePlatform fake;
  install_bbs(fake, 1, std::string(2048, 'u'), "TEMPLATE\n");
  for (std::size_t i = 0; i < line.size(); ++i) fake.queue_keys(line.substr(i, 1), i * spacing_ms);
  const char* argv[] = {"korvane", "--charset", "auto", drop_path, nullptr};
  run(fake, 4, argv);

  check_tidy(fake);
  check(fake.status == 0, "declining, hanging up and completing all end with status 0");
  const std::string& look = lines_expected::terminal_look;
  check(fake.output.starts_with(look), "the look comes first");
  if (fake.output.size() > look.size())
    check(fake.output.starts_with(look + lines_expected::look_tidied + asked),
          "the look is erased, then the question comes as ever");
  check(waited_before_banner(fake) <= 500, "the look waits half a second at most");
  if (fake.line_charset == LineCharset::utf8)
    check(holds_utf8_report(line), "UTF-8 only for a report of column 2");
  return 0;
}
