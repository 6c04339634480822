// The PC speaker: the kernel's input device or the console's tone ioctl where
// one can be opened, otherwise the terminal bell.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/input.h>
#include <linux/kd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

namespace {

#if defined(__linux__)
// The PC speaker as the kernel's input device (pcspkr): EV_SND/SND_TONE.
std::optional<int> openSpeakerDevice() {
  const char* const directory = "/dev/input/by-path";
  DIR* dir = opendir(directory);
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::optional<int> found;
  constexpr std::string_view suffix = "-event-spkr";
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
      const std::string path = std::string(directory) + "/" + std::string(name);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0) {
        found = fd;
        break;
      }
    }
  }
  closedir(dir);
  return found;
}

bool sendSpeakerTone(int fd, unsigned frequencyHz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = static_cast<std::int32_t>(frequencyHz);
  return ::write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

// The console's tone ioctl takes the period in ticks of the 1.193182 MHz timer.
bool consoleTone(int fd, unsigned frequencyHz) {
  unsigned long ticks = 0;
  if (frequencyHz > 0) {
    ticks = std::clamp<unsigned long>(1193182UL / frequencyHz, 1UL, 0xFFFFUL);
  }
  return ioctl(fd, KIOCSOUND, ticks) == 0;
}

bool toneThroughSpeakerDevice(unsigned frequencyHz, unsigned durationMs) {
  const std::optional<int> fd = openSpeakerDevice();
  if (!fd) {
    return false;
  }
  const bool sounding = sendSpeakerTone(*fd, frequencyHz);
  if (sounding) {
    posix::sleepMilliseconds(durationMs);
    (void)sendSpeakerTone(*fd, 0);
  }
  ::close(*fd);
  return sounding;
}

bool toneThroughConsole(unsigned frequencyHz, unsigned durationMs) {
  for (const char* path : {"/dev/console", "/dev/tty0"}) {
    const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      continue;
    }
    const bool sounding = consoleTone(fd, frequencyHz);
    if (sounding) {
      posix::sleepMilliseconds(durationMs);
      (void)consoleTone(fd, 0);
    }
    ::close(fd);
    if (sounding) {
      return true;
    }
  }
  return false;
}
#else
bool toneThroughSpeakerDevice(unsigned, unsigned) {
  return false;
}
bool toneThroughConsole(unsigned, unsigned) {
  return false;
}
#endif

}  // namespace

// The speaker where the system lets us reach it; otherwise the terminal bell,
// and only on a terminal, so redirected output stays clean. The tone's time
// is always waited out, so the rhythm of the signal is kept.
void tone(unsigned frequencyHz, unsigned durationMs) {
  if (frequencyHz == 0) {
    posix::sleepMilliseconds(durationMs);
    return;
  }
  if (toneThroughSpeakerDevice(frequencyHz, durationMs) ||
      toneThroughConsole(frequencyHz, durationMs)) {
    return;
  }
  if (isatty(STDOUT_FILENO) == 1) {
    (void)posix::writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>("\a"), 1);
  }
  posix::sleepMilliseconds(durationMs);
}

}  // namespace pagelet::platform
