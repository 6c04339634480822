/*
 * Starts a child process with its output captured, reads that output and counts failed children.
 * startWithOutputPipe turns its own copies of the texts into execve's arrays, forks, and hands the
 * caller the pid and the pipe's reading end. The caller then owns both: drain reads the descriptor
 * but leaves it open, and the pid still has to be waited for.
 */
#include "common/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace pagelet::test {

void appendEnvironment(const std::map<std::string, std::string>& env,
                       std::vector<std::string>& list) {
  for (const auto& [name, value] : env) {
    list.push_back(name + "=" + value);
  }
}

std::vector<char*> execPointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    // Growing the list or changing a text after this can leave the pointer dangling, as a short
    // string may keep its characters inside the object.
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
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
      return output;
    }
  }
}

pid_t startWithOutputPipe(std::vector<std::string> argv, std::vector<std::string> env,
                          const std::string& cwd, bool ownGroup, int& output) {
  auto args = execPointers(argv);
  auto envp = execPointers(env);
  int pipeFds[2];
  // The flag closes both original ends at execve; the copies dup2 makes do not carry it, so they
  // stay open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    if (ownGroup) {
      setpgid(0, 0);
    }
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
      // 126 means the directory could not be entered, 127 that execve failed; _exit skips the exit
      // handlers and stdio buffers copied from the parent.
      _exit(126);
    }
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (ownGroup) {
    setpgid(pid, pid);  // as the child does: the group exists before any kill
  }
  // While the parent held this writing end, drain would never see the end of the output.
  close(pipeFds[1]);
  output = pipeFds[0];
  return pid;
}

int childrenFailed(const std::vector<pid_t>& children) {
  int failed = 0;
  for (const pid_t pid : children) {
    int status = 0;
    // A death by signal counts as failed too: children ending with 0, 1 and SIGKILL give 2.
    const bool clean =
        ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    failed += clean ? 0 : 1;
  }
  return failed;
}

}  // namespace pagelet::test
