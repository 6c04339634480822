// Scratch directories and whole-file helpers for tests that need the real disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pagelet::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temporary directory, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // The path as a text, for APIs that take the program's path texts.
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, std::string_view content);
void writeFile(const std::filesystem::path& path, const Bytes& content);
std::string readText(const std::filesystem::path& path);
Bytes readBytes(const std::filesystem::path& path);
Bytes toBytes(std::string_view text);
// The names of a directory's entries, sorted, so listings compare as a whole.
std::vector<std::string> sortedNames(const std::filesystem::path& dir);

// Runs the body with the current directory changed, and changes it back.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path previous_;
};

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool hadValue_ = false;
  std::string previous_;
};

// Runs a body that is expected to end the run; returns the exit code, or -1
// when it returned normally. An I/O stop gives its error code.
template <typename Body>
int exitCodeOf(Body&& body);

}  // namespace pagelet::test

#include "support/run_stop.h"

template <typename Body>
int pagelet::test::exitCodeOf(Body&& body) {
  try {
    body();
  } catch (const pagelet::RunEnded& ended) {
    return ended.exitCode();
  }
  return -1;
}
