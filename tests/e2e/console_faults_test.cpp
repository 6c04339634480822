// Standard output that cannot be written: closed, a pipe nobody reads, a
// full device. The run ends with the I/O stop, is never killed by a signal,
// and changes no file (the banner, its first output, already fails).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/child_process.h"
#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

enum class Output { closed, closedPipe, fullDevice };

struct ConsoleFault {
  const char* name;
  Output output;
  int exitCode;  // the DOS code of the failed write
};

struct Ended {
  bool bySignal = false;
  int code = -1;
};

// Runs the binary with its standard output made to fail as asked; standard
// error goes nowhere, as it would in a batch file redirected the same way.
Ended runWithFailingOutput(const FrontDoorTree& tree, Output output) {
  const RunOptions options = tree.options({"/I", "/L", "/C", "/M"});
  std::vector<std::string> env;
  for (const auto& [name, value] : options.env) {
    env.push_back(name + "=" + value);
  }
  env.emplace_back("TZ=UTC");
  env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  std::vector<std::string> argv = programCommand({"/I", "/L", "/C", "/M"});
  std::vector<char*> argvp = execPointers(argv);

  int pipeFds[2] = {-1, -1};
  if (output == Output::closedPipe && pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  if (output == Output::closedPipe) {
    // Closed before the run starts: a read end still open in this process
    // would take the banner when the run writes it first.
    close(pipeFds[0]);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Default SIGPIPE, as a shell gives it: the program must ignore it itself.
    signal(SIGPIPE, SIG_DFL);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDERR_FILENO);
    switch (output) {
      case Output::closed:
        close(STDOUT_FILENO);
        break;
      case Output::closedPipe:
        dup2(pipeFds[1], STDOUT_FILENO);
        break;
      case Output::fullDevice:
        dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
    }
    if (chdir(options.cwd.c_str()) != 0) {
      _exit(126);
    }
    execve(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  if (output == Output::closedPipe) {
    close(pipeFds[1]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Ended ended;
  ended.bySignal = WIFSIGNALED(status);
  ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

class ConsoleFaults : public ::testing::TestWithParam<ConsoleFault> {
 protected:
  FrontDoorTree tree;
};

TEST_P(ConsoleFaults, EndWithTheIoStopAndChangeNoFile) {
  if (onWindows()) {
    // Wine hands the exe its own console handles for the Unix descriptors:
    // a closed one or a dead pipe reaches it as Wine makes it, not as it
    // would on Windows.
    GTEST_SKIP() << "the native binary's descriptors only";
  }
  const std::vector<std::string> fdBefore = sortedNames(tree.fdDir());
  const Ended ended = runWithFailingOutput(tree, GetParam().output);
  EXPECT_FALSE(ended.bySignal);
  EXPECT_EQ(ended.code, GetParam().exitCode);
  EXPECT_EQ(sortedNames(tree.fdDir()), fdBefore) << "no record file created, no log written";
  EXPECT_EQ(sortedNames(tree.netmailDir()), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(tree.faxLog()));
}

INSTANTIATE_TEST_SUITE_P(StandardOutput, ConsoleFaults,
                         ::testing::Values(ConsoleFault{"Closed", Output::closed, 6},
                                           ConsoleFault{"PipeNobodyReads", Output::closedPipe, 31},
                                           ConsoleFault{"FullDevice", Output::fullDevice, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagelet::test
