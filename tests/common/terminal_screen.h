// What a terminal shows of a program's output, for checks that hold however
// the colours and the cursor were driven: Wine's console, for one, redraws
// the screen it keeps instead of passing the program's bytes through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pagelet::test {

// The text on the screen, a line per row with trailing blanks dropped. It
// follows CR, LF, the cursor moving forward (CSI n C) and clear to the end of
// the line (CSI K); other sequences show nothing.
inline std::string screenText(std::string_view raw) {
  std::vector<std::vector<std::string>> rows(1);  // one UTF-8 character per cell
  std::size_t row = 0;
  std::size_t column = 0;
  std::size_t i = 0;
  while (i < raw.size()) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < raw.size() && (raw[end] < '@' || raw[end] > '~')) {
        ++end;
      }
      const std::string parameters(raw.substr(i + 2, end - i - 2));
      const char command = end < raw.size() ? raw[end] : '\0';
      if (command == 'C') {
        column += parameters.empty() ? 1 : std::stoul(parameters);
      } else if (command == 'K' && rows[row].size() > column) {
        rows[row].resize(column);
      }
      i = end + 1;
      continue;
    }
    if (byte == '\r' || byte == '\n') {
      column = 0;
      if (byte == '\n' && ++row == rows.size()) {
        rows.emplace_back();
      }
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (rows[row].size() <= column) {
      rows[row].resize(column + 1, " ");
    }
    rows[row][column++] = std::string(raw.substr(i, length));
    i += length;
  }
  std::string text;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (const std::string& cell : rows[r]) {
      line += cell;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    if (r + 1 < rows.size()) {
      text += '\n';
    }
  }
  return text;
}

// The foreground colours set, in order, as ANSI codes (93 yellow, 96 cyan,
// 91 red; 0 back to normal), each change once.
inline std::vector<int> foregroundColours(std::string_view raw) {
  std::vector<int> colours;
  std::size_t at = 0;
  while ((at = raw.find("\x1b[", at)) != std::string_view::npos) {
    std::size_t end = at + 2;
    while (end < raw.size() && (raw[end] < '@' || raw[end] > '~')) {
      ++end;
    }
    if (end < raw.size() && raw[end] == 'm') {
      int colour = 0;
      std::string_view parameters = raw.substr(at + 2, end - at - 2);
      while (!parameters.empty()) {
        const std::size_t semicolon = std::min(parameters.find(';'), parameters.size());
        const int code = std::stoi(std::string(parameters.substr(0, semicolon)));
        if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
          colour = code;
        }
        parameters.remove_prefix(std::min(parameters.size(), semicolon + 1));
      }
      if (colours.empty() || colours.back() != colour) {
        colours.push_back(colour);
      }
    }
    at = end;
  }
  return colours;
}

}  // namespace pagelet::test
