// What the libFuzzer targets share: a scratch file that each input is
// written to, and the run's end caught the way main catches it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "support/run_stop.h"

namespace pagelet::fuzz {

// One file per fuzzing process, in the system's temporary directory.
inline const std::string& scratchPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/pagelet-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      std::abort();
    }
    close(fd);
    return pattern;
  }();
  return path;
}

inline void writeScratch(std::span<const std::uint8_t> data) {
  const int fd = open(scratchPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    std::abort();
  }
  close(fd);
}

inline std::vector<std::uint8_t> readScratch() {
  std::vector<std::uint8_t> bytes;
  const int fd = open(scratchPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::abort();
  }
  std::uint8_t buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  close(fd);
  return bytes;
}

// The console goes nowhere: the targets call code that prints.
inline void silenceConsole() {
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(devNull, STDOUT_FILENO);
}

// Cuts an input into texts at zero bytes.
inline std::vector<std::string> splitAtZero(std::span<const std::uint8_t> data) {
  std::vector<std::string> parts(1);
  for (const std::uint8_t byte : data) {
    if (byte == 0) {
      parts.emplace_back();
    } else {
      parts.back().push_back(static_cast<char>(byte));
    }
  }
  return parts;
}

// A broken promise: abort, so that libFuzzer keeps the input.
inline void require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

}  // namespace pagelet::fuzz
