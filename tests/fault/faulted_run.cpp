/*
 * Starts the program under test as a child process, or through the end-to-end runner under Wine,
 * and turns its end into an Outcome. The options become an environment that tells the preloaded
 * injector what to count and fault, and RunningPagelet then owns the child and its output pipe
 * until finish() or the destructor reaps it. Since a child can be reaped only once, the methods
 * that wait share ended_ and status_, and whichever sees the end first stores it for the others.
 * The remaining functions interpret what a run left behind, its call log and its output.
 */
#include "fault/faulted_run.h"

#include "common/child_process.h"
#include "common/run_pagelet.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> environmentOf(const FaultedRunOptions& options) {
  // The canonical form is absolute and free of symlinks, and canonical() throws when the root does
  // not exist, so a wrong path fails before a child is started.
  const fs::path root = fs::canonical(options.root);
  const fs::path faxLogDir = options.faxLogDir.empty() ? root / "c" / "BGFAX" : options.faxLogDir;
  std::map<std::string, std::string> env = {
      {"FD", "C:\\FD"},
      {"PATH", faxLogDir.string()},
      {"PAGELET_DRIVE_C", (root / "c").string()},
      {"TZ", "UTC"},
      {"LC_ALL", "C.UTF-8"},
      // Sanitizer builds run behind preloaded libraries.
      {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"},
      {"FAKETIME", options.clock},
      {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
      {"NO_FAKE_STAT", "1"},
  };
  if (!options.task.empty()) {
    env["TASK"] = options.task;
  }
  if (options.injector) {
    // The dynamic linker searches preloaded libraries from left to right, so the injector's
    // wrappers are found ahead of those in the fake time library.
    env["LD_PRELOAD"] = std::string(PAGELET_FAULT_LIBRARY) + ":" + fakeTimeLibrary;
    env["PAGELET_FAULT_ROOT"] = root.string();
    const Fault& fault = options.fault;
    if (!fault.mode.empty()) {
      env["PAGELET_FAULT_MODE"] = fault.mode;
      env["PAGELET_FAULT_AT"] = std::to_string(fault.at);
    }
    if (fault.writesOnly) {
      env["PAGELET_FAULT_CALLS"] = "write";
    }
    if (!fault.pathFilter.empty()) {
      env["PAGELET_FAULT_PATH"] = fault.pathFilter;
    }
    // Zero is a real setting here and is passed on; only a negative value, the default -1, leaves
    // the variable out.
    if (fault.fullAfter >= 0) {
      env["PAGELET_FAULT_FULL"] = std::to_string(fault.fullAfter);
    }
    if (!options.callLog.empty()) {
      env["PAGELET_FAULT_LOG"] = options.callLog.string();
    }
  } else {
    env["LD_PRELOAD"] = fakeTimeLibrary;
  }
  std::vector<std::string> list;
  appendEnvironment(env, list);
  return list;
}

// The same run through the end-to-end runner, which knows Wine.
RunOptions endToEndOptions(const FaultedRunOptions& options) {
  const fs::path root = fs::canonical(options.root);
  RunOptions run;
  run.args = options.args;
  run.cwd = root / "work";
  run.env = {
      {"FD", "C:\\FD"},
      {"PATH", (options.faxLogDir.empty() ? root / "c" / "BGFAX" : options.faxLogDir).string()},
      {"PAGELET_DRIVE_C", (root / "c").string()}};
  if (!options.task.empty()) {
    run.env["TASK"] = options.task;
  }
  return run;
}

}  // namespace

RunningPagelet::RunningPagelet(const FaultedRunOptions& options) {
  if (onWindows()) {
    if (options.injector) {
      throw std::logic_error(injectorIsNativeOnly);
    }
    // The thread gets its own copy of the run options, as the caller's may be gone before it
    // finishes. It writes wineOutcome_ through `this`, so that member may be read only after a
    // join.
    wine_ = std::thread([this, run = endToEndOptions(options)] {
      const RunResult result = runPagelet(run);
      wineOutcome_ = Outcome{result.exitCode, 0, result.output + result.errors};
    });
    return;
  }
  std::vector<std::string> argv = {PAGELET_BINARY};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  pid_ = startWithOutputPipe(std::move(argv), environmentOf(options),
                             (options.root / "work").string(), false, output_);
}

RunningPagelet::~RunningPagelet() {
  if (wine_.joinable()) {
    wine_.join();
  }
  // SIGKILL also ends a child that is stopped, so a test that leaves early needs no resume()
  // first; finish() then reaps it.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    (void)finish();
  }
  if (output_ >= 0) {
    close(output_);
  }
}

bool RunningPagelet::waitUntilStopped() {
  if (onWindows()) {
    return false;  // only the injector stops a run
  }
  int status = 0;
  // WUNTRACED makes waitpid report a stopped child as well as an ended one.
  while (waitpid(pid_, &status, WUNTRACED) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  if (WIFSTOPPED(status)) {
    return true;
  }
  // This wait has reaped the child, so its status must be kept: another waitpid on the same pid
  // would fail.
  ended_ = true;
  status_ = status;
  return false;
}

void RunningPagelet::resume() {
  kill(pid_, SIGCONT);
}

bool RunningPagelet::hasEnded() {
  if (onWindows()) {
    if (wine_.joinable()) {
      wine_.join();  // a run under Wine is not watched while it runs
    }
    return true;
  }
  if (ended_) {
    return true;
  }
  int status = 0;
  // With WNOHANG the call returns 0 while the child is still running or stopped, and ended_ stays
  // false.
  const pid_t got = waitpid(pid_, &status, WNOHANG);
  if (got == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
    ended_ = true;
    status_ = status;
  }
  return ended_;
}

Outcome RunningPagelet::finish() {
  if (onWindows()) {
    if (wine_.joinable()) {
      wine_.join();
    }
    return wineOutcome_.value_or(Outcome{});
  }
  Outcome outcome;
  // The output is read before the wait, since a child that fills the pipe would block in its write
  // and never exit. A stopped run has to be resumed before this point.
  outcome.output = drain(output_);
  close(output_);
  output_ = -1;
  if (!ended_) {
    int status = 0;
    for (;;) {
      if (waitpid(pid_, &status, 0) < 0) {
        if (errno == EINTR) {
          continue;
        }
        throw std::runtime_error("waitpid failed");
      }
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        break;
      }
    }
    ended_ = true;
    status_ = status;
  }
  // Just one of the two fields is set: a run killed by SIGKILL gives signal 9 and keeps exitCode
  // at -1.
  if (WIFEXITED(status_)) {
    outcome.exitCode = WEXITSTATUS(status_);
  } else if (WIFSIGNALED(status_)) {
    outcome.signal = WTERMSIG(status_);
  }
  return outcome;
}

FaultedRunOptions runOn(const fs::path& root, std::vector<std::string> args, std::string task) {
  FaultedRunOptions options;
  options.args = std::move(args);
  options.root = root;
  options.task = std::move(task);
  return options;
}

Outcome runFaulted(const FaultedRunOptions& options) {
  RunningPagelet run(options);
  return run.finish();
}

// Fields are separated by whitespace, so "7 write FD.LOG 102 FAULT" gives number 7, 102 bytes and
// faulted true; without the last word faulted is false. Lines whose first four fields do not parse
// are skipped, and a log that cannot be opened gives an empty list.
std::vector<Call> readCallLog(const fs::path& log) {
  std::vector<Call> calls;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Call call;
    std::string marker;
    if (fields >> call.number >> call.name >> call.path >> call.bytes) {
      call.faulted = static_cast<bool>(fields >> marker) && marker == "FAULT";
      calls.push_back(call);
    }
  }
  return calls;
}

bool isWriteCall(const std::string& name) {
  return name == "write" || name == "pwrite" || name == "ftruncate" || name == "fsync" ||
         name == "fdatasync" || name == "rename" || name == "renameat" || name == "renameat2" ||
         name == "link" || name == "linkat";
}

bool isMutatingCall(const std::string& name) {
  return isWriteCall(name) || name == "create" || name == "unlink" || name == "unlinkat";
}

bool hasSanitizerReport(const std::string& output) {
  // The search is case-sensitive, so the program's own "Runtime error 5 (" line does not count as
  // a report.
  return output.find("Sanitizer") != std::string::npos ||
         output.find(": runtime error:") != std::string::npos;
}

}  // namespace pagelet::test
