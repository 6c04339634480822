// An exception that escapes every handler is reported as the C++ library
// reports it (the type's name as the compiler wrote it) and the run aborts
// (the program's own handler; the Windows exe keeps the library's).
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

#if !defined(_WIN32)

namespace {

[[noreturn]] void terminateWhileHandling() {
  try {
    throw std::runtime_error("the disk is full");
  } catch (...) {
    std::terminate();
  }
}

TEST(TerminateHandlerDeathTest, NamesTheExceptionAndWhatItSays) {
  EXPECT_DEATH(terminateWhileHandling(),
               "terminate called after throwing an instance of 'St13runtime_error'");
  EXPECT_DEATH(terminateWhileHandling(), "what..:  the disk is full");
}

TEST(TerminateHandlerDeathTest, SaysSoWhenNoExceptionIsActive) {
  EXPECT_DEATH(std::terminate(), "terminate called without an active exception");
}

}  // namespace

#endif
