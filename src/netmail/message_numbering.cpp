#include "netmail/message_numbering.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/text.h"

namespace pagelet {
namespace {

// The directory search's "*.MSG": the extension, matched without regard to
// case. Its four bytes are compared at once, each letter with its case bit
// set: only 'M' and 'm' then give 'm', and so on for 'S' and 'G'.
bool hasMsgExtension(std::string_view name) {
  constexpr std::size_t size = messageExtension.size();
  if (name.size() < size) {
    return false;
  }
  std::uint32_t tail = 0;
  std::uint32_t lowered = 0;
  std::uint32_t caseBits = 0;
  static_assert(sizeof tail == size);
  std::memcpy(&tail, name.data() + name.size() - size, size);
  std::memcpy(&lowered, ".msg", size);
  std::memcpy(&caseBits, "\0\x20\x20\x20", size);
  return (tail | caseBits) == lowered;
}

// The number part of a *.MSG name, up to its first '.'. Read first as all of
// the name before the extension: a '.' there makes the reading 0, so a number
// other than 0 is the one up to the first '.' as well, and only a 0 (a rare
// name) needs the search for that '.'.
std::uint16_t messageNumber(std::string_view name) {
  const std::string_view stem = name.substr(0, name.size() - messageExtension.size());
  if (const std::uint16_t number = textToWord(stem); number != 0) {
    return number;
  }
  return textToWord(name.substr(0, name.find('.')));
}

struct Scan {
  // The highest message number, counting from 1: the new message's is one more.
  std::uint16_t lastNumber = 1;
  // The greatest number of any *.MSG entry (0 included); -1 while there is none.
  int greatestSeen = -1;
  // That entry's extension, as it is spelled there: all that
  // extensionInDirectoryCase takes from that name. Kept in place: in a
  // listing in ascending order every name is the greatest so far.
  std::array<char, messageExtension.size()> greatestExtension{};
};

// Starts at 1, so that a directory with no messages gives 2 and 1.MSG is
// never chosen. The walk reports nothing: an unreadable directory has no entries.
Scan scanMessages(std::string_view directory) {
  Scan scan;
  platform::forEachDirectoryEntry(std::string(directory), [&](std::string_view name) {
    if (!hasMsgExtension(name)) {
      return;
    }
    const std::uint16_t number = messageNumber(name);
    if (number > scan.lastNumber) {
      scan.lastNumber = number;
    }
    if (number > scan.greatestSeen) {
      scan.greatestSeen = number;
      std::copy(name.end() - static_cast<std::ptrdiff_t>(messageExtension.size()), name.end(),
                scan.greatestExtension.begin());
    }
  });
  return scan;
}

// The extension, given in upper case as composed, that a new message takes.
// Where every program matches names without regard to case it stays as
// given. Elsewhere tossers open "N.msg" and miss "N.MSG", so it takes the case
// the directory already uses: that of `example`, the extension of its
// highest-numbered message (empty when there is none), else that of the
// directory's own name, lower case when that has no upper-case letter.
std::string extensionInDirectoryCase(std::string_view directory, std::string_view extension,
                                     std::string_view example) {
  if (platform::systemIgnoresNameCase()) {
    return std::string(extension);
  }
  if (!example.empty() && example.size() >= extension.size()) {
    const std::string_view tail = example.substr(example.size() - extension.size());
    if (equalIgnoringAsciiCase(tail, extension)) {
      return std::string(tail);
    }
  }
  const std::string name = platform::directoryOwnName(std::string(directory));
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return std::string(extension);
  }
  return lowerAscii(extension);
}

}  // namespace

NextMessage nextMessage(std::string_view directory) {
  const Scan scan = scanMessages(directory);
  NextMessage next;
  next.number =
      scan.lastNumber == highestMessageNumber ? 0 : static_cast<std::uint16_t>(scan.lastNumber + 1);
  next.extension = extensionInDirectoryCase(
      directory, messageExtension,
      scan.greatestSeen >= 0
          ? std::string_view(scan.greatestExtension.data(), scan.greatestExtension.size())
          : std::string_view());
  return next;
}

}  // namespace pagelet
