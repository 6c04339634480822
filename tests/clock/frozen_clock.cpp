// A preload that freezes the wall clock of a 32-bit program with a 64-bit
// time_t: a 32-bit Linux build run under qemu-user, and 32-bit Wine, whose
// i386 ntdll.so is built so. Such a program reads the clock through glibc's
// __clock_gettime64, __gettimeofday64 and __time64, which the 32-bit
// libfaketime 0.9.10 does not wrap, and a date past 2038 would not fit its
// 32-bit clock anyway. These answer the wall clock from FAKETIME
// ("YYYY-MM-DD hh:mm:ss", read as UTC, as the runs have TZ=UTC: the frozen
// form, the only one the tests set) and hand every other clock, and a run
// without FAKETIME, to the C library, so that sleeps still end. A 64-bit
// copy only stands where $LIB leads Wine's 64-bit processes, which call
// none of these names. Built per architecture (tests/CMakeLists.txt); plain
// C headers, no C++ run-time.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

// glibc's struct __timespec64 and struct __timeval64 on a 32-bit system
// (little-endian: the padding follows the nanoseconds).
struct Timespec64 {
  int64_t seconds;
  int32_t nanoseconds;
  int32_t padding;
};
struct Timeval64 {
  int64_t seconds;
  int64_t microseconds;
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The frozen time in seconds since 1970, or false where FAKETIME sets none.
bool frozenSeconds(int64_t& seconds) {
  const char* text = getenv("FAKETIME");
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (text == nullptr ||
      sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6) {
    return false;
  }
  seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

bool wallClock(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int __clock_gettime64(clockid_t clock, Timespec64* now) {
  int64_t seconds = 0;
  if (wallClock(clock) && frozenSeconds(seconds)) {
    *now = Timespec64{seconds, 0, 0};
    return 0;
  }
  using Call = int (*)(clockid_t, Timespec64*);
  static const Call real = next<Call>("__clock_gettime64");
  return real(clock, now);
}

int __gettimeofday64(Timeval64* now, void* zone) {
  int64_t seconds = 0;
  if (frozenSeconds(seconds)) {
    if (now != nullptr) {
      *now = Timeval64{seconds, 0};
    }
    return 0;
  }
  using Call = int (*)(Timeval64*, void*);
  static const Call real = next<Call>("__gettimeofday64");
  return real(now, zone);
}

int64_t __time64(int64_t* now) {
  int64_t seconds = 0;
  if (!frozenSeconds(seconds)) {
    using Call = int64_t (*)(int64_t*);
    static const Call real = next<Call>("__time64");
    return real(now);
  }
  if (now != nullptr) {
    *now = seconds;
  }
  return seconds;
}

}  // extern "C"
