// Fax log lines made by a caller: whatever the remote station sends as its
// ID, a run announces the real fax exactly as it announces that fax's line
// with the ID's control bytes made visible, attaches only a file of the
// inbound fax directory, and announces nothing for a log with no fax line.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

// Everything a run leaves in the mailer's files and on the screen.
struct Outcome {
  int exitCode = -1;
  std::string output;
  std::string errors;
  std::optional<Bytes> history;
  std::optional<Bytes> lastCall;
  std::optional<std::string> mailerLog;
  std::vector<std::string> netmail;  // the names in the netmail directory
  std::string message;               // the one message, its MSGID digits blanked
};

std::optional<Bytes> bytesIfThere(const fs::path& path) {
  return fs::exists(path) ? std::optional<Bytes>(readBytes(path)) : std::nullopt;
}

// The MSGID's digits follow the clock; everything else of the message is compared.
std::string withoutMsgidDigits(std::string message) {
  const std::size_t line = message.find("\x01MSGID: ");
  const std::size_t blank = line == std::string::npos ? line : message.find(' ', line + 8);
  if (blank != std::string::npos) {
    message.replace(blank + 1, 8, "########");
  }
  return message;
}

Outcome announce(const std::string& faxLog, const std::string& inboundDir = "C:\\FD\\FAX\\") {
  FrontDoorTree tree;
  tree.setup().inboundDir = inboundDir;
  tree.writeSetup();
  writeFile(tree.faxLog(), faxLog);
  const RunResult run = tree.run({"/I", "/L", "/M", "/C"});
  Outcome outcome;
  outcome.exitCode = run.exitCode;
  outcome.output = run.output;
  outcome.errors = run.errors;
  outcome.history = bytesIfThere(tree.fdDir() / "INBOUND.HIS");
  outcome.lastCall = bytesIfThere(tree.fdDir() / "LASTCALL.FD");
  const std::optional<Bytes> log = bytesIfThere(tree.fdDir() / "FD.LOG");
  if (log) {
    outcome.mailerLog = std::string(log->begin(), log->end());
  }
  outcome.netmail = sortedNames(tree.netmailDir());
  if (outcome.netmail.size() == 1) {
    outcome.message = withoutMsgidDigits(readText(tree.netmailDir() / outcome.netmail.front()));
  }
  return outcome;
}

std::string line(const std::string& remoteId, const std::string& faxFile = "FAX0010.FAX") {
  FaxLine fax;
  fax.remoteId = remoteId;
  fax.faxFile = faxFile;
  return faxLogLine(fax);
}

// The subject of a message: the attached file.
std::string subjectOf(const std::string& message) {
  const std::string field = message.substr(72, 72);
  return field.substr(0, field.find('\0'));
}

TEST(HostileLines, AnnounceTheRealFaxAsItsCleanLineWould) {
  const std::string older = line("OLDER", "FAX0009.FAX") + "\r\n";
  // The head of a real line whose remote ID held an LF: what follows the LF
  // is a line of the caller's making.
  const std::string head = line("ACME").substr(0, 49);
  struct Row {
    const char* name;
    std::string hostile;
    std::string clean;  // the log that must give the very same outputs
    std::string inboundDir;
    std::vector<std::string> warnings;  // what standard error must hold
  };
  const std::string fax = "C:\\FD\\FAX\\";
  const std::vector<Row> rows = {
      {"a lone CR in the remote ID",
       line("ACME\rCORP") + "\r\n",
       line("ACME?CORP") + "\r\n",
       fax,
       {}},
      {"an LF and a fake line attaching ..\\SETUP.FD",
       older + head + "\n" + line("FAKE", "..\\SETUP.FD") + "\r\n",
       older + head + "\r\n",
       fax,
       {"skipped the last line", "(columns 33-43 hold no plain file name)"}},
      {"an LF and a fake line attaching C:\\AUTOEXEC.BAT",
       older + head + "\n" + line("FAKE", "C:\\AUTOEXEC.BAT") + "\r\n",
       older + head + "\r\n",
       fax,
       {"(columns 33-43 hold no plain file name)"}},
      {"a NUL in the remote ID",
       line(std::string("ACME\0CORP", 9)) + "\r\n",
       line("ACME?CORP") + "\r\n",
       fax,
       {}},
      {"a Ctrl-Z in an older remote ID",
       line("AC\x1A"
            "ME",
            "FAX0009.FAX") +
           "\r\n" + line("NEWER") + "\r\n",
       line("NEWER") + "\r\n",
       fax,
       {}},
      {"ESC and C1 bytes",
       line("\x1b[2J\x9b"
            "31m\x85") +
           "\r\n",
       line("?[2J\x9b"
            "31m\x85") +
           "\r\n",
       fax,
       {}},
      {"a 300-byte remote ID",
       line(std::string(300, 'I')) + "\r\n",
       line(std::string(300, 'I')).substr(0, 255) + "\r\n",
       fax,
       {}},
      {"a blank newest line after the fax",
       line("ACME") + "\r\n  \r\n",
       line("ACME") + "\r\n",
       fax,
       {"skipped the last line", "(it is blank)"}},
      {"an inbound directory without its backslash",
       line("ACME") + "\r\n",
       line("ACME") + "\r\n",
       "C:\\FD\\FAX",
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome hostile = announce(row.hostile, row.inboundDir);
    const Outcome clean = announce(row.clean);
    ASSERT_EQ(clean.exitCode, 0) << clean.output << clean.errors;
    ASSERT_EQ(clean.netmail.size(), 1U);
    EXPECT_EQ(clean.errors, "");
    EXPECT_EQ(hostile.exitCode, 0) << hostile.errors;
    EXPECT_EQ(hostile.output, banner() + added);
    EXPECT_EQ(hostile.history, clean.history);
    EXPECT_EQ(hostile.lastCall, clean.lastCall);
    EXPECT_EQ(hostile.mailerLog, clean.mailerLog);
    EXPECT_EQ(hostile.netmail, clean.netmail);
    EXPECT_EQ(hostile.message, clean.message);
    EXPECT_EQ(subjectOf(hostile.message).substr(0, 10), "C:\\FD\\FAX\\");
    for (const std::string& warning : row.warnings) {
      EXPECT_NE(hostile.errors.find(warning), std::string::npos) << hostile.errors;
    }
    if (row.warnings.empty()) {
      EXPECT_EQ(hostile.errors, "");
    }
  }
}

// The subject names the real fax's file, and the message holds its whole
// text: a NUL in the ID cut it before.
TEST(HostileLines, TheMessageIsWholeAndAttachesTheRealFax) {
  const Outcome outcome = announce(line(std::string("ACME\0CORP", 9)) + "\r\n", "C:\\FD\\FAX");
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(subjectOf(outcome.message), "C:\\FD\\FAX\\FAX0010.FAX");
  EXPECT_NE(outcome.message.find("Remote ID: ACME?CORP"), std::string::npos);
  EXPECT_TRUE(outcome.message.ends_with("--- Pagelet+ (Fax cover message)\r"));
  EXPECT_EQ(outcome.message.find('\0', 190), std::string::npos);
  // Quotes and percent signs are plain text to every reader: they stay.
  const Outcome quoted = announce(line("100% \"X\" 'Y'") + "\r\n");
  ASSERT_TRUE(quoted.mailerLog);
  EXPECT_NE(quoted.mailerLog->find("(ID: 100% \"X\" 'Y' )"), std::string::npos)
      << *quoted.mailerLog;
}

// An empty or blank log, or one of line ends alone, holds no fax: nothing is
// announced and nothing is written or created.
TEST(HostileLines, ALogWithNoFaxLineAnnouncesNothing) {
  for (const std::string log : {"", "\r\n\r\n", "     \r\n", "\x1A", "CORP    3  PASSED\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(log));
    const Outcome outcome = announce(log);
    EXPECT_EQ(outcome.exitCode, 4);
    EXPECT_EQ(outcome.output, banner());
    EXPECT_NE(outcome.errors.find("holds no fax line"), std::string::npos) << outcome.errors;
    EXPECT_FALSE(outcome.history);
    EXPECT_FALSE(outcome.lastCall);
    EXPECT_FALSE(outcome.mailerLog);
    EXPECT_TRUE(outcome.netmail.empty());
  }
}

// The dry run shows the remote ID. On a terminal that takes raw bytes, a C1
// byte (0x9B is CSI there) never reaches it; on a UTF-8 one it is the code
// page 437 letter it stands for.
TEST(HostileLines, NoC1ByteReachesARawTerminal) {
  if (onWindows()) {
    GTEST_SKIP() << "the Windows console takes code page 437 through its wide calls";
  }
  FrontDoorTree tree;
  tree.writeFaxLog(
      {line("A\x9b"
            "2J\x1b[31m")});
  RunOptions options = tree.options({"/I", "--dry-run"});
  options.terminal = true;
  options.locale = "C";
  const RunResult raw = runPagelet(options);
  EXPECT_EQ(raw.exitCode, 0) << raw.output;
  EXPECT_NE(raw.output.find("remote ID \"A?2J?[31m"), std::string::npos) << raw.output;
  EXPECT_TRUE(std::ranges::none_of(raw.output, [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F;
  }));
  options.locale = "C.UTF-8";
  const RunResult utf8 = runPagelet(options);
  EXPECT_NE(utf8.output.find("remote ID \"A\u00a22J?[31m"), std::string::npos) << utf8.output;
}

}  // namespace
}  // namespace pagelet::test
