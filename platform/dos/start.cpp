// The DOS program's start: the segments set up, the BSS cleared, the global
// constructors run, the command line and the program's path read from the
// PSP and the environment, then the program's entry point (dos_main). Also
// the few memory routines the compiler may call, since no C library is
// linked.
#include <cstddef>
#include <cstdint>

#include "platform/dos/host.h"

extern "C" {
using constructor = void (*)();
extern constructor __init_array_start[];
extern constructor __init_array_end[];
void dos_start(std::uint16_t psp_segment);

// DOS enters with DS = ES = PSP and CS = SS = the load segment (the header
// gives SS:SP). Code, data and stack share that one segment.
asm(R"(
  .section .text.start, "ax"
  .globl _start
_start:
  mov %ds, %dx
  mov %cs, %ax
  mov %ax, %ds
  mov %ax, %es
  cli
  mov %ax, %ss
  mov $0xFFFC, %esp
  sti
  cld
  mov $__bss_start, %edi
  mov $__bss_end, %ecx
  sub %edi, %ecx
  xor %eax, %eax
  rep stosb
  movzwl %dx, %edx
  pushl %edx
  calll dos_start
  movw $0x4C00, %ax
  int $0x21
  .text
)");

void* memcpy(void* destination, const void* source, std::size_t count) {
  auto* to = static_cast<std::uint8_t*>(destination);
  auto* from = static_cast<const std::uint8_t*>(source);
  for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
  auto* to = static_cast<std::uint8_t*>(destination);
  auto* from = static_cast<const std::uint8_t*>(source);
  if (to < from) {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  } else {
    for (std::size_t i = count; i > 0; --i) to[i - 1] = from[i - 1];
  }
  return destination;
}

void* memset(void* destination, int value, std::size_t count) {
  auto* to = static_cast<std::uint8_t*>(destination);
  for (std::size_t i = 0; i < count; ++i) to[i] = static_cast<std::uint8_t>(value);
  return destination;
}

int memcmp(const void* left, const void* right, std::size_t count) {
  auto* a = static_cast<const std::uint8_t*>(left);
  auto* b = static_cast<const std::uint8_t*>(right);
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// 64-bit unsigned division by shifts and subtractions, for the compiler's
// calls: a 386 divides only 64 bits by 32.
std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor,
                           std::uint64_t* remainder) {
  std::uint64_t quotient = 0, rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

// A pure virtual call cannot happen in a finished program; end it plainly.
void __cxa_pure_virtual() {
  asm volatile("movw $0x4CFF, %%ax\n\tint $0x21" : : : "eax");
  __builtin_unreachable();
}
}

// The Platform's virtual destructor names the deleting form; nothing is ever
// allocated with new, so these are never called.
void operator delete(void*) noexcept {}
void operator delete(void*, std::size_t) noexcept {}

namespace {

constexpr std::uint16_t psp_environment = 0x2C;
constexpr std::uint16_t psp_tail_length = 0x80;
constexpr std::uint16_t psp_tail = 0x81;
constexpr int max_arguments = 32;

char command_tail[128];
char program_path[128];
const char* arguments[max_arguments + 1];

std::uint8_t peek(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("mov %1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

// The environment block ends with an empty string; after it come a word
// count (1) and the program's full path.
std::string_view read_program_path(std::uint16_t psp) {
  std::uint16_t environment = static_cast<std::uint16_t>(peek(psp, psp_environment) |
                                                         (peek(psp, psp_environment + 1) << 8));
  if (environment == 0) return {};
  std::uint16_t at = 0;
  while (at < 0x7FF0 && !(peek(environment, at) == 0 && peek(environment, at + 1) == 0)) ++at;
  if (at >= 0x7FF0) return {};
  at += 2;
  if (peek(environment, at) == 0 && peek(environment, at + 1) == 0) return {};  // no path follows
  at += 2;
  std::size_t length = 0;
  while (length + 1 < sizeof program_path) {
    char c = static_cast<char>(peek(environment, static_cast<std::uint16_t>(at + length)));
    if (c == '\0') break;
    program_path[length++] = c;
  }
  program_path[length] = '\0';
  return {program_path, length};
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits the command tail at blanks into NUL-ended arguments after argv[0].
// Blanks between double quotes stay in their argument and the quotes are
// dropped, as DOS C runtimes do, so that a board's name of several words is
// one argument.
int read_arguments(std::uint16_t psp) {
  std::uint8_t length = peek(psp, psp_tail_length);
  if (length > 126) length = 126;
  for (std::uint8_t i = 0; i < length; ++i)
    command_tail[i] = static_cast<char>(peek(psp, psp_tail + i));
  command_tail[length] = '\0';
  int count = 1;
  char* c = command_tail;
  while (count < max_arguments) {
    while (*c != '\0' && (is_blank(*c) || *c == '\r')) ++c;
    if (*c == '\0') break;
    arguments[count++] = c;
    char* kept = c;  // the argument is copied down over its quotes
    bool quoted = false;
    for (; *c != '\0' && *c != '\r' && (quoted || !is_blank(*c)); ++c) {
      if (*c == '"')
        quoted = !quoted;
      else
        *kept++ = *c;
    }
    bool tail_ended = *c == '\0';
    *kept = '\0';
    if (!tail_ended) ++c;
  }
  arguments[count] = nullptr;
  return count;
}

}  // namespace

extern "C" void dos_start(std::uint16_t psp_segment) {
  for (constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  korvane::DosStart start{.psp_segment = psp_segment,
                          .program_path = read_program_path(psp_segment)};
  arguments[0] = program_path;
  int count = read_arguments(psp_segment);
  korvane::dos_main(start, count, arguments);
}
