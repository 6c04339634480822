#include "mailer/setup_record.h"

#include <span>
#include <vector>

#include "dos/file_search.h"
#include "platform/platform.h"
#include "support/bytes.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

// SETUP.FD, the mailer's setup record: 14,699 bytes, little-endian. Only
// these fields are read; every other byte is the mailer's business.
//
//   offset width  field
//      11    71   logFilePath: character field (text ends at the first zero)
//    4360    71   inboundDir: character field, the inbound fax directory, a prefix
//    9477    71   netmailDir: character field, a prefix
//    9976     2   system address zone (unsigned)
//    9978     2   net
//    9980     2   node
//    9982     2   point (0: not a point)
//   10069    37   sysopName: character field, of which 36 bytes count
//   10651    28   domainName: character field

namespace pagelet {
namespace {

constexpr std::size_t logFilePathAt = 11;
constexpr std::size_t inboundDirAt = 4360;
constexpr std::size_t netmailDirAt = 9477;
constexpr std::size_t pathWidth = 71;
constexpr std::size_t zoneAt = 9976;
constexpr std::size_t netAt = 9978;
constexpr std::size_t nodeAt = 9980;
constexpr std::size_t pointAt = 9982;
constexpr std::size_t sysopNameAt = 10069;
constexpr std::size_t sysopNameWidth = 37;
constexpr std::size_t sysopNameMax = 36;
constexpr std::size_t domainNameAt = 10651;
constexpr std::size_t domainNameWidth = 28;

}  // namespace

SetupRecord::SetupRecord(std::span<const std::uint8_t> given) {
  // The fields are taken at once, so the record's 14,699 bytes are not kept
  // for the run; a short record reads as zeros past its end.
  std::vector<std::uint8_t> padded;
  std::span<const std::uint8_t> bytes = given;
  if (given.size() < setupRecordSize) {
    padded.assign(given.begin(), given.end());
    padded.resize(setupRecordSize, 0);
    bytes = padded;
  }
  logFilePath_ = bytes::getZeroEnded(bytes, logFilePathAt, pathWidth);
  inboundDir_ = bytes::getZeroEnded(bytes, inboundDirAt, pathWidth);
  netmailDir_ = bytes::getZeroEnded(bytes, netmailDirAt, pathWidth);
  // The field's last byte is never part of the name.
  sysopName_ = cut(bytes::getZeroEnded(bytes, sysopNameAt, sysopNameWidth), sysopNameMax);
  domainName_ = bytes::getZeroEnded(bytes, domainNameAt, domainNameWidth);
  address_ = FidoAddress{bytes::getU16(bytes, zoneAt), bytes::getU16(bytes, netAt),
                         bytes::getU16(bytes, nodeAt), bytes::getU16(bytes, pointAt)};
}

SetupRecord readSetupRecord(const std::string& path, platform::OpenMode mode) {
  platform::File file;
  ioCheck(file.open(path, mode), path);
  std::vector<std::uint8_t> bytes(setupRecordSize);
  // A shorter file fails here with 100: nothing of a partial record is used.
  ioCheck(file.readExactly(bytes), path);
  ioCheck(file.close(), path);
  return SetupRecord(bytes);
}

std::string findSetupFile() {
  return findInEnvDirsOrStop(setupFileName, std::string(frontDoorEnv), exitMailerFileMissing);
}

}  // namespace pagelet
