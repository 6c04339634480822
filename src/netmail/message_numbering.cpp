#include "netmail/message_numbering.h"

#include <cctype>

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
    if (std::toupper(static_cast<unsigned char>(tail[i])) != extension[i]) {
      return false;
    }
  }
  return true;
}

std::string twoDigitField(std::int32_t value) {
  return padLeft(longToText(value), 2, '0');
}

}  // namespace

std::uint16_t nextMessageNumber(std::string_view directory) {
  // Starts at 1, so that a directory with no messages gives 2 and 1.MSG is
  // never chosen. The walk reports nothing: an unreadable directory has no entries.
  std::uint16_t highest = 1;
  for (const std::string& name : platform::directoryEntries(std::string(directory))) {
    if (!hasMsgExtension(name)) {
      continue;
    }
    const std::uint16_t number = textToWord(nthField(name, '.', 1));
    if (number > highest) {
      highest = number;
    }
  }
  return static_cast<std::uint16_t>(highest + 1);
}

std::string messageDateText(const platform::DateTime& now) {
  return twoDigitField(now.day) + " " + std::string(monthName(now.month)) + " " +
         rightChars(2, longToText(now.year)) + "  " + twoDigitField(now.hour) + ":" +
         twoDigitField(now.minute) + ":" + twoDigitField(now.second);
}

}  // namespace pagelet
