// The console on Windows. On a console the texts go out as UTF-16 through
// WriteConsoleW, each code page 437 byte as the glyph a DOS screen shows,
// so "══►" reads right whatever code page the console has; colours are
// console attributes. Redirected to a pipe or a file, the bytes are UTF-8,
// as the POSIX build writes them under a UTF-8 locale, with no colour.
// Lines end with CR LF either way.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/code_page_437.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

namespace {

using win32::fail;

HANDLE output = INVALID_HANDLE_VALUE;
bool onConsole = false;
bool coloured = false;

int writeToConsole(std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ==
            0 ||
        written == 0) {
      return fail(win32::dosErrorFromWin32(GetLastError()));
    }
    text.remove_prefix(written);
  }
  return 0;
}

int writeToFile(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0 ||
        written == 0) {
      return fail(win32::dosErrorFromWin32(GetLastError()));
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace

void initialize() {
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  onConsole =
      output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode) != 0;
  // NO_COLOR, as on POSIX: the texts stay, the colours go.
  coloured = onConsole && environment("NO_COLOR").empty();
  win32::installBreakHandler();
}

int consoleWrite(std::string_view cp437) {
  if (!onConsole) {
    return writeToFile(codePage437ToUtf8(cp437));
  }
  std::wstring glyphs;
  glyphs.reserve(cp437.size());
  for (const char c : cp437) {
    glyphs += static_cast<wchar_t>(codePage437Glyph(static_cast<std::uint8_t>(c)));
  }
  return writeToConsole(glyphs);
}

int consoleLineBreak() {
  return onConsole ? writeToConsole(L"\r\n") : writeToFile("\r\n");
}

// A PC text attribute is a console attribute, but for bit 7: DOS blinks,
// the Windows console takes it as a bright background, so it is left out.
int consoleSetAttribute(std::uint8_t attribute) {
  if (!coloured) {
    return 0;
  }
  if (SetConsoleTextAttribute(output, static_cast<WORD>(attribute & 0x7FU)) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  return 0;
}

int consoleClearToEndOfLine() {
  if (!onConsole) {
    return 0;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output, &info) == 0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  const DWORD count = info.dwSize.X > info.dwCursorPosition.X
                          ? static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X)
                          : 0;
  DWORD done = 0;
  if (FillConsoleOutputCharacterW(output, L' ', count, info.dwCursorPosition, &done) == 0 ||
      FillConsoleOutputAttribute(output, info.wAttributes, count, info.dwCursorPosition, &done) ==
          0) {
    return fail(win32::dosErrorFromWin32(GetLastError()));
  }
  return 0;
}

}  // namespace pagelet::platform
