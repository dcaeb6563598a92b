// Where the PC's timer and keyboard state come from on Linux, which has no PC
// timer or BIOS for a door to read: the local time, and the keyboard LEDs.
#include <dirent.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "host.h"

namespace korvane {
namespace {

// Whether an LED's brightness file reads as a non-zero number.
bool led_is_lit(const std::string& brightness_file) {
  int fd = open(brightness_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char text[16];
  ssize_t length = ::read(fd, text, sizeof text);
  ::close(fd);
  bool lit = false;
  for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    if (text[i] != '0') lit = true;
  return lit;
}

// Any keyboard's Scroll Lock LED, found as <root>/sys/class/leds/*::scrolllock.
// Returns nothing when the machine has no such LED device.
std::optional<bool> scroll_lock_led(const std::string& root) {
  std::string leds = root + "sys/class/leds/";
  DIR* listing = opendir(leds.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<bool> lit;
  while (dirent* entry = readdir(listing)) {
    if (std::string_view(entry->d_name).ends_with("::scrolllock"))
      lit = lit.value_or(false) || led_is_lit(leds + entry->d_name + "/brightness");
  }
  closedir(listing);
  return lit;
}

std::string with_trailing_slash(std::string root) {
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

}  // namespace

Host::LocalTime Host::local_time() {
  sleep_off_owed_delay();
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tzset();  // take TZ as it is now
  tm local;
  localtime_r(&now.tv_sec, &local);
  return {static_cast<std::uint32_t>(local.tm_hour), static_cast<std::uint32_t>(local.tm_min),
          static_cast<std::uint32_t>(local.tm_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

LocalDateTime Host::local_date_time() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tzset();
  tm local;
  if (localtime_r(&now.tv_sec, &local) == nullptr) return {};
  return {
      static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint8_t>(local.tm_mon + 1),
      static_cast<std::uint8_t>(local.tm_mday),         static_cast<std::uint8_t>(local.tm_hour),
      static_cast<std::uint8_t>(local.tm_min),          static_cast<std::uint8_t>(local.tm_sec)};
}

// The Linux console, where this user may read its LED state: Scroll Lock's
// fallback on a machine without LED devices. It is opened once, with the host:
// opening and closing a console takes tens of microseconds, which would
// otherwise come between the caller's answer and the screen.
void Host::open_console() {
  const std::string root = with_trailing_slash(options_.device_root);
  for (const char* device : {"dev/tty0", "dev/console"}) {
    int fd = open((root + device).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    char state = 0;
    if (ioctl(fd, KDGETLED, &state) == 0) {
      console_ = fd;
      return;
    }
    ::close(fd);
  }
}

bool Host::scroll_lock_on() {
  sleep_off_owed_delay();
  if (std::optional<bool> led = scroll_lock_led(with_trailing_slash(options_.device_root)))
    return *led;
  char state = 0;
  return console_ >= 0 && ioctl(console_, KDGETLED, &state) == 0 && (state & LED_SCR) != 0;
}

}  // namespace korvane
