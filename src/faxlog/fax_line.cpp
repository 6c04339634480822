#include "faxlog/fax_line.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "support/text.h"

namespace pagelet {
namespace {

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The characters of columns first..first+width-1 (from 1), as many as the line has.
std::string_view columns(std::string_view line, std::size_t first, std::size_t width) {
  if (line.size() < first) {
    return {};
  }
  return line.substr(first - 1, width);
}

// Two digits, or a blank and a digit: a number as the receiver right-aligns it.
bool isTwoDigitNumber(std::string_view column) {
  return column.size() == 2 && (isDigit(column[0]) || column[0] == ' ') && isDigit(column[1]);
}

// Between the numbers of columns 1-17: a blank or punctuation ('-', ':', '/', '.').
bool isSeparator(char c) {
  const auto byte = static_cast<unsigned char>(c);
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return byte >= 0x20 && byte < 0x7F && !isDigit(c) && !letter;
}

bool isDateTimeAndDuration(std::string_view line) {
  if (line.size() < 17) {
    return false;
  }
  for (const std::size_t first : {1U, 4U, 7U, 10U, 13U, 16U}) {
    if (!isTwoDigitNumber(columns(line, first, 2))) {
      return false;
    }
  }
  return std::ranges::all_of(std::array<std::size_t, 5>{3, 6, 9, 12, 15},
                             [&line](std::size_t column) { return isSeparator(line[column - 1]); });
}

bool isDigitsAndBlanks(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return isDigit(c) || c == ' '; });
}

// A character DOS allows in a name: letters, digits, the punctuation of the
// 8.3 rules and the 8-bit letters of the code page.
bool isNameCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) {
    return true;
  }
  if (isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    return true;
  }
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool isNamePart(std::string_view part, std::size_t maxLength) {
  return !part.empty() && part.size() <= maxLength && std::ranges::all_of(part, isNameCharacter);
}

// "FAX0010.FAX", "FAX1": one to eight characters, then optionally a dot and one
// to three. Neither '\', '/', ':' nor a second dot can stand in it, so the
// name stays in the directory it is joined to.
bool isPlainFileName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    return isNamePart(name, 8);
  }
  return isNamePart(name.substr(0, dot), 8) && isNamePart(name.substr(dot + 1), 3);
}

// A number column: leading blanks, then a decimal whole number, optionally
// signed, that reaches the end of the column; anything else is 0. That is
// textToInt's reading without its '$' hexadecimal.
std::int16_t columnNumber(std::string_view text) {
  return text.find('$') == std::string_view::npos ? textToInt(text) : std::int16_t{0};
}

// A text field of the record: the characters of its columns, control bytes
// made visible.
std::string field(std::string_view line, std::size_t first, std::size_t width) {
  return withoutControlBytes(columns(line, first, width));
}

}  // namespace

LineFault faxLineFault(std::string_view line) {
  if (line.find_first_not_of(' ') == std::string_view::npos) {
    return LineFault::blank;
  }
  if (!isDateTimeAndDuration(line)) {
    return LineFault::dateTime;
  }
  if (!isDigitsAndBlanks(columns(line, 18, 8)) || !isDigitsAndBlanks(columns(line, 27, 5))) {
    return LineFault::sizeSpeed;
  }
  if (!isPlainFileName(trimBlanks(columns(line, 33, 11)))) {
    return LineFault::fileName;
  }
  return LineFault::none;
}

std::string_view faultText(LineFault fault) {
  switch (fault) {
    case LineFault::none:
      return "it is a fax line";
    case LineFault::blank:
      return "it is blank";
    case LineFault::dateTime:
      return "columns 1-17 hold no date, time and duration";
    case LineFault::sizeSpeed:
      return "columns 18-31 hold no size and speed";
    case LineFault::fileName:
      return "columns 33-43 hold no plain file name";
  }
  return {};
}

FaxRecord parseFaxLine(std::string_view line) {
  FaxRecord fax;
  fax.line = cut(line, maxTextLength);
  fax.month = columnNumber(columns(line, 1, 2));
  fax.dayColumns = field(line, 4, 2);
  fax.day = columnNumber(fax.dayColumns);
  fax.hour = columnNumber(columns(line, 7, 2));
  fax.minute = columnNumber(columns(line, 10, 2));
  fax.durationMinutes = field(line, 13, 2);
  fax.durationSeconds = field(line, 16, 2);
  fax.sizeText = field(line, 18, 8);
  fax.speed = field(line, 27, 5);
  fax.faxFile = field(line, 33, 11);
  fax.remoteId = field(line, 46, 20);
  fax.pages = field(line, 68, 2);
  fax.status = field(line, 72, 8);
  return fax;
}

}  // namespace pagelet
