// Ending the run: the one way any layer stops the program with an exit code.
#pragma once

#include <string>
#include <utility>

namespace pagelet {

// Thrown only by endRun and ioStop; caught only by main and by test helpers.
// It deliberately does not derive from std::exception so that no generic
// handler swallows it.
class RunEnded {
 public:
  RunEnded(int exitCode, bool isIoStop, std::string file)
      : exitCode_(exitCode), isIoStop_(isIoStop), file_(std::move(file)) {}
  int exitCode() const { return exitCode_; }
  // An I/O stop: the exit code is the DOS error code, and main reports it.
  bool isIoStop() const { return isIoStop_; }
  const std::string& file() const { return file_; }

 private:
  int exitCode_;
  bool isIoStop_;
  std::string file_;
};

// Ends the run with the given exit code; whatever the caller printed stays printed.
[[noreturn]] inline void endRun(int exitCode) {
  throw RunEnded(exitCode, false, {});
}

// Ends the run because an operation on `file` failed with a DOS error code.
[[noreturn]] inline void ioStop(int errorCode, std::string file) {
  throw RunEnded(errorCode, true, std::move(file));
}

// For calls that return a DOS error code (0 = success).
inline void ioCheck(int errorCode, const std::string& file) {
  if (errorCode != 0) {
    ioStop(errorCode, file);
  }
}

}  // namespace pagelet
