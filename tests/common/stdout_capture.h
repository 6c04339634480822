// Captures what the console writes to standard output during one scope, so a
// test can read a message. The console writes to fd 1, so fd 1 is redirected
// (or fd 2, for the lines on standard error).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "common/scratch.h"

namespace pagelet::test {

class StdoutCapture {
 public:
  explicit StdoutCapture(int redirected = 1) : fd_(redirected) {
    std::fflush(stdout);
    saved_ = dup(fd_);
    const int fd = open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved_ < 0 || fd < 0 || dup2(fd, fd_) < 0) {
      throw std::runtime_error("cannot redirect standard output");
    }
    close(fd);
  }
  ~StdoutCapture() { restore(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Ends the capture and gives what was written, with the arrow in its code
  // page 437 form whichever way the console showed it.
  std::string text() {
    restore();
    std::string written = readText(dir_ / "stdout");
    const std::string utf8Arrow = "\xE2\x95\x90\xE2\x95\x90\xE2\x96\xBA";
    for (std::size_t at = written.find(utf8Arrow); at != std::string::npos;
         at = written.find(utf8Arrow)) {
      written.replace(at, utf8Arrow.size(), "\xCD\xCD\x10");
    }
    return written;
  }

 private:
  void restore() {
    if (saved_ >= 0) {
      std::fflush(stdout);
      dup2(saved_, fd_);
      close(saved_);
      saved_ = -1;
    }
  }

  ScratchDir dir_;
  int fd_ = 1;
  int saved_ = -1;
};

}  // namespace pagelet::test
