// The console on Windows. On a console the texts go out as UTF-16 through
// WriteConsoleW, each code page 437 byte as the glyph a DOS screen shows,
// so "══►" reads right whatever code page the console has; colours are
// console attributes. Redirected to a pipe or a file, the bytes are UTF-8,
// as the POSIX build writes them under a UTF-8 locale, with no colour.
// Lines end with CR LF either way.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/code_page_437.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

namespace {

HANDLE output = INVALID_HANDLE_VALUE;
bool onConsole = false;
bool coloured = false;
// The console's own colours when the run began, put back when it ends: the
// program's light grey on black is no colour the sysop chose.
WORD consoleColours = 0;
bool coloursChanged = false;

void restoreConsoleColours() {
  if (coloursChanged) {
    (void)SetConsoleTextAttribute(output, consoleColours);
  }
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// Each code page 437 byte as the glyph a DOS screen shows.
std::wstring glyphsOf(std::string_view cp437) {
  std::wstring glyphs;
  glyphs.reserve(cp437.size());
  for (const char c : cp437) {
    glyphs += static_cast<wchar_t>(codePage437Glyph(static_cast<std::uint8_t>(c)));
  }
  return glyphs;
}

// These two return the DOS code of a failure without recording it: standard
// error's line must not take the place of the failure it explains.
int writeToConsole(HANDLE handle, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ==
            0 ||
        written == 0) {
      return win32::dosErrorFromWin32(GetLastError());
    }
    text.remove_prefix(written);
  }
  return 0;
}

int writeToFile(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0 ||
        written == 0) {
      return win32::dosErrorFromWin32(GetLastError());
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

int recorded(int code) {
  return code == 0 ? 0 : fail(code);
}

// A line and its CR LF in one write, to a console or to a file or pipe.
int writeLineTo(HANDLE handle, bool console, std::string_view cp437) {
  return console ? writeToConsole(handle, glyphsOf(cp437) + L"\r\n")
                 : writeToFile(handle, codePage437ToUtf8(cp437) + "\r\n");
}

// A standard handle that is missing (none given, or a value that names
// nothing) is never taken as it is: a file opened later may get that very
// value, and the console's lines would be written into it. Each such one is
// set to NUL, which takes every write and reads as empty.
void replaceMissingStandardHandles() {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      SetLastError(NO_ERROR);
      const DWORD type = GetFileType(handle);
      const bool named = type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
      // Wine gives a closed Unix descriptor a handle that claims to be a
      // disk file but takes no call; a real file tells what it is.
      BY_HANDLE_FILE_INFORMATION information{};
      if (named &&
          (type != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &information) != 0 ||
           GetLastError() != ERROR_INVALID_HANDLE)) {
        continue;
      }
    }
    const HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nul != INVALID_HANDLE_VALUE) {
      SetStdHandle(which, nul);
    }
  }
}

}  // namespace

void initialize() {
  replaceMissingStandardHandles();
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  onConsole = isConsole(output);
  // NO_COLOR, as on POSIX: the texts stay, the colours go.
  coloured = onConsole && environment("NO_COLOR").empty();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (coloured && GetConsoleScreenBufferInfo(output, &info) != 0) {
    consoleColours = info.wAttributes;
    // Every way the run ends returns from main, Ctrl-Break's 255 too.
    static const bool registered = std::atexit(restoreConsoleColours) == 0;
    (void)registered;
  } else {
    coloured = false;  // colours that could not be put back are not set
  }
  coloursChanged = false;
  win32::installBreakHandler();
}

int consoleWrite(std::string_view cp437) {
  return recorded(onConsole ? writeToConsole(output, glyphsOf(cp437))
                            : writeToFile(output, codePage437ToUtf8(cp437)));
}

int consoleLineBreak() {
  return recorded(onConsole ? writeToConsole(output, L"\r\n") : writeToFile(output, "\r\n"));
}

int consoleWriteLine(std::string_view cp437) {
  return recorded(writeLineTo(output, onConsole, cp437));
}

int errorOutputLine(std::string_view cp437) {
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  return writeLineTo(errors, isConsole(errors), cp437);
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
  coloursChanged = true;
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

void discardPendingInput() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0) {
    FlushConsoleInputBuffer(input);
  }
}

}  // namespace pagelet::platform
