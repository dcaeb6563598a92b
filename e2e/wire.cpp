/*
 * Builds the exact bytes expected on the caller's line: the prompt, the spinner, cursor moves and
 * two whole screens. A screen is the erase sequence, the template from KORV.IDX with its line
 * feeds expanded, then values placed by cursor moves in a fixed order. The clock varies between
 * runs, so the expected screens hold clock_mask there, and captured output has to go through
 * mask_clock before it is compared with them.
 */
#include "e2e/wire.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace korvane::e2e {

namespace {

const std::string left_one = "\x1B[1D";
// Its 12 characters are what the literal 12 in prompt and back_to_prompt steps back over; change
// the length and both must follow.
const std::string prompt_text = "Slap Any Key";
const std::string bright_blue_on_black = "\x1B[1;34;40m";
const std::string bright_white_on_black = "\x1B[1;37;40m";
const std::string bright_yellow_on_blue = "\x1B[1;33;44m";
const std::string bright_yellow_on_cyan = "\x1B[1;33;46m";

// Each character: the four frames of the bar in its cell, then the character.
std::string make_spinner_pass() {
  // The colour is set once. Each frame steps back over itself, and the final character does not,
  // so a pass ends 12 columns right of where it began.
  std::string pass = bright_blue_on_black;
  for (char c : prompt_text)
    pass += "/" + left_one + "-" + left_one + "\\" + left_one + "|" + left_one + c;
  return pass;
}

bool looks_like_clock(std::string_view text) {
  // "hh:mm.ss am" or "hh:mm.ss pm"
  if (text.size() != 11) return false;
  // The length test above keeps these indexes in range. Only digits are required, not sensible
  // times, so "99:99.99 pm" passes.
  for (int digit : {0, 1, 3, 4, 6, 7})
    if (!std::isdigit(static_cast<unsigned char>(text[digit]))) return false;
  return text[2] == ':' && text[5] == '.' && text[8] == ' ' && (text[9] == 'a' || text[9] == 'p') &&
         text[10] == 'm';
}

const std::string clock_position = "\x1B[2;65H";

}  // namespace

const std::string prompt = bright_white_on_black + prompt_text + "\x1B[12D";
const std::string spinner_pass = make_spinner_pass();
const std::string back_to_prompt = "\x1B[12D";
const std::string clock_mask = "hh:mm.ss xm";

// The sequence puts the row first, so at(65, 2) gives the same bytes as clock_position, row 2 and
// column 65.
std::string at(int x, int y) { return "\x1B[" + std::to_string(y) + ";" + std::to_string(x) + "H"; }

std::string as_sent(std::string_view template_bytes) {
  std::string out;
  for (char byte : template_bytes) {
    if (byte == '\n') out += '\r';
    out += byte;
  }
  return out;
}

// Only the first move to the clock's place is examined. Output cut off inside the clock gives
// fewer than 11 characters and so an empty result.
std::string clock_in(const std::string& output) {
  std::size_t start = output.find(clock_position);
  if (start == std::string::npos) return "";
  std::string text = output.substr(start + clock_position.size(), clock_mask.size());
  return looks_like_clock(text) ? text : "";
}

std::string mask_clock(std::string output) {
  std::size_t start = output.find(clock_position);
  // The mask is as long as the clock, so later byte offsets stay the same.
  if (start != std::string::npos && !clock_in(output).empty())
    output.replace(start + clock_position.size(), clock_mask.size(), clock_mask);
  return output;
}

std::string printable(std::string_view bytes) {
  std::ostringstream text;
  for (char c : bytes) {
    // Unsigned, so that bytes from 0x80 up compare as large values and print as \xC4, not as
    // negative numbers.
    auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1B)
      text << "ESC";
    else if (byte == '\r')
      text << "\\r";
    else if (byte == '\n')
      text << "\\n";
    else if (byte == '\\')
      text << "\\\\";
    else if (byte < 0x20 || byte >= 0x7F)
      text << "\\x" << std::hex << std::uppercase << int{byte} << std::dec;
    else
      text << c;
  }
  return text.str();
}

std::string first_difference(const std::string& found, const std::string& expected) {
  std::size_t at = 0;
  while (at < found.size() && at < expected.size() && found[at] == expected[at]) ++at;
  if (at == found.size() && at == expected.size()) return "the same";
  // Up to 40 bytes of context: a difference at byte 100 starts it at 60, one at byte 10 starts it
  // at 0, where subtracting would wrap.
  std::size_t from = at < 40 ? 0 : at - 40;
  std::ostringstream text;
  text << "first difference at byte " << at << " of " << expected.size() << " expected and "
       << found.size() << " found:\n  after    \"" << printable(found.substr(from, at - from))
       << "\"\n  expected \"" << printable(expected.substr(at, 60)) << "\"\n  found    \""
       << printable(found.substr(at, 60)) << "\"";
  return text.str();
}

std::filesystem::path sample_bbs() { return KORVANE_SAMPLE_BBS; }

Launch sample_caller(LineKind line) {
  Launch launch;
  launch.args = {"chain.txt"};
  launch.cwd = sample_bbs();
  launch.line = line;
  return launch;
}

std::string sample_screen() {
  return lines_expected::erase_screen + as_sent(read_file(sample_bbs() / "KORV.IDX")) +
         // The board's name and the clock on the title bar.
         at(24, 2) + bright_yellow_on_blue + "Midnight Harbor BBS" + at(65, 2) + clock_mask +
         // The account: handle and number, then three columns of counts.
         at(18, 6) + bright_yellow_on_cyan + at(18, 6) + "NIGHTHAWK #1" +  //
         at(18, 8) + "200" + at(18, 9) + "3" + at(18, 10) + "0.52" +       //
         at(41, 8) + "1287" + at(41, 9) + "2" + at(41, 10) + "12/20/25" +  //
         at(70, 8) + "517" + at(70, 9) + "156" + at(70, 10) + "342" +
         // Where to find the caller.
         at(18, 13) + "1409 Lavaca Street, Apt 3" + at(18, 14) + "Austin, TX 78701-2204" +
         at(18, 15) + "512-555-0142" + at(18, 16) + "512-555-0199" +
         // This call, and the key wait's place.
         at(18, 20) + "38400" + at(49, 20) + "Is Not Watching Over You" + at(34, 22);
}

std::string mystic_door32_sys(const std::string& comm_type, const std::string& handle) {
  std::string file = read_file(sample_bbs() / "mystic" / "DOOR32.SYS");
  // Each search lands on a line feed, and adding 1 gives the next line's start. With "0\r\nX\r\n",
  // second is 3 and third is 6. The file needs two line feeds for this to hold.
  const std::size_t second = file.find('\n') + 1;
  const std::size_t third = file.find('\n', second) + 1;
  return comm_type + "\r\n" + handle + "\r\n" + file.substr(third);
}

std::string mystic_door_sys() { return read_file(sample_bbs() / "mystic" / "DOOR.SYS"); }

std::string mystic_screen() {
  // A value this caller lacks gets no cursor move either, so the bytes pass straight to the next
  // value.
  return lines_expected::erase_screen + as_sent(read_file(sample_bbs() / "KORV.IDX")) + at(24, 2) +
         bright_yellow_on_blue + std::string(mystic_board_name) + at(65, 2) + clock_mask +
         // No mail waiting, calls today, mail sent or street.
         at(18, 6) + bright_yellow_on_cyan + at(18, 6) + "Driftwood #2" +  //
         at(18, 8) + "20" + at(18, 10) + "0.40" +                          //
         at(41, 8) + "48" + at(41, 10) + "12/19/25" +                      //
         at(70, 9) + "12" + at(70, 10) + "97" +                            //
         at(18, 14) + "Port Alder, BC" + at(18, 15) + "250-555-0117" + at(18, 16) +
         "250-555-0118" +  //
         at(18, 20) + "38400" + at(49, 20) + "Is Not Watching Over You" + at(34, 22);
}

}  // namespace korvane::e2e
