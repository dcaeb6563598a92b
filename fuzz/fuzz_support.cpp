/*
 * Fills a fake machine, runs the door on it and judges what is left. install_bbs must come before
 * run_door, which reads the files it stored, and check_tidy then inspects the same fake. Failed
 * checks end in fail, which aborts, so the first broken one hides those after it.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "bbs/test_board.h"
#include "door/run.h"

namespace korvane::fuzz {
namespace {

// Bytes as C escapes, so that control bytes show in a report.
std::string escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // Room for the backslash, the x, two hex digits and the closing NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string as_shown(std::string_view value) {
  std::string shown;
  for (unsigned char c : value) shown += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
  return shown;
}

void fail(std::string_view what) {
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

void check_equal(std::string_view got, std::string_view want, std::string_view what) {
  if (got == want) return;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // Up to 40 matching bytes lead into the difference: at 50 gives from 10, so bytes 10 to 109
  // show. Since from never passes the end of either text, substr cannot throw.
  std::size_t from = at > 40 ? at - 40 : 0;
  std::fprintf(stderr, "%.*s: first difference at byte %zu (got %zu bytes, want %zu)\n",
               static_cast<int>(what.size()), what.data(), at, got.size(), want.size());
  std::fprintf(stderr, "  got:  ...%s\n", escaped(got.substr(from, 100)).c_str());
  std::fprintf(stderr, "  want: ...%s\n", escaped(want.substr(from, 100)).c_str());
  fail(what);
}

std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool is_sent_prefix(std::string_view sent, std::string_view file) {
  std::size_t at = 0;
  for (char c : file) {
    // Running out here, between file bytes, means a prefix; it also keeps the reads below in
    // range. For file "a\nb", "a\r\n" passes but "a\r" fails at the LF.
    if (at == sent.size()) return true;
    if (c == '\n') {
      if (sent.substr(at, 2) != "\r\n") return false;
      at += 2;
    } else {
      if (sent[at] != c) return false;
      ++at;
    }
  }
  // With the file used up, leftover sent bytes are ones it does not hold.
  return at == sent.size();
}

void install_bbs(FakePlatform& fake, int usernum, std::string user_list, std::string korv_idx) {
  fake.files[drop_path] = test_board::drop_file(usernum).text();
  fake.files[user_list_path] = std::move(user_list);
  fake.files[template_path] = std::move(korv_idx);
}

void run_door(FakePlatform& fake) {
  // The closing nullptr is not part of the count of 2.
  const char* argv[] = {"korvane", drop_path, nullptr};
  run(fake, 2, argv);
}

void check_tidy(const FakePlatform& fake) {
  check(fake.open_files() == 0, "every file is closed");
  check(!fake.block_held(), "the template block is freed");
  check(fake.calls_of(Call::Kind::end).size() == 1, "the process ends exactly once");
}

}  // namespace korvane::fuzz
