#include "support/text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace pagelet {
namespace {

// Arguments are texts of at most 255 characters; a longer argument is taken as
// its first 255, as it would be when handed over as a text.
std::string_view asText(std::string_view text) {
  return text.substr(0, maxTextLength);
}

// Inserts `c` so that it stands at `position` (from 1); a position below 1
// inserts at the start, one past the end appends. The result stays a text.
std::string insertAt(std::string text, int position, char c) {
  std::size_t index = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
  if (index > text.size()) {
    index = text.size();
  }
  text.insert(index, 1, c);
  return cut(text, maxTextLength);
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The one reading of a number shared by the three text-to-number operations.
std::optional<std::int32_t> readNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) {
      return std::nullopt;
    }
    std::uint32_t pattern = 0;
    int significant = 0;
    for (; i < text.size(); ++i) {
      const int digit = hexDigitValue(text[i]);
      if (digit < 0) {
        return std::nullopt;
      }
      if (pattern != 0 || digit != 0) {
        if (++significant > 8) {
          return std::nullopt;
        }
      }
      pattern = (pattern << 4U) | static_cast<std::uint32_t>(digit);
    }
    // Hexadecimal is a 32-bit pattern: $FFFFFFFF is -1, and "-" negates the pattern.
    if (negative) {
      pattern = 0U - pattern;
    }
    return static_cast<std::int32_t>(pattern);
  }
  if (i == text.size()) {
    return std::nullopt;
  }
  // The magnitude of the smallest 32-bit value is the largest one may reach.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) {
      return std::nullopt;
    }
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

std::vector<std::string_view> pathParts(std::string_view path, bool resolveDots) {
  // Sized once: a run splits a few dozen paths, and a vector grown by
  // doubling allocates again at each step.
  std::vector<std::string_view> parts;
  parts.reserve(static_cast<std::size_t>(std::count_if(path.begin(), path.end(), isPathSeparator)) +
                1);
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !isPathSeparator(path[end])) {
      ++end;
    }
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(std::min(path.size(), end + 1));
    if (part.empty() || (resolveDots && part == ".")) {
      continue;
    }
    if (resolveDots && part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}

std::string hex8(std::uint32_t value) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string result;
  for (int shift = 28; shift >= 0; shift -= 4) {
    result.push_back(digits[(value >> static_cast<unsigned>(shift)) & 0xFU]);
  }
  return result;
}

std::string longToText(std::int32_t value) {
  // Widened so that the smallest value has a magnitude to print.
  const std::int64_t wide = value;
  std::uint64_t magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return wide < 0 ? "-" + digits : digits;
}

std::string wordToText(std::uint16_t value) {
  return longToText(value);
}

std::string twoDigits(std::uint16_t value) {
  const std::string text = wordToText(value);
  return text.size() == 1 ? "0" + text : text;
}

std::int32_t textToLong(std::string_view text) {
  return readNumber(asText(text)).value_or(0);
}

std::int16_t textToInt(std::string_view text) {
  return static_cast<std::int16_t>(textToWord(text));
}

std::string padLeft(std::string_view text, std::uint8_t width, char fill) {
  text = asText(text);
  if (text.size() <= width) {
    return std::string(width - text.size(), fill) + std::string(text);
  }
  // Too long: the text is cut on the left.
  return std::string(text.substr(text.size() - width));
}

std::string rightChars(std::uint8_t count, std::string_view text) {
  text = asText(text);
  if (count > text.size()) {
    return std::string(text);
  }
  return std::string(text.substr(text.size() - count));
}

std::string withoutControlBytes(std::string_view text) {
  std::string visible(text);
  std::replace_if(visible.begin(), visible.end(), isControlByte, controlPlaceholder);
  return visible;
}

std::string trimBlanks(std::string_view text) {
  text = asText(text);
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  return std::string(text);
}

std::string groupThousands(std::string_view text) {
  std::string t = trimBlanks(text);
  if (t.size() > 3) {
    t = insertAt(t, static_cast<int>(t.size()) - 2, ',');
  }
  // Each further separator goes three places before the leftmost one.
  for (const std::size_t longerThan : {std::size_t{7}, std::size_t{11}}) {
    if (t.size() > longerThan) {
      const int firstComma = static_cast<int>(t.find(',')) + 1;
      t = insertAt(t, firstComma - 3, ',');
    }
  }
  return t;
}

std::string squeezeSpaces(std::string_view text) {
  text = asText(text);
  std::string result;
  for (const char c : text) {
    if (c == ' ' && !result.empty() && result.back() == ' ') {
      continue;
    }
    result.push_back(c);
  }
  return result;
}

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = upperAscii(c);
  }
  return upper;
}

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = lowerAscii(c);
  }
  return lower;
}

}  // namespace pagelet
