// The netmail cover message's layout: an FTS-0001 stored message to the
// sysop, with the received fax attached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mailer/setup_record.h"
#include "platform/platform.h"
#include "support/fax_record.h"

namespace pagelet {

inline constexpr std::size_t messageHeaderSize = 190;

// The header's date field: "05 Mar 94  14:07:09".
std::string messageDateText(const platform::DateTime& now);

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

}  // namespace pagelet
