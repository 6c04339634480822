// Runs the real pagelet binary in a scratch directory with a controlled
// environment and a frozen wall clock, piped or under a pseudo-terminal:
// the native build, pagelet.exe under Wine (PAGELET_TARGET=win64|win32), or
// a Linux build for another processor under qemu-user
// (PAGELET_TARGET=arm64|armhf|i386).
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
  // sanitizer settings; PATH is not inherited. Under Wine, each
  // PAGELET_DRIVE_<LETTER> that names a native directory becomes that drive
  // of the Wine prefix, and PATH's native directories become DOS paths on
  // those drives, in a ';' list (a PATH that starts with a drive letter is
  // taken as such a list already). One that names a DOS path ("D:\DOSBOX")
  // goes to the program itself, which maps the drive on Windows.
  std::map<std::string, std::string> env;
  // Wall clock as "YYYY-MM-DD hh:mm:ss" (UTC); empty runs on the real clock.
  std::string frozenClock = "1994-10-14 09:30:00";
  // Locale of the run: "C.UTF-8" shows code page 437 as UTF-8, "C" as raw bytes.
  std::string locale = "C.UTF-8";
  bool terminal = false;  // run under a pseudo-terminal instead of a pipe
  // Piped runs only: standard descriptors (0, 1, 2) closed before the
  // program starts (as `2>&-` does); what the program then writes to them
  // is nowhere to be read.
  std::vector<int> closedDescriptors;
  // When set (piped runs only): Ctrl-C, as a terminal sends it (SIGINT),
  // once standard output holds this text.
  std::string interruptAfter;
  // Under Wine, a program of Windows to run in pagelet.exe's place with
  // `args` (cmd, for a batch file that calls pagelet.exe itself).
  std::string windowsProgram;
};

struct RunResult {
  int exitCode = -1;  // -1 when killed by a signal
  // Standard output (and standard error under a terminal), and standard
  // error when piped. On Windows a pipe gets CR LF line ends: they read as
  // LF here, and a bare LF as "<LF>", so the same expected texts serve both
  // systems and a wrong line end shows.
  std::string output;
  std::string errors;
};

// The system the program under test is built for.
enum class System { native, win64, win32, arm64, armhf, i386 };
System targetSystem();
inline bool onWindows() {
  return targetSystem() == System::win64 || targetSystem() == System::win32;
}
// A Linux build for another processor, which behaves as the native one.
inline bool emulated() {
  return targetSystem() == System::arm64 || targetSystem() == System::armhf ||
         targetSystem() == System::i386;
}

// The DOS path under which a run on Windows sees a native path: on the drive
// whose directory holds it (drives as in PAGELET_DRIVE_<LETTER>), else on Z:,
// which Wine maps to the root of the file system.
std::string windowsPathOf(const std::filesystem::path& native,
                          const std::map<std::string, std::string>& env);

RunResult runPagelet(const RunOptions& options);

// A piped run in a process group of its own, for a test that kills it at a
// moment of its choosing: the program and, under Wine, every process its
// loader started. Both streams go to one pipe.
class KillableRun {
 public:
  explicit KillableRun(const RunOptions& options);
  ~KillableRun();
  KillableRun(const KillableRun&) = delete;
  KillableRun& operator=(const KillableRun&) = delete;

  // Reads until the output holds `text`; false when it ended first. A run
  // that Wine failed to start is started again.
  bool waitForOutput(const std::string& text);
  // SIGKILL to the whole group, again until no process of it is left; false
  // when one outlived that for seconds.
  bool killAll();
  // The output to its end and how the program ended (exitCode -1: killed).
  RunResult finish();

 private:
  void start();

  std::vector<std::string> argv_;
  std::vector<std::string> env_;
  std::string cwd_;
  int starts_ = 0;
  int pid_ = -1;
  int output_ = -1;
  std::string read_;  // what waitForOutput read
  bool reaped_ = false;
  int status_ = 0;
};

// The binary under test: the native one, pagelet.exe or a cross build.
std::filesystem::path programUnderTest();

// The command that runs the binary under test with these arguments on the
// real clock: the binary itself, or under its emulator (not for Windows).
std::vector<std::string> programCommand(const std::vector<std::string>& args);

// libfaketime, preloaded directly; $LIB names the loader's own library
// directory, so a process of either word size finds its copy.
inline constexpr const char* fakeTimeLibrary = "/usr/$LIB/faketime/libfaketime.so.1";

// The arrow of the messages as it reaches a UTF-8 console.
inline const std::string utf8Arrow = "\u2550\u2550\u25BA";

}  // namespace pagelet::test
