/*
 * Gives the words for a DOS error code in two ways. errorTextForCode is a plain lookup that
 * returns an empty view for a code it does not know. dosErrorText goes through it but remembers
 * its last words in lastErrorText, so its answer depends on the calls before it; clearErrorText
 * empties that memory, and the run does so before anything else. The lookup rests on errorWords
 * and errorStarts agreeing, and the second is worked out from the first at compile time.
 */
#include "dos/dos_error_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace pagelet {
namespace {

// The extended error codes 0..88 and their words. The misspellings are
// deliberate: the messages read as they always have. The words lie one after
// another, each ended by a zero byte, with a table of where each starts: a
// table of pointers would be 89 relocations more for the loader at every
// start, in the pages of the program it must write.
constexpr char errorWords[] =
    "No error\0"                             // 0
    "Invalid function\0"                     // 1
    "File not found\0"                       // 2
    "Path not found\0"                       // 3
    "Too many file handles open\0"           // 4
    "Access denied\0"                        // 5
    "Invalid handle\0"                       // 6
    "Memory control blocks destroyed\0"      // 7
    "Insufficient memory\0"                  // 8
    "Invalid memory block address\0"         // 9
    "Invalid environment\0"                  // 10
    "Invalid format\0"                       // 11
    "Invalid access code\0"                  // 12
    "Invalid data\0"                         // 13
    "Reserved\0"                             // 14
    "Invalid drive\0"                        // 15
    "Attempt to remove current directory\0"  // 16
    "Not same device\0"                      // 17
    "No more files\0"                        // 18
    "Disk write-protected\0"                 // 19
    "Unkown unit\0"                          // 20
    "Drive not ready\0"                      // 21
    "Unkown command\0"                       // 22
    "CRC error\0"                            // 23
    "Bad request structure length\0"         // 24
    "Seek error\0"                           // 25
    "Unknown media type\0"                   // 26
    "Sector not found\0"                     // 27
    "Out of paper\0"                         // 28
    "Write fault\0"                          // 29
    "Read fault\0"                           // 30
    "General failrure\0"                     // 31
    "Sharing violation\0"                    // 32
    "Lock violation\0"                       // 33
    "Invalid disk change\0"                  // 34
    "FCB unavailable\0"                      // 35
    "Sharing buffer overflow\0"              // 36
    "Reserved\0"                             // 37
    "Reserved\0"                             // 38
    "Reserved\0"                             // 39
    "Reserved\0"                             // 40
    "Reserved\0"                             // 41
    "Reserved\0"                             // 42
    "Reserved\0"                             // 43
    "Reserved\0"                             // 44
    "Reserved\0"                             // 45
    "Reserved\0"                             // 46
    "Reserved\0"                             // 47
    "Reserved\0"                             // 48
    "Reserved\0"                             // 49
    "Network request not supported\0"        // 50
    "Remote computer not listening\0"        // 51
    "Duplicate name on network\0"            // 52
    "Network name not found\0"               // 53
    "Network busy\0"                         // 54
    "Network adapter error\0"                // 55
    "Net BIOS command limit exceeded\0"      // 56
    "Network adapter error\0"                // 57
    "Incorrect network response\0"           // 58
    "Unexpected network error\0"             // 59
    "Incompatible remote adapter\0"          // 60
    "Print queue full\0"                     // 61
    "Not enough space for print file\0"      // 62
    "Print file deleted\0"                   // 63
    "Network name deleted\0"                 // 64
    "Access denied\0"                        // 65
    "Network device type incorrect\0"        // 66
    "Network name not found\0"               // 67
    "Network name limit exceeded\0"          // 68
    "Net BIOS session limit exceeded\0"      // 69
    "Temporarily paused\0"                   // 70
    "Network request not accepted\0"         // 71
    "Print or disk redirection is paused\0"  // 72
    "Reserved\0"                             // 73
    "Reserved\0"                             // 74
    "Reserved\0"                             // 75
    "Reserved\0"                             // 76
    "Reserved\0"                             // 77
    "Reserved\0"                             // 78
    "Reserved\0"                             // 79
    "File exists\0"                          // 80
    "Reserved\0"                             // 81
    "Cannot make directory entry\0"          // 82
    "Fail on INT 24\0"                       // 83
    "Too many redirections\0"                // 84
    "Duplicate redirection\0"                // 85
    "Invalid password\0"                     // 86
    "Invalid parameter\0"                    // 87
    "Network data fault";                    // 88

// Codes 0 to 88. It must grow with errorWords; the table of starts has one entry more, for the
// end.
constexpr std::size_t errorCount = 89;

// Where each code's words start in errorWords, and past the last, the end.
constexpr std::array<std::uint16_t, errorCount + 1> errorStarts = [] {
  std::array<std::uint16_t, errorCount + 1> starts{};
  // Code 0 keeps the 0 the array is filled with, so the first start to be written is that of code
  // 1.
  std::size_t code = 1;
  // The bound leaves out the zero byte that the literal itself adds after the words of 88; the end
  // is set after the loop instead.
  for (std::size_t at = 0; at + 1 < sizeof errorWords; ++at) {
    if (errorWords[at] == '\0') {
      // The next words start just past a zero byte: "No error" fills 0 to 7 with its zero at 8, so
      // code 1 starts at 9; "Invalid function" has its zero at 25, so code 2 starts at 26. The
      // cast holds while all the words together stay below 65536 bytes.
      starts.at(code++) = static_cast<std::uint16_t>(at + 1);
    }
  }
  // sizeof counts the literal's closing zero, so the words of 88 are followed by one byte to take
  // off, as those of the other codes are.
  starts.at(errorCount) = static_cast<std::uint16_t>(sizeof errorWords);
  return starts;
}();
// With a word too few, the start of 88 would still be 0 and the build would stop here.
static_assert(errorStarts[errorCount - 1] != 0 && errorStarts[errorCount - 1] < sizeof errorWords,
              "one word for each of the 89 codes");

// Not DOS's but the run-time's own error, so the held text of the last DOS
// call never takes it; the report of an I/O stop names it.
constexpr std::string_view readPastEndText = "Read past end of file";

// The words last given out; a code without an entry leaves them standing.
std::string lastErrorText;

// The sign is tested before the cast, which would turn a negative code into a huge index.
bool hasEntry(int code) {
  return code >= 0 && static_cast<std::size_t>(code) < errorCount;
}

}  // namespace

std::string_view errorTextForCode(int code) {
  // This code is answered ahead of the table, since its words are not among those of errorWords.
  if (code == platform::dosError::readPastEndOfFile) {
    return readPastEndText;
  }
  // The empty view means "no words": codeWords then falls back on the number, and the I/O stop's
  // report leaves out its brackets.
  if (!hasEntry(code)) {
    return {};
  }
  const auto at = static_cast<std::size_t>(code);
  // The length is the distance to the next start less the zero byte: for code 1, 26 - 9 - 1 = 16,
  // the letters and blank of "Invalid function". The view points into the constant array, so it
  // stays valid for the whole run.
  return {errorWords + errorStarts.at(at), errorStarts.at(at + 1) - errorStarts.at(at) - 1U};
}

// After this, dosErrorText gives an empty text until it is asked for a code that has an entry.
void clearErrorText() {
  lastErrorText.clear();
}

std::string dosErrorText(int code) {
  // Only a code with an entry replaces the held text: 5 gives "Access denied", and 200 after it
  // gives "Access denied" again.
  if (hasEntry(code)) {
    lastErrorText = std::string(errorTextForCode(code));
  }
  return lastErrorText;
}

}  // namespace pagelet
