#include "netmail/cover_message.h"

#include <algorithm>
#include <span>

#include "dos/diagnostics.h"
#include "dos/file_search.h"
#include "netmail/message_numbering.h"
#include "platform/platform.h"
#include "support/bytes.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"
#include "support/version.h"

// FTS-0001 stored message header, 190 bytes, numbers unsigned 16-bit
// little-endian; texts have no terminator of their own (a shorter text is
// followed by the field's zero bytes, a full-length one fills the field).
//
//   offset width  field
//      0    36    fromUserName: the program and its version, "Pagelet+ 2.50GA"
//     36    36    toUserName: the sysop's name
//     72    72    subject: the attached file (attachedFile)
//    144    20    DateTime: "05 Mar 94  14:07:09" and a zero byte
//    164     2    timesRead: 0
//    166     2    destNode: node of the system's own address
//    168     2    origNode: the same (the message is from the system to its sysop)
//    170     2    cost: 0
//    172     2    origNet: net of the system's address
//    174     2    destNet: the same
//    176     8    zero (zone and point are in the text's control lines)
//    184     2    replyTo: 0
//    186     2    Attribute: 0x0111 = Private | FileAttached | Local
//    188     2    nextReply: 0
//
// The text follows directly: eleven lines, each ended by a lone CR, the
// first three of them control lines (0x01), and nothing after the last CR.
// A point's message has three control lines more in front: INTL, FMPT, TOPT.

namespace pagelet {
namespace {

constexpr std::size_t fromAt = 0;
constexpr std::size_t toAt = 36;
constexpr std::size_t nameWidth = 36;
constexpr std::size_t subjectAt = 72;
constexpr std::size_t subjectWidth = 72;
constexpr std::size_t dateAt = 144;
constexpr std::size_t dateMax = 19;  // the field's 20th byte stays zero
constexpr std::size_t destNodeAt = 166;
constexpr std::size_t origNodeAt = 168;
constexpr std::size_t origNetAt = 172;
constexpr std::size_t destNetAt = 174;
constexpr std::size_t attributeAt = 186;

constexpr std::uint16_t attrPrivate = 0x0001;
constexpr std::uint16_t attrFileAttached = 0x0010;
constexpr std::uint16_t attrLocal = 0x0100;

constexpr std::string_view workFileName = "PAGELET.TMP";
constexpr char controlByte = '\x01';
constexpr char lineEnd = '\r';

// How many per-run work names are tried when other runs hold them.
constexpr int workNameAttempts = 64;

// Opens the work file in the netmail directory and returns its path. Exit 2,
// with nothing printed, when it cannot be created.
std::string openWorkFileIn(platform::File& work, const std::string& netmailDir) {
  std::string path = workFilePath(netmailDir);
  int result = platform::openWorkFile(work, path);
  const std::uint32_t base = platform::msgidValue();
  for (int attempt = 0; result == platform::dosError::lockViolation && attempt < workNameAttempts;
       ++attempt) {
    // A name of this run's own, for when another task is filing through
    // PAGELET.TMP at this moment.
    path = netmailDir + platform::perRunName(base + static_cast<std::uint32_t>(attempt));
    result = platform::openWorkFile(work, path);
  }
  if (result != 0) {
    stopForWorkFile(result, path);
  }
  return path;
}

std::string messagePath(const std::string& directory, std::uint16_t number,
                        std::string_view extension) {
  return directory + wordToText(number) + std::string(extension);
}

}  // namespace

std::string addressText(const FidoAddress& address) {
  std::string text =
      wordToText(address.zone) + ":" + wordToText(address.net) + "/" + wordToText(address.node);
  if (address.point != 0) {
    text += '.';
    text += wordToText(address.point);
  }
  return text;
}

std::string attachedFile(const SetupRecord& setup, const FaxRecord& fax) {
  const std::string inboundDir = setup.inboundDir();
  const std::string name = trimBlanks(fax.faxFile);
  // A SETUP.FD with no inbound fax directory gives the name alone.
  return cut(inboundDir.empty() ? name : joinPath(inboundDir, name), subjectWidth);
}

std::string netmailDirectory(const SetupRecord& setup) {
  return asDirectoryPrefix(setup.netmailDir());
}

std::string workFilePath(const std::string& netmailDir) {
  return netmailDir + std::string(workFileName);
}

void stopForWorkFile(int code, const std::string& path) {
  // Standard output says nothing here at all.
  std::string why = diagnostics::reason(code, path);
  if (code == platform::dosError::lockViolation) {
    why += " (held by other runs)";
  }
  diagnostics::line("cannot create the netmail work file " + diagnostics::fileName(path) + ": " +
                    why);
  endRun(exitCannotCreateWorkFile);
}

void stopForNoNumberLeft(const std::string& netmailDir, std::string_view what) {
  diagnostics::line("no message number is left in the netmail directory " +
                    diagnostics::quoted(netmailDir) + ": " + wordToText(highestMessageNumber) +
                    ".MSG, the highest, is taken, and the numbers never wrap to 0; " +
                    std::string(what));
  endRun(exitCannotCreateWorkFile);
}

WorkFile::WorkFile(const std::string& netmailDir) : path_(openWorkFileIn(file_, netmailDir)) {}

std::optional<WorkFile> WorkFile::takeOver(const std::string& path) {
  WorkFile work;
  const int result = platform::openWorkFile(work.file_, path);
  if (result == platform::dosError::lockViolation) {
    return std::nullopt;
  }
  ioCheck(result, path);
  work.path_ = path;
  return work;
}

WorkFile::~WorkFile() {
  if (!file_.isOpen()) {
    return;
  }
  if (keep_) {
    (void)file_.close();
  } else {
    (void)platform::discardWorkFile(file_, path_);
  }
}

SetupRecord readSetupForCoverMessage(platform::OpenMode mode) {
  const FoundFile setupFile = findInEnvDirsOrReport(setupFileName, std::string(frontDoorEnv));
  if (!setupFile.found) {
    endRun(exitMailerFileMissing);
  }
  return readSetupRecord(setupFile.path, mode);
}

CoverMessage composeCoverMessage(const FaxRecord& fax, const SetupRecord& setup,
                                 const std::string& dateText, std::uint32_t msgidValue) {
  CoverMessage message;
  message.from = std::string(productName) + " " + std::string(versionText);
  message.to = cut(setup.sysopName(), nameWidth);
  message.subject = attachedFile(setup, fax);
  message.date = cut(dateText, dateMax);
  message.address = setup.systemAddress();
  message.msgidValue = msgidValue;

  const auto addLine = [&message](const std::string& line) {
    message.text += line;
    message.text += lineEnd;
  };
  const FidoAddress& address = message.address;
  if (address.point != 0) {
    // The header holds net and node alone: a tosser routes a point's message
    // to its boss node, fax and all, unless these lines name the zone and
    // the point (FTS-0001's INTL, FTS-0004's FMPT and TOPT). From and to the
    // same address, the system itself.
    const std::string node =
        wordToText(address.zone) + ":" + wordToText(address.net) + "/" + wordToText(address.node);
    addLine(controlByte + std::string("INTL ") + node + " " + node);
    addLine(controlByte + std::string("FMPT ") + wordToText(address.point));
    addLine(controlByte + std::string("TOPT ") + wordToText(address.point));
  }
  addLine(controlByte + std::string("MSGID: ") + addressText(address) + "@" + setup.domainName() +
          " " + hex8(msgidValue));
  addLine(controlByte + std::string("FLAGS FAX"));
  addLine(controlByte + std::string("PID: ") + message.from);
  addLine("");
  addLine("                   Remote ID: " + fax.remoteId);
  addLine("             Number of pages: " + fax.pages);
  addLine("         Transmission status: " + fax.status);
  addLine("                   Fax speed: " + fax.speed);
  addLine("                 Size of Fax: " + groupThousands(fax.sizeText));
  addLine("");
  addLine("--- " + std::string(productName) + " (Fax cover message)");
  return message;
}

std::vector<std::uint8_t> CoverMessage::bytes() const {
  std::vector<std::uint8_t> message(messageHeaderSize + text.size(), 0);
  std::copy(text.begin(), text.end(), message.begin() + messageHeaderSize);
  const std::span<std::uint8_t> header(message.data(), messageHeaderSize);
  bytes::putUnterminated(header, fromAt, nameWidth, from);
  bytes::putUnterminated(header, toAt, nameWidth, to);
  bytes::putUnterminated(header, subjectAt, subjectWidth, subject);
  bytes::putUnterminated(header, dateAt, dateMax, date);
  bytes::putU16(header, destNodeAt, address.node);
  bytes::putU16(header, origNodeAt, address.node);
  bytes::putU16(header, origNetAt, address.net);
  bytes::putU16(header, destNetAt, address.net);
  bytes::putU16(header, attributeAt, attrPrivate | attrFileAttached | attrLocal);
  return message;
}

namespace {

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

void writeCoverMessage(const CoverMessage& message, const std::string& netmailDir,
                       WorkFile& workFile) {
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
  const NextMessage next = nextMessage(netmailDir);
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
