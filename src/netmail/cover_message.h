// The netmail cover message: an FTS-0001 stored message to the sysop, with
// the received fax attached, filed in FrontDoor's netmail directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/setup_record.h"
#include "platform/platform.h"
#include "support/fax_record.h"

namespace pagelet {

inline constexpr std::size_t messageHeaderSize = 190;

// The cover message as a value: composed once, from the fax, SETUP.FD, the
// filing date and the MSGID value; the writer files exactly these bytes and
// the dry run shows exactly these fields.
struct CoverMessage {
  std::string from;              // the program and its version
  std::string to;                // the sysop, cut to the field's 36
  std::string subject;           // the attached file: the tosser's list of files to send
  std::string date;              // "05 Mar 94  14:07:09"
  FidoAddress address;           // from and to alike: the message goes to the system's own sysop
  std::string text;              // the eleven lines after the header, each ended by a lone CR
  std::uint32_t msgidValue = 0;  // the MSGID's serial, in the text as eight hex digits

  // The whole message file: the 190-byte header, then the text.
  std::vector<std::uint8_t> bytes() const;
};

CoverMessage composeCoverMessage(const FaxRecord& fax, const SetupRecord& setup,
                                 const std::string& dateText, std::uint32_t msgidValue);

// "2:280/1", or "2:280/1.7" for a point.
std::string addressText(const FidoAddress& address);

// The file the message attaches, which is also its subject: a tosser reads a
// file-attach subject as the list of files to send, so it names the inbound
// fax directory (with a separator where SETUP.FD has none) and the fax's
// plain file name, without blanks; cut to the subject's 72 characters.
std::string attachedFile(const SetupRecord& setup, const FaxRecord& fax);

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
  // The work file a run that died left at `path`, taken again to finish its
  // message; none when another live run holds that name (an I/O stop for
  // any other failure).
  static std::optional<WorkFile> takeOver(const std::string& path);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  WorkFile(WorkFile&& other) noexcept = default;
  WorkFile& operator=(WorkFile&& other) noexcept = default;

  platform::File& file() { return file_; }
  const std::string& path() const { return path_; }

  // Once the ledger names it: a failure no longer removes it, since a work
  // file that is gone means the message was filed. The next run writes it
  // whole again and files it.
  void keepOnFailure() { keep_ = true; }
  bool keptOnFailure() const { return keep_; }

 private:
  WorkFile() = default;
  platform::File file_;
  std::string path_;
  bool keep_ = false;
};

// SETUP.FD found again as the writer finds it (its three lines and exit 1
// when it is gone) and read whole (an I/O stop when it does not read).
SetupRecord readSetupForCoverMessage(platform::OpenMode mode = platform::OpenMode::readWrite);

// Writes the message into the work file taken before and files it in
// `netmailDir` (netmailDirectory) under the next free number; failures are
// I/O stops.
void writeCoverMessage(const CoverMessage& message, const std::string& netmailDir, WorkFile& work);

}  // namespace pagelet
