// The clock: local date and time, the MSGID value, and waiting.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

DateTime localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  DateTime result;
  result.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  result.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  result.day = static_cast<std::uint8_t>(local.tm_mday);
  result.dayOfWeek = static_cast<std::uint8_t>(local.tm_wday);
  result.hour = static_cast<std::uint8_t>(local.tm_hour);
  result.minute = static_cast<std::uint8_t>(local.tm_min);
  result.second = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));  // no leap second
  return result;
}

// Sixteenths of a second since 1970: the low 32 bits repeat only after about
// eight and a half years, where the BIOS tick count repeats every day.
std::uint32_t msgidValue() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto sixteenths = static_cast<std::uint64_t>(now.tv_sec) * 16U +
                          static_cast<std::uint64_t>(now.tv_nsec) / 62500000U;
  return static_cast<std::uint32_t>(sixteenths);
}

namespace posix {

void sleepMilliseconds(unsigned milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace posix

}  // namespace pagelet::platform
