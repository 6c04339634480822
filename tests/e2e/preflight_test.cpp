// A run that can see its failure coming writes nothing: for each such
// failure it ends with the step's own screen and exit code, a dry run ends
// the same way and leaves every byte as it was, and once the cause is mended
// the same command announces the fax in full, each output exactly once.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "e2e/failure_table.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> withDryRun(std::vector<std::string> args) {
  args.emplace_back("--dry-run");
  return args;
}

// What a run of `args` gives on an unbroken tree.
Outputs referenceOutputs(const std::vector<std::string>& args) {
  FrontDoorTree reference;
  prepareTree(reference);
  const RunResult result = reference.run(args);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  return outputsOf(reference);
}

class ForeseenFailures : public ::testing::TestWithParam<std::string> {};

TEST_P(ForeseenFailures, WriteNothingAndTheRetryAnnouncesInFull) {
  const ForeseenFailure& failure = foreseenFailure(GetParam());
  if (const std::string why = failure.unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  FrontDoorTree tree;
  prepareTree(tree);
  failure.breakTree(tree);
  const TreeSnapshot broken = snapshotOf(tree.root());

  const RunResult dry = tree.run(withDryRun(failure.args));
  EXPECT_EQ(dry.exitCode, failure.exitCode) << dry.output << dry.errors;
  EXPECT_TRUE(dry.output.starts_with(banner() + "Dry run: ")) << dry.output;
  EXPECT_TRUE(dry.output.ends_with(failure.screen(tree))) << dry.output;
  EXPECT_EQ(snapshotOf(tree.root()), broken) << "the dry run changed the tree";

  const RunResult refused = tree.run(failure.args);
  EXPECT_EQ(refused.exitCode, failure.exitCode) << refused.output << refused.errors;
  EXPECT_EQ(refused.output, banner() + failure.screen(tree)) << "no Added line";
  EXPECT_EQ(refused.errors.find("pagelet: the fax is"), std::string::npos) << refused.errors;
  EXPECT_EQ(snapshotOf(tree.root()), broken) << "the refused run changed the tree";

  failure.mend(tree);
  const TreeSnapshot mended = snapshotOf(tree.root());
  const RunResult dryMended = tree.run(withDryRun(failure.args));
  EXPECT_EQ(dryMended.exitCode, 0) << dryMended.output << dryMended.errors;
  EXPECT_EQ(dryMended.output.find(added), std::string::npos);
  EXPECT_EQ(snapshotOf(tree.root()), mended);

  const RunResult retry = tree.run(failure.args);
  EXPECT_EQ(retry.exitCode, 0) << retry.output << retry.errors;
  EXPECT_EQ(retry.output, banner() + added);
  EXPECT_EQ(outputsOf(tree), referenceOutputs(failure.args)) << "each output exactly once";

  // Announced now: both runs refuse it as the same fax (when /D left a log to read).
  if (!fs::exists(tree.faxLog())) {
    return;
  }
  const TreeSnapshot announced = snapshotOf(tree.root());
  const RunResult dryAgain = tree.run(withDryRun({"/I", "/L", "/M", "/C"}));
  EXPECT_EQ(dryAgain.exitCode, 10);
  // Past the verdict the dry run still checks and shows every output.
  EXPECT_NE(dryAgain.output.find("refused as a duplicate (exit code 10), once every output is "
                                 "checked\n"),
            std::string::npos)
      << dryAgain.output;
  EXPECT_NE(dryAgain.output.find("Last call (/C): "), std::string::npos) << dryAgain.output;
  EXPECT_TRUE(dryAgain.output.ends_with(duplicate)) << dryAgain.output;
  EXPECT_EQ(tree.run({"/I", "/L", "/M", "/C"}).exitCode, 10);
  EXPECT_EQ(snapshotOf(tree.root()), announced);
}

INSTANTIATE_TEST_SUITE_P(Table, ForeseenFailures, ::testing::ValuesIn(foreseenFailureNames()),
                         [](const auto& info) { return info.param; });

// What a path unit that watches a file (systemd's PathChanged=) sees of it:
// a close after writing; and any write at all.
class WriteWatch {
 public:
  explicit WriteWatch(const fs::path& file)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(inotify_add_watch(fd_, file.c_str(), IN_CLOSE_WRITE | IN_MODIFY)) {}
  ~WriteWatch() { close(fd_); }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  bool watching() const { return fd_ >= 0 && watch_ >= 0; }
  // The closes after writing and the writes since the last call.
  int writesSeen() {
    int seen = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        seen += (event->mask & (IN_CLOSE_WRITE | IN_MODIFY)) != 0 ? 1 : 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return seen;
  }

 private:
  int fd_;
  int watch_;
};

// The checks for /D ask whether the log can be erased without opening it
// for writing: a path unit would take that opening for a new fax. Neither
// the dry run nor the real run opens it so before the erase.
TEST(FaxLogWithDelete, IsNeverOpenedForWriting) {
  FrontDoorTree tree;
  prepareTree(tree);
  WriteWatch watch(tree.faxLog());
  ASSERT_TRUE(watch.watching());
  const std::vector<std::string> args = {"/I", "/L", "/M", "/D", "/C"};
  const RunResult dry = tree.run(withDryRun(args));
  EXPECT_EQ(dry.exitCode, 0) << dry.output << dry.errors;
  EXPECT_EQ(watch.writesSeen(), 0) << "the dry run opened the fax log for writing";
  const RunResult real = tree.run(args);
  EXPECT_EQ(real.exitCode, 0) << real.output << real.errors;
  EXPECT_FALSE(fs::exists(tree.faxLog()));
  EXPECT_EQ(watch.writesSeen(), 0) << "the run opened the fax log for writing before the erase";
}

// The report names every file by its DOS name and where the host keeps it,
// and what each output would get; a missing record file is only announced.
TEST(DryRun, ReportsWhereAndWhatAndCreatesNothing) {
  FrontDoorTree tree;
  const TreeSnapshot before = snapshotOf(tree.root());
  const RunResult dry = tree.run({"/I", "/L", "/M", "/D", "/C", "--DRY-RUN"});
  EXPECT_EQ(dry.exitCode, 0) << dry.output << dry.errors;
  EXPECT_EQ(snapshotOf(tree.root()), before);
  const auto shows = [&dry](const std::string& text) {
    EXPECT_NE(dry.output.find(text), std::string::npos) << "no " << text << " in\n" << dry.output;
  };
  const std::string history = "C:\\FD\\INBOUND.HIS";
  shows("inbound history: " + history +
        (onWindows() ? "" : " = " + (tree.fdDir() / "INBOUND.HIS").string()) +
        " (missing: created with one record of 102 zero bytes)\n");
  shows("Duplicate check: the history holds no fax yet: announced\n");
  shows("remote ID \"555 1234            \"");
  shows("    | + 09.23.00  FAX: Received 3 page(s) at 9600 bps (ID: 555 1234 )\n");
  shows("Cover message (/M): filed as C:\\FD\\NETMAIL\\2.MSG");
  shows("    | ^AMSGID: 2:280/1@fidonet ");
  shows("Fax log (/D): " + tree.shownPath(tree.faxLog()));
  shows("call time 782212980");
  EXPECT_EQ(dry.output.find(added), std::string::npos);
}

// A remote station's identification reaches the report with its control
// bytes made visible, never sent to the terminal.
TEST(DryRun, ShowsControlBytesOfTheRemoteId) {
  FrontDoorTree tree;
  FaxLine line;
  line.remoteId = "EVIL\x1b[2J";
  tree.writeFaxLog({faxLogLine(line)});
  const RunResult dry = tree.run({"/I", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_EQ(dry.output.find('\x1b'), std::string::npos);
  EXPECT_NE(dry.output.find("remote ID \"EVIL?[2J"), std::string::npos) << dry.output;
}

// The lines a dry run shows after "    | " for one output, in order.
std::vector<std::string> shownLines(const std::string& report, const std::string& heading) {
  std::vector<std::string> lines;
  std::size_t at = report.find(heading);
  if (at == std::string::npos) {
    return lines;
  }
  at = report.find('\n', at) + 1;
  // The fields before the text ("    from ...", "    subject ...").
  while (report.compare(at, 6, "    | ") != 0 && report.compare(at, 4, "    ") == 0) {
    at = report.find('\n', at) + 1;
  }
  while (report.compare(at, 6, "    | ") == 0) {
    const std::size_t end = report.find('\n', at);
    lines.push_back(report.substr(at + 6, end - at - 6));
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = text.find(end, at);
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// What the dry run shows is what the real run then writes, byte for byte:
// both take the one value each output is composed as.
TEST(DryRun, ShowsTheBytesTheRealRunWrites) {
  FrontDoorTree tree;
  writeFile(tree.fdDir() / "FD.LOG", "");
  const std::vector<std::string> args = {"/I", "/L", "/M", "/C"};
  std::vector<std::string> dryArgs = args;
  dryArgs.emplace_back("--dry-run");
  const RunResult dry = tree.run(dryArgs);
  ASSERT_EQ(dry.exitCode, 0) << dry.output;
  ASSERT_EQ(tree.run(args).exitCode, 0);

  EXPECT_EQ(shownLines(dry.output, "Mailer log (/L): "),
            splitLines(readText(tree.fdDir() / "FD.LOG"), "\r\n"));
  const std::string message = readText(tree.netmailDir() / "2.MSG");
  std::vector<std::string> text = splitLines(message.substr(190), "\r");
  for (std::string& line : text) {
    if (line.starts_with("\x01")) {
      line = "^A" + line.substr(1);
    }
  }
  EXPECT_EQ(shownLines(dry.output, "Cover message (/M): "), text);
  const std::string subject = message.substr(72, message.find('\0', 72) - 72);
  const std::string date = message.substr(144, 19);
  EXPECT_NE(dry.output.find("    subject \"" + subject + "\", date \"" + date + "\"\n"),
            std::string::npos)
      << dry.output;
}

// Before the first fax, when a sysop checks the setup, the dry run still
// checks and shows every output with an example fax, says so, and ends as
// the real run would: with 4, also where a check fails.
TEST(DryRun, ChecksEverythingBeforeTheFirstFax) {
  FrontDoorTree tree;
  fs::remove(tree.faxLog());
  const TreeSnapshot before = snapshotOf(tree.root());
  const RunResult dry = tree.run({"/I", "/L", "/M", "/C", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 4) << dry.output << dry.errors;
  EXPECT_NE(dry.output.find("no fax to read: what follows uses an example fax"), std::string::npos)
      << dry.output;
  EXPECT_NE(dry.output.find("Cover message (/M): filed as C:\\FD\\NETMAIL\\2.MSG"),
            std::string::npos)
      << dry.output;
  EXPECT_TRUE(
      dry.output.ends_with("The real run would end here, with exit code 4: the log holds "
                           "no fax.\n"))
      << dry.output;
  EXPECT_EQ(tree.run({"/I", "/L", "/M", "/C"}).exitCode, 4);
  EXPECT_EQ(snapshotOf(tree.root()), before);

  // A missing netmail directory is found and named; the code stays the real run's.
  fs::remove_all(tree.netmailDir());
  const RunResult broken = tree.run({"/I", "/L", "/M", "/C", "--dry-run"});
  EXPECT_EQ(broken.exitCode, 4) << broken.output << broken.errors;
  EXPECT_NE(broken.errors.find("cannot create the netmail work file"), std::string::npos)
      << broken.errors;
  // An empty log holds no fax either.
  writeFile(tree.faxLog(), "");
  EXPECT_EQ(tree.run({"/M", "--dry-run"}).exitCode, 4);
}

}  // namespace
}  // namespace pagelet::test
