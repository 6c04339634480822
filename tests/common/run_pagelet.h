// Runs the real pagelet binary in a scratch directory with a controlled
// environment and a frozen wall clock, piped or under a pseudo-terminal.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pagelet::test {

struct RunOptions {
  std::vector<std::string> args;
  std::filesystem::path cwd;
  // The whole environment of the run besides TZ, the locale and the
  // sanitizer settings; PATH is not inherited.
  std::map<std::string, std::string> env;
  // Wall clock as "YYYY-MM-DD hh:mm:ss" (UTC); empty runs on the real clock.
  std::string frozenClock = "1994-10-14 09:30:00";
  // Locale of the run: "C.UTF-8" shows code page 437 as UTF-8, "C" as raw bytes.
  std::string locale = "C.UTF-8";
  bool terminal = false;  // run under a pseudo-terminal instead of a pipe
};

struct RunResult {
  int exitCode = -1;   // -1 when killed by a signal
  std::string output;  // standard output (and standard error under a terminal)
  std::string errors;  // standard error, when piped
};

RunResult runPagelet(const RunOptions& options);

// The arrow of the messages as it reaches a UTF-8 console.
inline const std::string utf8Arrow = "\u2550\u2550\u25BA";

}  // namespace pagelet::test
