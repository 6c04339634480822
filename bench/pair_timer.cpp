// pair_timer: times two commands in turn (A, B, then B, A, ...) so that both
// see the same machine at the same moment, and prints one line per pair: the
// wall-clock seconds of A and of B. The ratio of each pair is what the bench
// quotes; a shared machine makes absolute times drift, ratios much less.
//
//   pair_timer RUNS WARMUP -- [SETTING...] PROGRAM [ARG...] -- [SETTING...] PROGRAM [ARG...]
//
// Settings before a program apply to that command alone:
//   cwd=DIR        run in DIR
//   env=NAME=VALUE set NAME in its environment (the rest is inherited)
//   rm=FILE        remove FILE before each of its runs, untimed (what the run
//                  created, so that every run sees the same directory)
//   append=FILE    append to FILE before each of its runs, untimed, the next
//                  lines of the lines= file: new fax lines for the run to announce
//   lines=SOURCE   the lines append= takes, in order, one per run
//   per-run=N      lines appended before each run (1 unless given)
//
// Commands run with no shell, standard input from /dev/null and their output
// thrown away; a command that fails ends the timing with exit code 1.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string cwd;
  std::vector<std::string> environment;
  std::vector<std::string> removeBefore;
  std::string appendTo;
  std::string linesFrom;
  long linesPerRun = 1;
  std::vector<std::string> argv;
};

// The lines of a file, each with the line ending it had (CR LF for a fax log).
std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line + "\n");
  }
  return lines;
}

double nowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    bool replaced = false;
    for (const std::string& override : overrides) {
      const std::size_t equals = override.find('=');
      if (text.substr(0, text.find('=') + 1) == std::string_view(override).substr(0, equals + 1)) {
        replaced = true;
      }
    }
    if (!replaced) {
      merged.emplace_back(text);
    }
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

class Runner {
 public:
  explicit Runner(Command command)
      : command_(std::move(command)), environment_(mergedEnvironment(command_.environment)) {
    argvPointers_ = pointers(command_.argv);
    environmentPointers_ = pointers(environment_);
    if (!command_.linesFrom.empty()) {
      lines_ = linesOf(command_.linesFrom);
    }
  }

  // The next lines for the run, appended in one write as a program adds a line to its log.
  bool appendLines() {
    if (command_.appendTo.empty()) {
      return true;
    }
    std::string text;
    for (long i = 0; i < command_.linesPerRun; ++i) {
      if (nextLine_ >= lines_.size()) {
        std::fprintf(stderr, "pair_timer: %s has too few lines for the runs\n",
                     command_.linesFrom.c_str());
        return false;
      }
      text += lines_[nextLine_++];
    }
    const int fd = open(command_.appendTo.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool written =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) {
      close(fd);
    }
    if (!written) {
      std::fprintf(stderr, "pair_timer: cannot append to %s: %s\n", command_.appendTo.c_str(),
                   std::strerror(errno));
    }
    return written;
  }

  // Seconds from spawn to reaping; negative when the command failed.
  double runOnce() {
    for (const std::string& path : command_.removeBefore) {
      if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "pair_timer: cannot remove %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return -1;
      }
    }
    if (!appendLines()) {
      return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The working directory is changed in this process around the spawn:
    // posix_spawn_file_actions_addchdir_np is not everywhere.
    const int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!command_.cwd.empty() && chdir(command_.cwd.c_str()) != 0) {
      std::fprintf(stderr, "pair_timer: cannot enter %s\n", command_.cwd.c_str());
      return -1;
    }
    const double start = nowSeconds();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argvPointers_[0], &actions, nullptr,
                                     argvPointers_.data(), environmentPointers_.data());
    int status = 0;
    const bool reaped = spawned == 0 && waitpid(child, &status, 0) == child;
    const double elapsed = nowSeconds() - start;
    if (saved >= 0) {
      (void)fchdir(saved);
      close(saved);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "pair_timer: %s failed (status %d)\n", command_.argv[0].c_str(),
                   WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return -1;
    }
    return elapsed;
  }

 private:
  Command command_;
  std::vector<std::string> environment_;
  std::vector<char*> argvPointers_;
  std::vector<char*> environmentPointers_;
  std::vector<std::string> lines_;
  std::size_t nextLine_ = 0;
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::string_view(argv[3]) != "--") {
    std::fprintf(stderr, "usage: pair_timer RUNS WARMUP -- COMMAND_A -- COMMAND_B\n");
    return 2;
  }
  const long runs = std::strtol(argv[1], nullptr, 10);
  const long warmup = std::strtol(argv[2], nullptr, 10);
  std::vector<Command> commands(1);
  for (int i = 4; i < argc; ++i) {
    const std::string_view arg = argv[i];
    Command& command = commands.back();
    if (arg == "--" && !command.argv.empty()) {
      commands.emplace_back();
    } else if (command.argv.empty() && startsWith(arg, "cwd=")) {
      command.cwd = arg.substr(4);
    } else if (command.argv.empty() && startsWith(arg, "env=")) {
      command.environment.emplace_back(arg.substr(4));
    } else if (command.argv.empty() && startsWith(arg, "rm=")) {
      command.removeBefore.emplace_back(arg.substr(3));
    } else if (command.argv.empty() && startsWith(arg, "append=")) {
      command.appendTo = arg.substr(7);
    } else if (command.argv.empty() && startsWith(arg, "lines=")) {
      command.linesFrom = arg.substr(6);
    } else if (command.argv.empty() && startsWith(arg, "per-run=")) {
      command.linesPerRun = std::strtol(std::string(arg.substr(8)).c_str(), nullptr, 10);
    } else {
      command.argv.emplace_back(arg);
    }
  }
  if (commands.size() != 2 || commands[1].argv.empty() || runs < 1 || warmup < 0) {
    std::fprintf(stderr, "pair_timer: give two commands, a run count and a warm-up count\n");
    return 2;
  }
  Runner a(commands[0]);
  Runner b(commands[1]);
  for (long i = 0; i < warmup + runs; ++i) {
    // Every other pair runs B first: whichever runs first in a pair may gain
    // or lose a little (seen here: up to 3% either way, with both sides the
    // same program), and the two orders cancel that.
    double timeA = 0;
    double timeB = 0;
    if (i % 2 == 0) {
      timeA = a.runOnce();
      timeB = b.runOnce();
    } else {
      timeB = b.runOnce();
      timeA = a.runOnce();
    }
    if (timeA < 0 || timeB < 0) {
      return 1;
    }
    if (i >= warmup) {
      std::printf("%.9f %.9f\n", timeA, timeB);
    }
  }
  return 0;
}
