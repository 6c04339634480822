// Standard output (or standard error) taken over for one scope: put on a
// descriptor of the test's own (a pipe, a pseudo-terminal), or captured so a
// test can read what the console wrote. Both flush C's buffer first.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "common/scratch.h"

namespace pagelet::test {

// Puts `target` in the place of descriptor `fd` for one scope.
class OutputRedirect {
 public:
  explicit OutputRedirect(int target, int fd = STDOUT_FILENO) : fd_(fd) {
    std::fflush(stdout);
    saved_ = dup(fd_);
    if (saved_ < 0 || dup2(target, fd_) < 0) {
      throw std::runtime_error("cannot redirect standard output");
    }
  }
  ~OutputRedirect() { restore(); }
  OutputRedirect(const OutputRedirect&) = delete;
  OutputRedirect& operator=(const OutputRedirect&) = delete;

  void restore() {
    if (saved_ >= 0) {
      std::fflush(stdout);
      dup2(saved_, fd_);
      close(saved_);
      saved_ = -1;
    }
  }

 private:
  int fd_;
  int saved_ = -1;
};

// Captures descriptor `redirected` (1, or 2 for the lines on standard error)
// into a file until text() or rawText() is asked.
class StdoutCapture {
 public:
  explicit StdoutCapture(int redirected = STDOUT_FILENO)
      : file_(openFile(dir_)), redirect_(file_, redirected) {
    close(file_);
  }

  // What was written, with the arrow in its code page 437 form whichever
  // way the console showed it.
  std::string text() {
    std::string written = rawText();
    const std::string utf8Arrow = "\xE2\x95\x90\xE2\x95\x90\xE2\x96\xBA";
    for (std::size_t at = written.find(utf8Arrow); at != std::string::npos;
         at = written.find(utf8Arrow)) {
      written.replace(at, utf8Arrow.size(), "\xCD\xCD\x10");
    }
    return written;
  }

  // What was written, byte for byte; the capture ends.
  std::string rawText() {
    redirect_.restore();
    return readText(dir_ / "stdout");
  }

 private:
  static int openFile(const ScratchDir& dir) {
    const int fd = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
      throw std::runtime_error("cannot create the capture file");
    }
    return fd;
  }

  ScratchDir dir_;
  int file_;
  OutputRedirect redirect_;
};

}  // namespace pagelet::test
