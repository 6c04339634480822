#include "netmail/message_filing.h"

#include <cstdint>
#include <vector>

#include "dos/diagnostics.h"
#include "dos/file_search.h"
#include "dos/stop_report.h"
#include "netmail/message_numbering.h"
#include "platform/platform.h"
#include "support/concat.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

std::string messagePath(const std::string& directory, std::uint16_t number,
                        std::string_view extension) {
  return directory + wordToText(number) + std::string(extension);
}

// Gives the complete work file its final name "<directory><n><extension>", taking
// the first number from firstNumber on whose name is free, up to 65535 and
// never round to 0 (a file is never replaced): 0 and the number in filedAs,
// fileExists when every number from firstNumber on is taken, or the DOS code
// of any other failure.
int fileUnderFreeNumberOrFail(const std::string& workPath, const std::string& directory,
                              std::uint16_t firstNumber, std::string_view extension,
                              std::uint16_t& filedAs) {
  for (std::uint32_t number = firstNumber; number != 0 && number <= highestMessageNumber;
       ++number) {
    const auto candidate = static_cast<std::uint16_t>(number);
    const int result =
        platform::renameNoReplace(workPath, messagePath(directory, candidate, extension));
    if (result == 0) {
      filedAs = candidate;
      return 0;
    }
    if (result != platform::dosError::fileExists) {
      return result;
    }
  }
  return platform::dosError::fileExists;
}

}  // namespace

std::string netmailDirectory(const SetupRecord& setup) {
  return asDirectoryPrefix(setup.netmailDir());
}

void stopForNoNumberLeft(const std::string& netmailDir, std::string_view what) {
  StopReport report;
  report.diagnostic =
      concat("no message number is left in the netmail directory ", diagnostics::quoted(netmailDir),
             ": ", wordToText(highestMessageNumber),
             ".MSG, the highest, is taken, and the numbers never wrap to 0; ", what);
  stopRun(exitCannotCreateWorkFile, report);
}

SetupRecord readSetupForCoverMessage(platform::OpenMode mode) {
  return readSetupRecord(findSetupFile(), mode);
}

void writeCoverMessage(const CoverMessage& message, const std::string& netmailDir,
                       WorkFile& workFile, const NextMessage* checked) {
  // An empty directory text files into the current directory.

  // Filing safely among tasks that share the netmail directory: the message
  // is written whole to a work file that this run alone holds, forced to disk,
  // and only then given a "<n>.MSG" name by a rename that never replaces a
  // file, moving to the next number when another task took this one. A run
  // killed on the way leaves at most its work file, never a partial *.MSG.
  platform::File& work = workFile.file();
  const std::string& workPath = workFile.path();
  const std::vector<std::uint8_t> bytes = message.bytes();
  // A step that fails takes the work file with it, unless the ledger names
  // it: then the next run files it.
  const auto stopAndDiscard = [&](int code) {
    if (code != 0) {
      if (!workFile.keptOnFailure()) {
        (void)platform::discardWorkFile(work, workPath);
      }
      ioStop(code, workPath);
    }
  };
  stopAndDiscard(work.write(bytes));
  stopAndDiscard(work.flush());

  // Another task may have taken the last number since the checks: then no
  // message can be filed, and the work file goes.
  const NextMessage next = checked != nullptr ? *checked : nextMessage(netmailDir);
  std::uint16_t number = 0;
  const int filed = next.number == 0 ? platform::dosError::fileExists
                                     : fileUnderFreeNumberOrFail(workPath, netmailDir, next.number,
                                                                 next.extension, number);
  if (filed == platform::dosError::fileExists) {
    // A work file the ledger names stays: the next run files it once a
    // number is free, where a removed one would read as filed.
    if (workFile.keptOnFailure()) {
      stopForNoNumberLeft(netmailDir, "the message is not filed; the next run files it");
    }
    const int removed = platform::discardWorkFile(work, workPath);
    stopForNoNumberLeft(netmailDir, removed == 0 ? "the message is not filed, its work file "
                                                   "removed"
                                                 : "the message is not filed");
  }
  stopAndDiscard(filed);
  // Held until now, so that no other task can empty the work file between
  // writing it and filing it.
  const std::string filedAs = messagePath(netmailDir, number, next.extension);
  ioCheck(work.close(), filedAs);
  // The new name on the disk before the run notes the message as filed.
  ioCheck(platform::syncDirectoryOf(filedAs), filedAs);
}

}  // namespace pagelet
