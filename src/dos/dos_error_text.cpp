#include "dos/dos_error_text.h"

#include <array>

#include "platform/platform.h"

namespace pagelet {
namespace {

// The extended error codes 0..88 and their words. The misspellings are
// deliberate: the messages read as they always have.
constexpr std::array<std::string_view, 89> errorTexts = {
    "No error",                             // 0
    "Invalid function",                     // 1
    "File not found",                       // 2
    "Path not found",                       // 3
    "Too many file handles open",           // 4
    "Access denied",                        // 5
    "Invalid handle",                       // 6
    "Memory control blocks destroyed",      // 7
    "Insufficient memory",                  // 8
    "Invalid memory block address",         // 9
    "Invalid environment",                  // 10
    "Invalid format",                       // 11
    "Invalid access code",                  // 12
    "Invalid data",                         // 13
    "Reserved",                             // 14
    "Invalid drive",                        // 15
    "Attempt to remove current directory",  // 16
    "Not same device",                      // 17
    "No more files",                        // 18
    "Disk write-protected",                 // 19
    "Unkown unit",                          // 20
    "Drive not ready",                      // 21
    "Unkown command",                       // 22
    "CRC error",                            // 23
    "Bad request structure length",         // 24
    "Seek error",                           // 25
    "Unknown media type",                   // 26
    "Sector not found",                     // 27
    "Out of paper",                         // 28
    "Write fault",                          // 29
    "Read fault",                           // 30
    "General failrure",                     // 31
    "Sharing violation",                    // 32
    "Lock violation",                       // 33
    "Invalid disk change",                  // 34
    "FCB unavailable",                      // 35
    "Sharing buffer overflow",              // 36
    "Reserved",                             // 37
    "Reserved",                             // 38
    "Reserved",                             // 39
    "Reserved",                             // 40
    "Reserved",                             // 41
    "Reserved",                             // 42
    "Reserved",                             // 43
    "Reserved",                             // 44
    "Reserved",                             // 45
    "Reserved",                             // 46
    "Reserved",                             // 47
    "Reserved",                             // 48
    "Reserved",                             // 49
    "Network request not supported",        // 50
    "Remote computer not listening",        // 51
    "Duplicate name on network",            // 52
    "Network name not found",               // 53
    "Network busy",                         // 54
    "Network adapter error",                // 55
    "Net BIOS command limit exceeded",      // 56
    "Network adapter error",                // 57
    "Incorrect network response",           // 58
    "Unexpected network error",             // 59
    "Incompatible remote adapter",          // 60
    "Print queue full",                     // 61
    "Not enough space for print file",      // 62
    "Print file deleted",                   // 63
    "Network name deleted",                 // 64
    "Access denied",                        // 65
    "Network device type incorrect",        // 66
    "Network name not found",               // 67
    "Network name limit exceeded",          // 68
    "Net BIOS session limit exceeded",      // 69
    "Temporarily paused",                   // 70
    "Network request not accepted",         // 71
    "Print or disk redirection is paused",  // 72
    "Reserved",                             // 73
    "Reserved",                             // 74
    "Reserved",                             // 75
    "Reserved",                             // 76
    "Reserved",                             // 77
    "Reserved",                             // 78
    "Reserved",                             // 79
    "File exists",                          // 80
    "Reserved",                             // 81
    "Cannot make directory entry",          // 82
    "Fail on INT 24",                       // 83
    "Too many redirections",                // 84
    "Duplicate redirection",                // 85
    "Invalid password",                     // 86
    "Invalid parameter",                    // 87
    "Network data fault",                   // 88
};

// Not DOS's but the run-time's own error, so the held text of the last DOS
// call never takes it; the report of an I/O stop names it.
constexpr std::string_view readPastEndText = "Read past end of file";

// The words last given out; a code without an entry leaves them standing.
std::string lastErrorText;

bool hasEntry(int code) {
  return code >= 0 && static_cast<std::size_t>(code) < errorTexts.size();
}

}  // namespace

std::string_view errorTextForCode(int code) {
  if (code == platform::dosError::readPastEndOfFile) {
    return readPastEndText;
  }
  return hasEntry(code) ? errorTexts[static_cast<std::size_t>(code)] : std::string_view{};
}

void clearErrorText() {
  lastErrorText.clear();
}

std::string dosErrorText(int code) {
  if (hasEntry(code)) {
    lastErrorText = std::string(errorTextForCode(code));
  }
  return lastErrorText;
}

}  // namespace pagelet
