#include "common/run_pagelet.h"

#include "common/child_process.h"
#include "support/concat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view drivePrefix = "PAGELET_DRIVE_";

bool isDosPath(const std::string& value) {
  return value.size() >= 2 && value[1] == ':' && std::isalpha(static_cast<unsigned char>(value[0]));
}

// A drive mapping that Wine makes a drive of its prefix: one to a native
// directory. One to a DOS path is the program's own, handed to it as it is.
bool isWineDrive(const std::string& name, const std::string& value) {
  return name.rfind(drivePrefix, 0) == 0 && !isDosPath(value);
}

std::string fromEnvironment(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// A Linux build for another processor, run under qemu-user with the
// target's C library from Debian's cross compiler. Its wall clock: the
// target's own libfaketime where that reaches it (a 64-bit build), else the
// preload of tests/clock/frozen_clock.cpp.
struct Emulation {
  const char* emulator;
  const char* libraryRoot;
  const char* clock;
};

Emulation emulationOf(System system) {
  switch (system) {
    case System::arm64:
      return {"/usr/bin/qemu-aarch64", "/usr/aarch64-linux-gnu",
              "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"};
    case System::armhf:
      return {"/usr/bin/qemu-arm", "/usr/arm-linux-gnueabihf",
              PAGELET_CROSS_CLOCK_DIR "/armhf/libfrozen_clock.so"};
    case System::i386:
      return {"/usr/bin/qemu-i386", "/usr/i686-linux-gnu",
              PAGELET_CROSS_CLOCK_DIR "/i386/libfrozen_clock.so"};
    case System::native:
    case System::win64:
    case System::win32:
      break;
  }
  throw std::logic_error("not an emulated system");
}

// The binaries and the Wine prefix come from the build (tests/CMakeLists.txt);
// PAGELET_EXE and PAGELET_WINEPREFIX point a run from the shell elsewhere.
std::string programPath() {
  switch (targetSystem()) {
    case System::native:
      break;
    case System::win64:
      return fromEnvironment("PAGELET_EXE", PAGELET_WIN64_EXE);
    case System::win32:
      return fromEnvironment("PAGELET_EXE", PAGELET_WIN32_EXE);
    case System::arm64:
      return fromEnvironment("PAGELET_EXE", PAGELET_ARM64_BINARY);
    case System::armhf:
      return fromEnvironment("PAGELET_EXE", PAGELET_ARMHF_BINARY);
    case System::i386:
      return fromEnvironment("PAGELET_EXE", PAGELET_I386_BINARY);
  }
  return PAGELET_BINARY;
}

fs::path winePrefix() {
  const std::string name = targetSystem() == System::win64 ? "win64" : "win32";
  return fromEnvironment("PAGELET_WINEPREFIX", std::string(PAGELET_WINE_DIR) + "/" + name);
}

// libfaketime by direct preload, never through its wrapper: the wrapper
// keeps its clock in shared memory named by its pid, which a killed run
// leaves behind for a later run of that pid to trip over ("sem_open: File
// exists"). A frozen FAKETIME needs none. $LIB picks the library of the
// loader's own word size; the monotonic clock stays real, so sleeps still end.
std::vector<std::string> frozenClockSettings(const RunOptions& options) {
  if (options.frozenClock.empty()) {
    return {};
  }
  std::string preload = fakeTimeLibrary;
  if (targetSystem() == System::win32) {
    // 32-bit Wine asks for the time in calls libfaketime does not wrap;
    // this answers them (tests/clock/frozen_clock.cpp). Named by $LIB too,
    // so a 64-bit process Wine starts finds a copy of its own word size.
    preload = std::string(PAGELET_WIN32_CLOCK) + " " + preload;
  } else if (emulated()) {
    preload = emulationOf(targetSystem()).clock;
  }
  return {"LD_PRELOAD=" + preload, "FAKETIME_DONT_FAKE_MONOTONIC=1",
          "FAKETIME=" + options.frozenClock};
}

// The emulator and its settings, before the program; the clock goes to the
// emulated program alone (-E), since the emulator itself is a host program
// that the target's preload does not fit.
std::vector<std::string> emulatorCommand(const RunOptions& options) {
  if (!emulated()) {
    return {};
  }
  const Emulation emulation = emulationOf(targetSystem());
  std::vector<std::string> argv = {emulation.emulator, "-L", emulation.libraryRoot};
  for (std::string& setting : frozenClockSettings(options)) {
    argv.emplace_back("-E");
    argv.push_back(std::move(setting));
  }
  return argv;
}

std::vector<std::string> commandLine(const RunOptions& options) {
  std::vector<std::string> argv;
  if (geteuid() == 0) {
    // The program runs as a sysop's user does, not with root's
    // capabilities: a read-only directory, a sticky one and (under Wine) a
    // read-only file refuse it as they refuse that user.
    argv = {"/usr/bin/setpriv", "--inh-caps=-all", "--bounding-set=-all"};
  }
  const std::vector<std::string> emulator = emulatorCommand(options);
  argv.insert(argv.end(), emulator.begin(), emulator.end());
  if (onWindows() && !options.frozenClock.empty()) {
    // The clock goes to Wine's loader alone, not to setpriv before it.
    argv.emplace_back("/usr/bin/env");
    for (std::string& setting : frozenClockSettings(options)) {
      argv.push_back(std::move(setting));
    }
  }
  if (targetSystem() == System::win64) {
    argv.emplace_back("/usr/lib/wine/wine64");
  } else if (targetSystem() == System::win32) {
    argv.emplace_back("/usr/lib/wine/wine");
  }
  argv.push_back(onWindows() && !options.windowsProgram.empty() ? options.windowsProgram
                                                                : programPath());
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  return argv;
}

// --- Wine ------------------------------------------------------------------

// Points a drive of the prefix at a directory. The link is replaced in one
// rename, so that runs started at the same moment never find it missing.
void linkDrive(const fs::path& dosdevices, char letter, const fs::path& target) {
  const fs::path link = dosdevices / (std::string(1, letter) + ":");
  std::error_code error;
  if (fs::read_symlink(link, error) == target) {
    return;
  }
  const fs::path temporary = dosdevices / (std::string(".new-") + letter);
  fs::remove(temporary);
  fs::create_directory_symlink(target, temporary);
  fs::rename(temporary, link);
}

// The drives of the run: C: is the prefix's own unless the test maps it, the
// other letters but Z: only those it maps. A C: elsewhere still needs the
// Windows directory that Wine keeps there.
void mapDrives(const std::map<std::string, std::string>& env) {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  const fs::path prefix = winePrefix();
  const fs::path dosdevices = prefix / "dosdevices";
  for (char letter = 'a'; letter <= 'y'; ++letter) {
    const auto mapped = env.find(std::string(drivePrefix) + static_cast<char>(letter - 'a' + 'A'));
    if (mapped != env.end() && isWineDrive(mapped->first, mapped->second)) {
      linkDrive(dosdevices, letter, mapped->second);
      const fs::path windows = fs::path(mapped->second) / "windows";
      std::error_code error;
      if (letter == 'c' && !fs::is_symlink(windows, error)) {
        fs::create_directory_symlink(prefix / "drive_c" / "windows", windows);
      }
    } else if (letter == 'c') {
      linkDrive(dosdevices, letter, prefix / "drive_c");
    } else {
      fs::remove(dosdevices / (std::string(1, letter) + ":"));
    }
  }
}

std::string windowsPathList(const std::string& nativeList,
                            const std::map<std::string, std::string>& env) {
  std::string list;
  std::size_t start = 0;
  while (start <= nativeList.size()) {
    std::size_t end = nativeList.find(':', start);
    if (end == std::string::npos) {
      end = nativeList.size();
    }
    if (end > start) {
      if (!list.empty()) {
        list += ';';
      }
      list += windowsPathOf(nativeList.substr(start, end - start), env);
    }
    start = end + 1;
  }
  return list;
}

std::map<std::string, std::string> wineEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (const auto& [name, value] : options.env) {
    if (name == "PATH") {
      // Wine builds the program's PATH from WINEPATH (the prefix's own is empty).
      env["WINEPATH"] = isDosPath(value) ? value : windowsPathList(value, options.env);
    } else if (!isWineDrive(name, value)) {
      env[name] = value;
    }
  }
  env["WINEPREFIX"] = winePrefix().string();
  // Wine's own messages stay out of the output but for its address-space
  // errors, which say that Wine never started the program (wineStartFailed);
  // PAGELET_WINEDEBUG asks for more when looking into Wine.
  env["WINEDEBUG"] = fromEnvironment("PAGELET_WINEDEBUG", "-all,err+virtual");
  // Under a faked clock, Wine would otherwise take the prefix for outdated.
  env["NO_FAKE_STAT"] = concat("1");
  env["HOME"] = fromEnvironment("HOME", "/root");
  env["PATH"] = "/usr/bin:/bin";
  return env;
}

std::vector<std::string> environmentOf(const RunOptions& options) {
  std::map<std::string, std::string> env = onWindows() ? wineEnvironment(options) : options.env;
  env.emplace("TZ", "UTC");
  env.emplace("LC_ALL", options.locale);
  // Sanitizer builds run under libfaketime's preload.
  env.emplace("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
  std::vector<std::string> list =
      onWindows() || emulated() ? std::vector<std::string>{} : frozenClockSettings(options);
  appendEnvironment(env, list);
  return list;
}

// CR LF as LF, a bare LF as "<LF>".
std::string fromWindowsLineEnds(const std::string& output) {
  std::string text;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') {
      continue;
    }
    if (output[i] == '\n' && (i == 0 || output[i - 1] != '\r')) {
      text += "<LF>";
    }
    text += output[i];
  }
  return text;
}

// In the child of a fork: nothing here allocates, since another thread of
// the parent (runs started side by side) may have held the allocator's lock
// at the fork, and a sanitizer's allocator is not unlocked in the child.
[[noreturn]] void execChild(const char* cwd, const std::vector<char*>& args,
                            const std::vector<char*>& envp) {
  if (cwd[0] != '\0' && chdir(cwd) != 0) {
    _exit(126);
  }
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

// Both pipes at once, so that a full one never stalls the program. Sends
// the child SIGINT once the output holds `interruptAfter`, if that is set.
void drainBoth(int outFd, int errFd, std::string& output, std::string& errors, pid_t child,
               const std::string& interruptAfter) {
  bool interrupted = interruptAfter.empty();
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&output, &errors};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
        const std::string shown = onWindows() ? fromWindowsLineEnds(output) : output;
        if (!interrupted && shown.find(interruptAfter) != std::string::npos) {
          interrupted = true;
          kill(child, SIGINT);
        }
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

System targetSystem() {
  static const System system = [] {
    const std::string name = fromEnvironment("PAGELET_TARGET", "native");
    if (name == "win64") {
      return System::win64;
    }
    if (name == "win32") {
      return System::win32;
    }
    if (name == "arm64") {
      return System::arm64;
    }
    if (name == "armhf") {
      return System::armhf;
    }
    if (name == "i386") {
      return System::i386;
    }
    if (name != "native") {
      throw std::runtime_error(
          "PAGELET_TARGET is native, win64, win32, arm64, armhf or i386, not " + name);
    }
    return System::native;
  }();
  return system;
}

std::string windowsPathOf(const fs::path& native, const std::map<std::string, std::string>& env) {
  std::string drive = "Z:";
  fs::path rest = native.relative_path();
  std::size_t longest = 0;
  for (const auto& [name, value] : env) {
    if (!isWineDrive(name, value) || name.size() != drivePrefix.size() + 1) {
      continue;
    }
    const fs::path relative = native.lexically_relative(value);
    if (!relative.empty() && *relative.begin() != ".." && value.size() > longest) {
      longest = value.size();
      drive = name.substr(drivePrefix.size()) + ":";
      rest = relative == "." ? fs::path() : relative;
    }
  }
  std::string text = drive + "\\" + rest.string();
  for (char& c : text) {
    c = c == '/' ? '\\' : c;
  }
  return text;
}

fs::path programUnderTest() {
  return programPath();
}

std::vector<std::string> programCommand(const std::vector<std::string>& args) {
  RunOptions options;
  options.frozenClock.clear();
  std::vector<std::string> argv = emulatorCommand(options);
  argv.push_back(programPath());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Now and then Wine's loader finds the address it must map its shared user
// data at taken (ASLR put something there) and exits 1 before the program
// runs: "err:virtual:virtual_alloc_first_teb wine: failed to map the shared
// user data: c0000018". Nothing of the program ran, so the run is started
// again; each later try lays the address space out anew.
constexpr int wineStartTries = 4;

bool wineStartFailed(const std::string& output) {
  return onWindows() &&
         output.find("wine: failed to map the shared user data") != std::string::npos;
}

RunResult runPageletOnce(const RunOptions& options);

RunResult runPagelet(const RunOptions& options) {
  RunResult result;
  for (int tries = 0; tries < wineStartTries; ++tries) {
    result = runPageletOnce(options);
    if (!wineStartFailed(result.output + result.errors)) {
      break;
    }
  }
  return result;
}

RunResult runPageletOnce(const RunOptions& options) {
  if (onWindows()) {
    mapDrives(options.env);
  }
  std::vector<std::string> argv = commandLine(options);
  std::vector<std::string> env = environmentOf(options);
  // Made before the fork: the child only executes.
  const std::vector<char*> argPointers = execPointers(argv);
  const std::vector<char*> envPointers = execPointers(env);
  const std::string cwd = options.cwd.string();
  RunResult result;
  if (options.terminal) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
      throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
      // Raw output, so the bytes read are the bytes written.
      termios mode{};
      tcgetattr(STDIN_FILENO, &mode);
      cfmakeraw(&mode);
      tcsetattr(STDIN_FILENO, TCSANOW, &mode);
      execChild(cwd.c_str(), argPointers, envPointers);
    }
    result.output = drain(master);
    close(master);
    result.exitCode = waitFor(pid);
    return result;
  }
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    for (const int fd : options.closedDescriptors) {
      close(fd);
    }
    execChild(cwd.c_str(), argPointers, envPointers);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  drainBoth(outPipe[0], errPipe[0], result.output, result.errors, pid, options.interruptAfter);
  close(outPipe[0]);
  close(errPipe[0]);
  if (onWindows()) {
    result.output = fromWindowsLineEnds(result.output);
    result.errors = fromWindowsLineEnds(result.errors);
  }
  result.exitCode = waitFor(pid);
  // A sanitizer's report goes to standard error; no test may miss it.
  if (result.errors.find("Sanitizer") != std::string::npos ||
      result.errors.find("runtime error:") != std::string::npos) {
    ADD_FAILURE() << "sanitizer report:\n" << result.errors;
  }
  return result;
}

KillableRun::KillableRun(const RunOptions& options)
    : argv_(commandLine(options)), env_(environmentOf(options)), cwd_(options.cwd.string()) {
  if (onWindows()) {
    mapDrives(options.env);
  }
  start();
}

void KillableRun::start() {
  pid_ = startWithOutputPipe(argv_, env_, cwd_, true, output_);
  read_.clear();
  reaped_ = false;
  ++starts_;
}

KillableRun::~KillableRun() {
  if (!reaped_ && pid_ > 0) {
    (void)killAll();
  }
  if (output_ >= 0) {
    close(output_);
  }
}

bool KillableRun::waitForOutput(const std::string& text) {
  char buffer[4096];
  while (read_.find(text) == std::string::npos) {
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got > 0) {
      read_.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 && wineStartFailed(read_) && starts_ < wineStartTries) {
      // Wine never started the program: the same run again, as runPagelet does.
      (void)finish();
      start();
    } else if (got == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool KillableRun::killAll() {
  kill(-pid_, SIGKILL);
  if (!reaped_) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  // A process of the group that is not our child is reaped by init.
  for (int wait = 0; wait < 500; ++wait) {
    if (kill(-pid_, 0) != 0 && errno == ESRCH) {
      return true;
    }
    kill(-pid_, SIGKILL);
    usleep(10000);
  }
  return false;
}

RunResult KillableRun::finish() {
  RunResult result;
  result.output = read_ + drain(output_);
  close(output_);
  output_ = -1;
  if (!reaped_) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  result.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  if (onWindows()) {
    result.output = fromWindowsLineEnds(result.output);
  }
  return result;
}

}  // namespace pagelet::test
