#include "netmail/message_numbering.h"

#include "support/fax_record.h"
#include "support/text.h"

namespace pagelet {
namespace {

// The directory search's "*.MSG": the extension, matched without regard to case.
bool hasMsgExtension(std::string_view name) {
  constexpr std::string_view extension = ".MSG";
  if (name.size() < extension.size()) {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - extension.size());
  for (std::size_t i = 0; i < extension.size(); ++i) {
    const char c = tail[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != extension[i]) {
      return false;
    }
  }
  return true;
}

// The number part of a message's name, as textToWord reads it. Nearly every
// name is plain digits, read here at once; any other text (blanks, a sign, a
// '$', too many digits) goes through textToWord itself.
std::uint16_t messageNumber(std::string_view part) {
  constexpr std::size_t plainDigitsMax = 9;  // below 2^31: no overflow to mind
  if (part.empty() || part.size() > plainDigitsMax) {
    return textToWord(part);
  }
  std::uint32_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') {
      return textToWord(part);
    }
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return static_cast<std::uint16_t>(value & 0xFFFFU);
}

struct Scan {
  std::uint16_t highest = 1;
  // The extension of the *.MSG entry with the greatest number, as it is
  // spelled there: all that extensionInDirectoryCase takes from that name.
  std::string highestExtension;
};

// Starts at 1, so that a directory with no messages gives 2 and 1.MSG is
// never chosen. The walk reports nothing: an unreadable directory has no entries.
Scan scanMessages(std::string_view directory) {
  Scan scan;
  int greatest = -1;
  platform::forEachDirectoryEntry(std::string(directory), [&](std::string_view name) {
    if (!hasMsgExtension(name)) {
      return;
    }
    // Read in place, up to the first '.': no string is built for a name.
    std::size_t dot = 0;
    while (name[dot] != '.') {
      ++dot;
    }
    const std::uint16_t number = messageNumber(name.substr(0, dot));
    if (number > scan.highest) {
      scan.highest = number;
    }
    if (number > greatest) {
      greatest = number;
      scan.highestExtension = name.substr(name.size() - messageExtension.size());
    }
  });
  return scan;
}

std::string twoDigitField(std::int32_t value) {
  return padLeft(longToText(value), 2, '0');
}

}  // namespace

std::uint16_t nextMessageNumber(std::string_view directory) {
  return static_cast<std::uint16_t>(scanMessages(directory).highest + 1);
}

NextMessage nextMessage(std::string_view directory) {
  const Scan scan = scanMessages(directory);
  NextMessage next;
  next.number = static_cast<std::uint16_t>(scan.highest + 1);
  next.extension = platform::extensionInDirectoryCase(std::string(directory), messageExtension,
                                                      scan.highestExtension);
  return next;
}

std::string messageDateText(const platform::DateTime& now) {
  return twoDigitField(now.day) + " " + std::string(monthName(now.month)) + " " +
         rightChars(2, longToText(now.year)) + "  " + twoDigitField(now.hour) + ":" +
         twoDigitField(now.minute) + ":" + twoDigitField(now.second);
}

}  // namespace pagelet
