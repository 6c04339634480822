// FrontDoor's SETUP.FD, read as one fixed-size record; never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace pagelet {

inline constexpr std::size_t setupRecordSize = 14699;

// FrontDoor's configuration file, found through its FD environment variable.
inline constexpr std::string_view setupFileName = "SETUP.FD";
inline constexpr std::string_view frontDoorEnv = "FD";

// SETUP.FD's path as FrontDoor finds it: in the current directory or one
// that FD names. Where it is in neither, the run ends with exit 1 after the
// search's three lines on the screen and the places tried on standard error.
std::string findSetupFile();

struct FidoAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;  // 0: not a point
};

// The first 14,699 bytes of SETUP.FD; the layout is documented in setup_record.cpp.
class SetupRecord {
 public:
  explicit SetupRecord(std::span<const std::uint8_t> bytes);

  const std::string& logFilePath() const { return logFilePath_; }  // at most 71 characters
  const std::string& inboundDir() const { return inboundDir_; }    // at most 71
  const std::string& netmailDir() const { return netmailDir_; }    // at most 71
  const std::string& sysopName() const { return sysopName_; }      // at most 36
  const std::string& domainName() const { return domainName_; }    // at most 28
  FidoAddress systemAddress() const { return address_; }

 private:
  std::string logFilePath_;
  std::string inboundDir_;
  std::string netmailDir_;
  std::string sysopName_;
  std::string domainName_;
  FidoAddress address_;
};

// Opens the file for reading and writing (as FrontDoor's record files are
// opened; a dry run looks with OpenMode::readAsIfWriting) and reads one whole
// record; a shorter file is an I/O stop with 100.
SetupRecord readSetupRecord(const std::string& path,
                            platform::OpenMode mode = platform::OpenMode::readWrite);

}  // namespace pagelet
