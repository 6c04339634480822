// The netmail cover message: an FTS-0001 stored message to the sysop, with
// the received fax attached, filed in FrontDoor's netmail directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/setup_record.h"
#include "netmail/msgid_serial.h"
#include "platform/platform.h"
#include "support/fax_record.h"

namespace pagelet {

inline constexpr std::size_t messageHeaderSize = 190;

// The whole message file: the 190-byte header and the eleven CR-ended lines.
std::vector<std::uint8_t> coverMessageBytes(const FaxRecord& fax,
                                            const std::string& sizeWithSeparators,
                                            const SetupRecord& setup, const std::string& dateText,
                                            std::uint32_t msgidValue);

// "2:280/1", or "2:280/1.7" for a point.
std::string addressText(const FidoAddress& address);

// The netmail directory of SETUP.FD as the prefix of the names filed there:
// a path stored without its trailing separator ("C:\FD\NETMAIL") gets one,
// or the message would be filed beside the directory, where no mailer looks.
std::string netmailDirectory(const SetupRecord& setup);

// PAGELET.TMP in the netmail directory, the work file a message is written to.
std::string workFilePath(const std::string& netmailDir);

// The end of a run whose netmail work file cannot be created: the line on
// standard error (standard output says nothing) and exit 2.
[[noreturn]] void stopForWorkFile(int code, const std::string& path);

// The end of a run that finds no message number left in the netmail
// directory (the highest, 65535, taken): the line on standard error and exit
// 2, as for a work file that cannot be made, for no message can be filed.
[[noreturn]] void stopForNoNumberLeft(const std::string& netmailDir, std::string_view what);

// This run's work file in the netmail directory, taken before anything is
// written so that a directory that refuses it ends the run first (exit 2, as
// the writer gives it), and held until the message is filed. One that goes
// unused is removed again.
class WorkFile {
 public:
  explicit WorkFile(const std::string& netmailDir);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  WorkFile(WorkFile&& other) noexcept = default;
  WorkFile& operator=(WorkFile&& other) noexcept = default;

  platform::File& file() { return file_; }
  const std::string& path() const { return path_; }

 private:
  platform::File file_;
  std::string path_;
};

// SETUP.FD found again as the writer finds it (its three lines and exit 1
// when it is gone) and read whole (an I/O stop when it does not read).
SetupRecord readSetupForCoverMessage();

// Composes the message from `setup`, with the next MSGID serial taken from
// `serial`, in the work file taken before and files it under the next free
// number; failures are I/O stops.
void writeCoverMessage(const FaxRecord& fax, const std::string& sizeWithSeparators,
                       const SetupRecord& setup, WorkFile& work, MsgidSerialFile& serial);

}  // namespace pagelet
