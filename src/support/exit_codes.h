// The exit codes of the program, each with the one name every layer uses. A
// batch file branches on them with IF ERRORLEVEL, so they never change; an
// I/O stop exits with its DOS error code instead (platform/dos_errors.h).
#pragma once

namespace pagelet {

// The fax was announced, or help or the version was shown.
inline constexpr int exitDone = 0;
// SETUP.FD was not found, or a missing history or last-call file could not be created.
inline constexpr int exitMailerFileMissing = 1;
// The netmail work file could not be created: no message can be filed.
inline constexpr int exitCannotCreateWorkFile = 2;
// A text file (the fax log) could not be opened, or was found nowhere.
inline constexpr int exitCannotOpenTextFile = 4;
// The fax log holds no fax line (empty, blank): nothing to announce. The code
// of a log that cannot be read, which is what a batch file takes it for.
inline constexpr int exitNoFax = exitCannotOpenTextFile;
// A text file (the fax log) could not be closed.
inline constexpr int exitCannotCloseTextFile = 6;
// An invalid option, or a TASK that would lead the file names elsewhere:
// nothing was done. No file call gives 9 (DOS's "Invalid memory block
// address"), and it stays below 10, which older batch files read as
// "already announced".
inline constexpr int exitInvalidSetting = 9;
// The ledger is of a newer format than this program knows: nothing was
// written, and the fax log still holds the faxes. DOS's "Invalid format",
// which no file call gives.
inline constexpr int exitLedgerTooNew = 11;
// The fax is the newest history entry already: an earlier run announced it.
inline constexpr int exitDuplicate = 10;
// The mailer log could neither be appended to nor created.
inline constexpr int exitCannotOpenMailerLog = 12;
// --status: faxes wait in the fax log, or a fax or a log an earlier run took
// on is unfinished. No file call gives 7 (DOS's "Memory control blocks
// destroyed").
inline constexpr int exitFaxesWait = 7;
// Ctrl-Break stopped the run part way.
inline constexpr int exitCtrlBreak = 255;

}  // namespace pagelet
