#include "netmail/message_layout.h"

#include <algorithm>
#include <span>

#include "dos/file_search.h"
#include "support/bytes.h"
#include "support/calendar_names.h"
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

constexpr char controlByte = '\x01';
constexpr char lineEnd = '\r';

}  // namespace

std::string messageDateText(const platform::DateTime& now) {
  const auto twoDigitField = [](std::int32_t value) { return padLeft(longToText(value), 2, '0'); };
  return twoDigitField(now.day) + " " + std::string(monthName(now.month)) + " " +
         rightChars(2, longToText(now.year)) + "  " + twoDigitField(now.hour) + ":" +
         twoDigitField(now.minute) + ":" + twoDigitField(now.second);
}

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
  const std::string& inboundDir = setup.inboundDir();
  const std::string name = trimBlanks(fax.faxFile);
  // A SETUP.FD with no inbound fax directory gives the name alone.
  return cut(inboundDir.empty() ? name : joinPath(inboundDir, name), subjectWidth);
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

}  // namespace pagelet
