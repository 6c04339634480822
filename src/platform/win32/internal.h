// What the files of the Windows platform layer share: the error bookkeeping,
// the turning of code page 437 texts into the UTF-16 names the wide calls
// take, and the checks DOS makes on a path text before any call.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/last_error.h"

namespace pagelet::platform::win32 {

// --- errors.cpp -----------------------------------------------------------------

// The DOS error code for a Win32 error code: the same number from 0 to 88,
// the nearest DOS code above.
int dosErrorFromWin32(DWORD error);

// The DOS code for a call on `text` that failed with `error`: a drive letter
// that names no drive is "Invalid drive" (Windows itself says "path not found").
int codeForPathFailure(DWORD error, std::string_view text);

// --- paths.cpp ------------------------------------------------------------------

// A code page 437 text as UTF-16, byte by byte through the program's own table.
std::wstring wideText(std::string_view cp437);
// A path text as the UTF-16 name the wide calls take: a drive that
// PAGELET_DRIVE_<LETTER> maps becomes that directory ("." and ".." never
// leave it, and "C:FD" is "C:\FD", as on POSIX); any other text is wideText.
std::wstring toWide(std::string_view path);
// The directory PAGELET_DRIVE_<LETTER> gives for the path text's drive;
// empty when the text has no drive letter or the variable is unset or empty.
std::wstring driveMapping(std::string_view path);
// UTF-16 as code page 437; a character the code page lacks becomes '?'.
std::string fromWide(std::wstring_view wide);

// True when the text ends in '\' or '/': it names a directory, not a file.
bool endsInSeparator(std::string_view text);
// The DOS code for a text ending in a separator that is to be opened as a
// file: "file not found" when the directory is there, else "path not found".
int codeForDirectoryText(std::string_view text);

// 0, or the DOS code for a text that names no file.
int checkFileText(const std::string& text);

// --- file_handle.cpp ------------------------------------------------------------

// The HANDLE that a File keeps as an integer.
inline HANDLE handleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Closes a File's handle, if it has one, and marks it closed.
void closeHandle(std::intptr_t& handle);

// `written` gets the bytes that went in, also when a later part failed.
// `atEnd` puts every part at the end of the file, wherever the file pointer
// is, as an append-only handle does (the offset of all ones asks for that).
int writeAll(HANDLE handle, std::span<const std::uint8_t> data, std::size_t& written,
             bool atEnd = false);

// --- run_lock.cpp ---------------------------------------------------------------

// Released before the close: Windows frees the locks of a closed handle
// only when it gets to it, and the next run would wait for that.
void unlockRunLock(HANDLE handle);

// --- clock.cpp ------------------------------------------------------------------

// Waits the whole time: the lock wait and the speaker's tones.
void sleepMilliseconds(unsigned milliseconds);

// --- signals.cpp ----------------------------------------------------------------

// Lets Ctrl-C and Ctrl-Break set the flag that breakPressed reads.
void installBreakHandler();

}  // namespace pagelet::platform::win32
