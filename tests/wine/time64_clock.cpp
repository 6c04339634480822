// A preload for 32-bit Wine under a frozen clock. Wine's i386 ntdll.so is
// built with a 64-bit time_t, so it reads the clock through glibc's
// __clock_gettime64, __gettimeofday64 and __time64, which libfaketime 0.9.10
// does not wrap: the program would see the real date. These three hand the
// call on to the 32-bit clock_gettime, gettimeofday and time, which the
// libfaketime preloaded after this library answers. Its frozen 1994 date
// fits in 32 bits, and so does the monotonic clock that it leaves real.
// Built with gcc -m32 (tests/CMakeLists.txt); plain C headers, no C++ run-time.
#include <stdint.h>
#include <sys/time.h>
#include <time.h>

namespace {

// glibc's struct __timespec64 and struct __timeval64 on i386.
struct Timespec64 {
  int64_t seconds;
  int32_t nanoseconds;
  int32_t padding;
};
struct Timeval64 {
  int64_t seconds;
  int64_t microseconds;
};

}  // namespace

extern "C" {

int __clock_gettime64(clockid_t clock, Timespec64* now) {
  timespec narrow{};
  const int result = clock_gettime(clock, &narrow);
  if (result == 0) {
    *now = Timespec64{narrow.tv_sec, static_cast<int32_t>(narrow.tv_nsec), 0};
  }
  return result;
}

int __gettimeofday64(Timeval64* now, void* zone) {
  timeval narrow{};
  const int result = gettimeofday(&narrow, static_cast<struct timezone*>(zone));
  if (result == 0 && now != nullptr) {
    *now = Timeval64{narrow.tv_sec, narrow.tv_usec};
  }
  return result;
}

int64_t __time64(int64_t* now) {
  const int64_t seconds = time(nullptr);
  if (now != nullptr) {
    *now = seconds;
  }
  return seconds;
}

}  // extern "C"
