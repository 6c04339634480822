// Checks of a text's shape where a value follows the clock: '9' stands for a
// digit, 'x' for a lower-case hex digit, 'A' and 'a' for an upper- and a
// lower-case letter; any other character stands for itself.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace pagelet::test {

inline bool hasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    bool fits = false;
    switch (shape[i]) {
      case '9':
        fits = c >= '0' && c <= '9';
        break;
      case 'x':
        fits = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        break;
      case 'A':
        fits = c >= 'A' && c <= 'Z';
        break;
      case 'a':
        fits = c >= 'a' && c <= 'z';
        break;
      default:
        fits = c == shape[i];
        break;
    }
    if (!fits) {
      return false;
    }
  }
  return true;
}

// The eight hex digits of a message text's leading MSGID line, when the line
// begins with `prefix` ("\x01MSGID: 1:1/1@x "); empty otherwise.
inline std::string msgidDigits(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) {
    return {};
  }
  const std::string_view digits = text.substr(prefix.size(), 9);
  return hasShape(digits, "xxxxxxxx\r") ? std::string(digits.substr(0, 8)) : std::string();
}

// A message (its bytes or its text) with the eight hex digits of its MSGID
// line written as '#': the serial behind them is the system's own count, one
// further on for every message begun, so a run that failed after taking one
// leaves the next run's message a serial later than a reference run's.
template <typename Message>
Message withoutMsgidSerial(Message message) {
  const std::string_view label = "\x01MSGID: ";
  const auto at = std::search(message.begin(), message.end(), label.begin(), label.end());
  if (at == message.end()) {
    return message;
  }
  // The blank between the address and the serial.
  const auto blank = std::find(at + static_cast<std::ptrdiff_t>(label.size()), message.end(), ' ');
  if (blank != message.end() && message.end() - blank > 8) {
    std::fill(blank + 1, blank + 9, '#');
  }
  return message;
}

}  // namespace pagelet::test
