// Runs the real pagelet binary on a FrontDoor tree with the fault injector
// preloaded (fault_injector.cpp), and reads back what the injector saw.
// Without the injector, a run under PAGELET_TARGET=win64|win32 is one of
// pagelet.exe under Wine, through the end-to-end runner.
//
// The tree is the end-to-end one (e2e/frontdoor_tree.h): drive C: is
// <root>/c, the current directory <root>/work, TASK and the options as given.
// The wall clock is frozen through libfaketime's preload, so two runs of the
// same fax write the same bytes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pagelet::test {

// Why a test that needs the injector does not run against pagelet.exe.
inline constexpr const char* injectorIsNativeOnly =
    "the fault injector is preloaded into the native binary's C library calls; pagelet.exe "
    "makes Win32 calls, which Wine carries out partly in its own server process";

struct Fault {
  std::string mode;  // empty (count only), eio, enospc, short, kill, stop
  long at = 0;       // the counted call to fault, from 1
  bool writesOnly = false;
  std::string pathFilter;  // count only calls whose path holds this text
  long long fullAfter = -1;
};

struct FaultedRunOptions {
  std::vector<std::string> args;
  std::filesystem::path root;  // the tree; its calls are the ones counted
  std::string task;
  Fault fault;
  std::filesystem::path callLog;  // the injector's list of calls; empty for none
  // The fax log's directory, searched through PATH; <root>/c/BGFAX when empty.
  std::filesystem::path faxLogDir;
  bool injector = true;                       // false: the plain binary, only the frozen clock
  std::string clock = "1994-10-14 09:30:00";  // the frozen wall clock
};

// A run of `args` on the tree at `root`, with the injector loaded but no fault.
FaultedRunOptions runOn(const std::filesystem::path& root, std::vector<std::string> args,
                        std::string task = "");

struct Outcome {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string output;
};

// A started run, for tests that act while it is stopped at a call.
class RunningPagelet {
 public:
  explicit RunningPagelet(const FaultedRunOptions& options);
  ~RunningPagelet();
  RunningPagelet(const RunningPagelet&) = delete;
  RunningPagelet& operator=(const RunningPagelet&) = delete;

  // Waits until the run stops at its "stop" call; false when it ended first.
  bool waitUntilStopped();
  void resume();
  // True once the run has ended (it is then reaped; finish() returns at once).
  bool hasEnded();
  Outcome finish();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  bool ended_ = false;
  int status_ = 0;
  // Under Wine: the run, on a thread of its own, and how it ended.
  std::thread wine_;
  std::optional<Outcome> wineOutcome_;
};

Outcome runFaulted(const FaultedRunOptions& options);

struct Call {
  long number = 0;
  std::string name;  // open, write, renameat2, ...
  std::string path;
  long long bytes = 0;
  bool faulted = false;
};
std::vector<Call> readCallLog(const std::filesystem::path& log);

// True for calls whose failure means something did not reach the disk.
bool isWriteCall(const std::string& name);
// True for calls that change what is on the disk, or may: the writes, an
// open that creates or empties, an erase.
bool isMutatingCall(const std::string& name);

// Sanitizer reports in a run's output.
bool hasSanitizerReport(const std::string& output);

}  // namespace pagelet::test
