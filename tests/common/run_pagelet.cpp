#include "common/run_pagelet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace pagelet::test {
namespace {

std::vector<std::string> commandLine(const RunOptions& options) {
  std::vector<std::string> argv;
  argv.emplace_back(PAGELET_BINARY);
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  return argv;
}

std::vector<std::string> environmentOf(const RunOptions& options) {
  std::map<std::string, std::string> env = options.env;
  env.emplace("TZ", "UTC");
  env.emplace("LC_ALL", options.locale);
  if (!options.frozenClock.empty()) {
    // libfaketime preloaded as the faketime command would, without the
    // command: its per-process semaphore collides with one that a killed run
    // left in /dev/shm under the same process number, and the run then ends
    // with 1 before the program starts. The monotonic clock stays real, so
    // sleeps still end.
    env.emplace("LD_PRELOAD", PAGELET_FAKETIME_LIBRARY);
    env.emplace("FAKETIME", options.frozenClock);
    env.emplace("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  }
  // Sanitizer builds run under libfaketime's preload.
  env.emplace("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
  std::vector<std::string> list;
  for (const auto& [name, value] : env) {
    list.push_back(name + "=" + value);
  }
  return list;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

[[noreturn]] void execChild(const RunOptions& options, std::vector<std::string> argv,
                            std::vector<std::string> env) {
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
    _exit(126);
  }
  auto args = pointers(argv);
  auto envp = pointers(env);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

std::string drain(int fd) {
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of pipe, or EIO once the pseudo-terminal's last writer is gone
    }
  }
  return output;
}

// Both pipes at once, so that a full one never stalls the program.
void drainBoth(int outFd, int errFd, std::string& output, std::string& errors) {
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

RunResult runPagelet(const RunOptions& options) {
  std::vector<std::string> argv = commandLine(options);
  std::vector<std::string> env = environmentOf(options);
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
      execChild(options, argv, env);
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
    execChild(options, argv, env);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  drainBoth(outPipe[0], errPipe[0], result.output, result.errors);
  close(outPipe[0]);
  close(errPipe[0]);
  result.exitCode = waitFor(pid);
  // A sanitizer's report goes to standard error; no test may miss it.
  if (result.errors.find("Sanitizer") != std::string::npos ||
      result.errors.find("runtime error:") != std::string::npos) {
    ADD_FAILURE() << "sanitizer report:\n" << result.errors;
  }
  return result;
}

}  // namespace pagelet::test
