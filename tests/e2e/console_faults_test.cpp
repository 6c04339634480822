// Standard output that cannot be written: a pipe nobody reads, a full
// device. The run ends with the I/O stop, is never killed by a signal, and
// changes no file (the banner, its first output, already fails). Standard
// streams closed at start are another matter: they are opened on /dev/null
// (NUL on Windows), never handed to a file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "common/child_process.h"
#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

enum class Output { closedPipe, fullDevice };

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
                         ::testing::Values(ConsoleFault{"PipeNobodyReads", Output::closedPipe, 31},
                                           ConsoleFault{"FullDevice", Output::fullDevice, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started with standard streams closed (2>&-, 1>&-, some launchers), a run
// gets those descriptors for the first files it opens unless it fills them
// first: its console and error lines went into the history. Here every line
// goes nowhere and the mailer's files hold their records alone.
TEST(ClosedStandardStreams, AreNeverHandedToAFile) {
  struct Case {
    const char* name;
    std::vector<int> closed;
    std::vector<std::string> args;
    bool netmailMissing;  // a failure after the history is opened, with its error line
    int exitCode;
  };
  const Case cases[] = {
      {"output", {1}, {"/I", "/L", "/C"}, false, 0},
      {"error", {2}, {"/I", "/M", "X"}, true, 2},
      {"all three", {0, 1, 2}, {"/I", "/L", "/M", "/C", "X"}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (onWindows() && c.closed.size() > 1) {
      // Wine itself, started with no standard descriptor at all, takes them
      // for its own files before the exe starts; one closed it hands on as
      // a handle that takes no call, which the exe replaces with NUL.
      continue;
    }
    FrontDoorTree tree;
    writeFile(tree.fdDir() / "INBOUND.HIS", zeroRecords(102, 1));
    writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(224, 1));
    writeFile(tree.fdDir() / "FD.LOG", "old\r\n");
    if (c.netmailMissing) {
      fs::remove_all(tree.netmailDir());
    }
    RunOptions options = tree.options(c.args);
    options.closedDescriptors = c.closed;
    // The real clock: the clock library, preloaded, would take the closed
    // descriptors itself before the program starts.
    options.frozenClock.clear();
    const RunResult result = runPagelet(options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    const auto closed = [&c](int fd) {
      return std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
    };
    EXPECT_EQ(result.output, closed(1) ? "" : banner());
    if (closed(2)) {
      EXPECT_EQ(result.errors, "");
    }
    const Bytes history = readBytes(tree.fdDir() / "INBOUND.HIS");
    EXPECT_EQ(history.size(), c.exitCode == 0 ? 204U : 102U) << "records and nothing else";
    EXPECT_EQ(Bytes(history.begin(), history.begin() + 102), zeroRecords(102, 1));
    for (const char* name : {"INBOUND.HIS", "LASTCALL.FD", "FD.LOG"}) {
      const std::string text = readText(tree.fdDir() / name);
      EXPECT_EQ(text.find("Pagelet+"), std::string::npos) << name << " holds the banner";
      EXPECT_EQ(text.find("pagelet:"), std::string::npos) << name << " holds an error line";
      EXPECT_EQ(text.find("Added"), std::string::npos) << name;
    }
    EXPECT_EQ(fs::file_size(tree.fdDir() / "LASTCALL.FD"), 224U);
  }
}

}  // namespace
}  // namespace pagelet::test
