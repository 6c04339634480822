// Text and number operations from which the records, log lines and the cover
// message are composed. Texts are code page 437 bytes of at most 255
// characters; positions count from 1, and 0 means none. Nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagelet {

inline constexpr std::size_t maxTextLength = 255;

// An ASCII letter in upper case, any other byte as it is: DOS's case rule for
// names and options. Inline, since name lookups call it per character.
constexpr char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string upperAscii(std::string_view text);
constexpr char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lowerAscii(std::string_view text);

// Equal but for the case of ASCII letters, as DOS compares names.
constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) {
      return false;
    }
  }
  return true;
}

// A path text that begins with a drive letter and its colon ("C:", "c:\FD").
constexpr bool hasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// '\' and '/' both separate directories, on every system.
constexpr bool isPathSeparator(char c) {
  return c == '/' || c == '\\';
}

// The directory part of a path text, up to and with its last separator or
// drive colon ("C:\FD\" of "C:\FD\SETUP.FD"); empty for a bare name.
constexpr std::string_view directoryPartOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

// The non-empty parts of a path text between its separators. With
// `resolveDots`, "." is dropped and ".." takes back the part before it (at
// the root there is none to take): the path resolved by name, as DOS does.
std::vector<std::string_view> pathParts(std::string_view path, bool resolveDots);

// The byte that stands for a control byte (0x00-0x1F, 0x7F) of outside text
// in everything written from it, and for a C1 byte (0x80-0x9F) on a terminal
// that shows raw bytes: visible, and the same in every code page.
inline constexpr char controlPlaceholder = '?';

constexpr bool isControlByte(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
}

// The text with each control byte replaced by controlPlaceholder.
std::string withoutControlBytes(std::string_view text);

// Cuts a text to a declared maximum: every cut in the program goes through here.
inline std::string cut(std::string_view text, std::size_t maxLength) {
  return std::string(text.substr(0, maxLength));
}

std::string hex8(std::uint32_t value);
std::string longToText(std::int32_t value);
std::string wordToText(std::uint16_t value);
std::string twoDigits(std::uint16_t value);

// Leading spaces, optional sign, then decimal digits or '$' and hex digits,
// up to the end of the text; anything else reads as 0.
std::int32_t textToLong(std::string_view text);
std::int16_t textToInt(std::string_view text);
// The low 16 bits of textToLong: a value that does not fit is not rejected.
// Plain digits, the form of nearly every number read (a directory of tens of
// thousands of messages is read name by name), are read here in one step:
// nine of them stay below 2^31, where the general reading gives the same.
inline std::uint16_t textToWord(std::string_view text) {
  constexpr std::size_t plainDigitsMax = 9;
  if (!text.empty() && text.size() <= plainDigitsMax) {
    std::uint32_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (i == text.size()) {
      return static_cast<std::uint16_t>(value & 0xFFFFU);
    }
  }
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(textToLong(text)) & 0xFFFFU);
}

std::string padLeft(std::string_view text, std::uint8_t width, char fill);
std::string rightChars(std::uint8_t count, std::string_view text);

std::string trimBlanks(std::string_view text);
std::string groupThousands(std::string_view text);

// Every run of blanks becomes one blank (the first blank of the first pair is
// deleted until no pair is left).
std::string squeezeSpaces(std::string_view text);

}  // namespace pagelet
