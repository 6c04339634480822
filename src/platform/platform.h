// The only door to the operating system. It stands in for the MS-DOS services,
// the colour console, the PC speaker and the BIOS timer. Paths are texts in
// the form the user or a file gave them (drive letters, '\' or '/'); the
// implementation turns them into native paths only at the system call.
//
// Every call that can fail returns a DOS error code (0 = success) and records
// it as the most recent failed call (lastErrorCode), as DOS does.
//
// One folder of implementation files per system (posix/, win32/), each
// split by the same concerns; what both share lies beside this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_errors.h"

namespace pagelet::platform {

// Called once at start: locale, console mode, Ctrl-Break handler.
void initialize();

// --- Clock --------------------------------------------------------------
struct DateTime {
  std::uint16_t year = 0;
  std::uint8_t month = 1;      // 1..12
  std::uint8_t day = 1;        // 1..31
  std::uint8_t dayOfWeek = 0;  // 0 = Sunday
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
};
DateTime localNow();

// The four bytes behind a cover message's MSGID: they change with the time
// of day and do not repeat for years.
std::uint32_t msgidValue();

// --- Environment and names ------------------------------------------------
// The words of the command line after the program's name, as code page 437
// texts (main's argc and argv, which Windows fills in its own code page).
std::vector<std::string> arguments(int argc, char** argv);

// The value of an environment variable; empty when it is unset.
std::string environment(const std::string& name);

// The variables named `prefix` and one letter A to Z that are set and not
// empty, in letter order: each letter with its value.
std::vector<std::pair<char, std::string>> letteredEnvironment(std::string_view prefix);

// The separator of the system's own PATH list (':' on POSIX, ';' on Windows).
char pathListSeparator();
// True where an entry of the system's PATH may stand in double quotes, a
// separator inside them included, as cmd allows on Windows; on POSIX a '"'
// is part of a directory's name.
bool pathListQuotesEntries();
// What the program puts between a directory and a name ('/' or '\').
char directorySeparator();
// True for every character that separates path components here.
bool isSeparator(char c);
// True when full paths are upper-cased, as on a DOS file system.
bool upperCasesPaths();
// The current drive as "C:", or empty where there are no drive letters.
std::string currentDrive();
// The current directory in full, with no trailing separator except at a root.
std::string currentDirectory();
// The current directory of a drive ('A'..'Z'), with its drive letter.
std::string currentDirectoryOfDrive(char driveLetter);
// For a path text whose drive letter names nothing because the variable that
// maps it is not set (PAGELET_DRIVE_<LETTER>), that variable's name: on POSIX
// for every unmapped letter, on Windows for a letter that names no drive
// either; empty for any other path.
std::string unmappedDriveVariable(std::string_view path);

// --- Files ----------------------------------------------------------------
enum class EntryKind { none, file, directory, other };
// What a path names; none when it does not exist (or cannot be reached).
EntryKind entryKind(const std::string& path);

// Where a path text's drive letter is mapped to a host directory by a
// variable (PAGELET_DRIVE_<LETTER>), that mapping and the host path the text
// turns into; all empty for any other path. For messages: it changes nothing.
struct DriveMapping {
  std::string variable;
  std::string directory;  // the variable's value, as set
  EntryKind kind{};       // what that value names on the host
  bool fullPath = false;  // whether that value is a full path, not one relative to somewhere
  std::string hostPath;   // the native path the text was tried as
};
DriveMapping driveMappingOf(std::string_view path);

enum class OpenMode {
  read,            // existing file, read only
  readWrite,       // existing file, read and write (how record files are opened)
  append,          // existing file, writes go to its end
  create,          // create, or empty an existing file; read and write
  appendOrCreate,  // create when missing, never empty; writes go to its end
  // Existing file, read only, refused as readWrite refuses it (read-only, no
  // write right, a read-only file system): a look at a file the run would
  // change that opens nothing for writing, which another program watching
  // the file would take for a change.
  readAsIfWriting,
  // Existing file of the program's own, read and write: what stands at the
  // name must be a plain file with no other name; a link (symbolic, or a
  // second name) is refused with dosError::accessDenied, never followed.
  readWriteOwn,
};

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // What is no file (a FIFO, a device, a socket) is refused with
  // dosError::accessDenied at once, never waited on or opened at all
  // where the system can tell beforehand.
  int open(const std::string& path, OpenMode mode);
  // Reads up to buffer.size() bytes; `got` is 0 at the end of the file.
  int read(std::span<std::uint8_t> buffer, std::size_t& got);
  // Reads exactly buffer.size() bytes; a short read fails with code 100.
  int readExactly(std::span<std::uint8_t> buffer);
  // Writes all bytes in one call to the system where it can; a short write fails.
  int write(std::span<const std::uint8_t> data);
  int seek(std::uint64_t offset);
  int size(std::uint64_t& bytes);
  // Appends at the end of the file in one write where the system takes it.
  // When the write fails part way, the file is cut back to where the data
  // began, unless something was appended behind it meanwhile: a failed
  // append leaves the file as it was.
  int append(std::span<const std::uint8_t> data);
  // Cuts the file to `bytes` (or lengthens it with zeros).
  int resize(std::uint64_t bytes);
  // Forces written data to the disk.
  int flush();
  // Holds the file against other runs' lock() until it is closed, waiting a
  // bounded time for a run that holds it; dosError::lockViolation when that
  // run keeps it longer. Where the file system has no locks, nothing is held.
  // Only other runs of this program are kept out; every reader still reads,
  // and another program's lock on the file never holds the run up. A
  // Ctrl-Break ends the wait at once with lockViolation, breakPressed() set.
  int lock();
  // lock() with a wait of `waitMilliseconds`; `locksUnsupported` is set
  // where the file system takes no locks (then nothing is held, and 0).
  int lock(unsigned waitMilliseconds, bool& locksUnsupported);
  int close();
  bool isOpen() const { return handle_ >= 0; }

 private:
  friend int openWorkFile(File& file, const std::string& path);
  friend int discardWorkFile(File& file, const std::string& path);
  std::intptr_t handle_ = -1;
};

// Creates `path` holding exactly `content`, and never replaces a file: the
// name appears with the whole content or not at all, also when the run dies
// half way. Fails with dosError::fileExists when a file of that name exists.
int createWholeFile(const std::string& path, std::span<const std::uint8_t> content);

// Opens `path` as this run's work file: created if missing, emptied, read and
// write, and held for this run alone until it is closed. Returns
// dosError::lockViolation when the name cannot be this run's: another live
// run holds a file of that name, or what stands there is no plain file of its
// own (a link, a file with a second name, a directory, a device); what stands
// there is left untouched. A stale file of a run that died is reused.
int openWorkFile(File& file, const std::string& path);

// Removes the work file this run holds, after a failure, and closes it; a
// file that another run holds by then is left to that run.
int discardWorkFile(File& file, const std::string& path);

// "PL", the low 24 bits of `value` as six hex digits, ".TMP": an 8.3 name of
// a run's own, for a file that stands in for another while this run makes it.
std::string perRunName(std::uint32_t value);

// Renames without ever replacing: fails with dosError::fileExists when `to`
// exists. The new name appears atomically with the file's whole content.
int renameNoReplace(const std::string& from, const std::string& to);
int eraseFile(const std::string& path);

// Forces the directory that holds `path`'s last component to the disk, so
// that a name created or renamed there survives a machine crash. Where the
// system keeps no such thing to force (a file system without directory
// syncs; Windows, whose renames here are written through instead, and whose
// directories take a flush only where the run may write to them), 0.
int syncDirectoryOf(const std::string& path);

// What creating a new file at `path` would end with, found without creating
// anything: 0 when its directory is there and takes new files, else the DOS
// code the creation would give. What stands at the name itself is not looked at.
int probeNewFile(const std::string& path);

// What erasing the file at `path` would end with, found without opening it
// for writing or changing anything: 0 when it is there and both it and its
// directory allow the erase, else the DOS code eraseFile would give.
int probeErase(const std::string& path);

// The host's own path for a path text (drive letters through their mapping),
// to show where a file lies; empty where the texts are the system's own paths.
std::string hostPath(const std::string& path);

// True where every program on the system matches file names without regard
// to case (DOS, Windows); false where other programs tell case apart (POSIX),
// though this one matches them case-blind there too.
bool systemIgnoresNameCase();

// The last component of the directory that `directory` names, as it stands
// on disk (the current directory's for an empty text); empty when the text
// cannot be resolved.
std::string directoryOwnName(const std::string& directory);

// Hands the names (not paths) of the entries of a directory, of every kind,
// in no particular order, to `visit` one by one without keeping them; false
// when the directory cannot be read.
bool forEachDirectoryEntry(const std::string& directory,
                           const std::function<void(std::string_view)>& visit);

// While one lives, each directory that a case-blind name or a directory
// search needs is listed once and its listing kept, and what this process
// creates, renames and erases there is written into it: one listing per
// directory per run. The program holds one for its whole run; without one
// every search lists afresh.
class RunListings {
 public:
  RunListings();
  ~RunListings();
  RunListings(const RunListings&) = delete;
  RunListings& operator=(const RunListings&) = delete;
};

// The code of the most recent failed call (the stand-in for DOS function 59h).
int lastErrorCode();
// True when the most recent failure the system reported gave `code` and was
// a full disk (or a full quota): DOS has no code of its own for it, so the
// code alone ("General failure", "Write fault") cannot say so.
bool failedForFullDisk(int code);

// --- Console --------------------------------------------------------------
// Texts are code page 437 bytes. Each call returns a DOS error code.
int consoleWrite(std::string_view cp437);
int consoleLineBreak();
// The text and the line break in one write: a line reaches a log or the
// journal whole.
int consoleWriteLine(std::string_view cp437);
// A PC text attribute: low nibble foreground, bits 4-6 background, bit 7 blink.
int consoleSetAttribute(std::uint8_t attribute);
int consoleClearToEndOfLine();
// One line on standard error, shown as the console shows its texts; for what
// standard output leaves unsaid. Standard output never sees it, and its own
// failure does not become lastErrorCode.
int errorOutputLine(std::string_view cp437);
// True once Ctrl-Break (SIGINT) has been pressed.
bool breakPressed();
// Throws away keystrokes that are waiting to be read.
void discardPendingInput();

// --- Speaker ----------------------------------------------------------------
// Sounds a tone for the given time, then silences the speaker.
void tone(unsigned frequencyHz, unsigned durationMs);

}  // namespace pagelet::platform
