// The clock on Windows: local time with its weekday, the MSGID value, and
// waiting.
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

DateTime localNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  DateTime result;
  result.year = now.wYear;
  result.month = static_cast<std::uint8_t>(now.wMonth);
  result.day = static_cast<std::uint8_t>(now.wDay);
  result.dayOfWeek = static_cast<std::uint8_t>(now.wDayOfWeek);
  result.hour = static_cast<std::uint8_t>(now.wHour);
  result.minute = static_cast<std::uint8_t>(now.wMinute);
  result.second = static_cast<std::uint8_t>(now.wSecond > 59 ? 59 : now.wSecond);
  return result;
}

// Sixteenths of a second since 1970, as on POSIX: the low 32 bits repeat only
// after about eight and a half years, where the BIOS tick count repeats daily.
std::uint32_t msgidValue() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // Hundreds of nanoseconds since 1601; 1970 came 11,644,473,600 seconds later.
  constexpr std::uint64_t unixEpoch = 116444736000000000ULL;
  constexpr std::uint64_t perSixteenth = 10000000ULL / 16U;
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32U) | now.dwLowDateTime;
  return static_cast<std::uint32_t>((ticks - unixEpoch) / perSixteenth);
}

namespace win32 {

void sleepMilliseconds(unsigned milliseconds) {
  Sleep(milliseconds);
}

}  // namespace win32

}  // namespace pagelet::platform
