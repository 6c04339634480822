// The platform layer on Linux and other Unix systems. DOS path texts become
// native paths only here, at the system call: drive letters through
// PAGELET_DRIVE_<LETTER>, '\' and '/' both separating, names matched without
// regard to ASCII case as DOS matches them. errno becomes a DOS error code.
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/input.h>
#include <linux/kd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page_437.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "support/run_stop.h"

namespace pagelet::platform {

namespace posix {

int dosErrorFromErrno(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return dosError::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return dosError::pathNotFound;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:  // a directory opened as a file
      return dosError::accessDenied;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EINVAL:
      return 87;
    case EROFS:
      return 19;
    case EBUSY:
    case ETXTBSY:
      return 32;
    case EEXIST:
      return dosError::fileExists;
    default:  // EIO and everything DOS has no word for
      return dosError::generalFailure;
  }
}

}  // namespace posix

namespace {

constexpr int invalidHandle = 6;
constexpr int invalidParameter = 87;

int lastError = 0;

// Every failing call records its code, as DOS does for function 59h.
int fail(int code) {
  lastError = code;
  return code;
}

// --- Path texts to native paths ---------------------------------------------

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiUpper(x) == asciiUpper(y);
         });
}

std::string joinNative(const std::string& directory, std::string_view name) {
  if (directory.empty()) {
    return std::string(name);
  }
  std::string joined = directory;
  if (joined.back() != '/') {
    joined += '/';
  }
  joined += name;
  return joined;
}

struct NativePath {
  int error = 0;  // set when the text cannot name anything here (an unmapped drive)
  std::string path;
  bool endsInSeparator = false;  // the text names a directory, not a file
  // The directory of the last component as resolved, and that component as
  // the text gives it (empty for a bare root).
  std::string parent;
  std::string lastName;
};

// The entry of `directory` whose name equals `name` but for ASCII case; empty
// when there is none. Of several, the lowest by bytes, so the choice is stable.
std::string findCaseVariant(const std::string& directory, std::string_view name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    return {};
  }
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    if (equalIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  closedir(dir);
  return best;
}

// Turns a path text into the native path of what it names. Components that
// exist in another case are taken as they are on disk; from the first
// component that exists in no case on, the text is kept as composed, so a new
// file gets exactly the name the program gave it.
NativePath toNative(std::string_view text) {
  NativePath result;
  result.endsInSeparator = !text.empty() && isSeparator(text.back());

  std::string base;
  bool driveRelative = false;
  if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') {
    base = environment(std::string("PAGELET_DRIVE_") + asciiUpper(text[0]));
    if (base.empty()) {
      result.error = dosError::invalidDrive;
      return result;
    }
    // A mapped drive's current directory is its root: "C:FD" is "C:\FD".
    text.remove_prefix(2);
    driveRelative = true;
  } else if (!text.empty() && isSeparator(text.front())) {
    base = "/";
  }

  std::vector<std::string_view> parts;
  while (!text.empty()) {
    std::size_t end = 0;
    while (end < text.size() && !isSeparator(text[end])) {
      ++end;
    }
    const std::string_view part = text.substr(0, end);
    text.remove_prefix(std::min(text.size(), end + 1));
    if (part.empty()) {
      continue;
    }
    // Within a drive, "." and ".." are resolved by name, and the root of the
    // drive has no parent: the path stays inside the mapped directory.
    if (driveRelative && part == ".") {
      continue;
    }
    if (driveRelative && part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(part);
  }

  std::string current = std::move(base);
  bool searching = true;
  for (const std::string_view part : parts) {
    result.parent = current;
    result.lastName = part;
    std::string next = joinNative(current, part);
    if (searching && part != "." && part != "..") {
      struct stat info {};
      if (lstat(next.c_str(), &info) != 0) {
        std::string variant;
        if (errno == ENOENT) {
          variant = findCaseVariant(current, part);
        }
        if (!variant.empty()) {
          next = joinNative(current, variant);
        } else {
          searching = false;
        }
      }
    }
    current = std::move(next);
  }
  result.path = std::move(current);
  return result;
}

bool isDirectory(const std::string& nativePath) {
  struct stat info {};
  return stat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string nativeParent(const std::string& nativePath) {
  const std::size_t slash = nativePath.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : nativePath.substr(0, slash);
}

// ENOENT means "file not found" where the directory exists and "path not
// found" where a directory on the way is missing; the rest is the table.
int codeForFailure(int errorNumber, const std::string& nativePath) {
  if (errorNumber == ENOENT && !isDirectory(nativeParent(nativePath))) {
    return dosError::pathNotFound;
  }
  return posix::dosErrorFromErrno(errorNumber);
}

// A text that ends in a separator names no file: "file not found" when the
// directory is there (so the user reads the plain words), else "path not found".
int codeForDirectoryText(const std::string& nativePath) {
  return isDirectory(nativePath) ? dosError::fileNotFound : dosError::pathNotFound;
}

// DOS denies writes to a file whose read-only attribute is set, even to the
// administrator. Here a regular file with every write bit clear carries that
// attribute, so root is refused as any user is (root ignores mode bits).
bool hasReadOnlyAttribute(const struct stat& info) {
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool exists(const std::string& nativePath) {
  struct stat info {};
  return stat(nativePath.c_str(), &info) == 0;
}

// Opens a native path the way DOS would: a directory is not a file, and a
// read-only file is not opened for writing. `truncate` empties the file after
// the checks, so a refused file is left as it was. Returns 0 or a DOS code.
int openNative(const std::string& nativePath, int flags, bool truncate, int& fdOut) {
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  const bool existedBefore = (flags & O_CREAT) == 0 || exists(nativePath);
  const int fd = ::open(nativePath.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    return codeForFailure(errno, nativePath);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int code = posix::dosErrorFromErrno(errno);
    ::close(fd);
    return code;
  }
  if (S_ISDIR(info.st_mode) || (writes && existedBefore && hasReadOnlyAttribute(info))) {
    ::close(fd);
    return dosError::accessDenied;
  }
  if (truncate && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
    const int code = posix::dosErrorFromErrno(errno);
    ::close(fd);
    return code;
  }
  fdOut = fd;
  return 0;
}

int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read:
      return O_RDONLY;
    case OpenMode::readWrite:
      return O_RDWR;
    case OpenMode::append:
      return O_WRONLY | O_APPEND;
    case OpenMode::create:
      return O_RDWR | O_CREAT;
    case OpenMode::appendOrCreate:
      return O_WRONLY | O_APPEND | O_CREAT;
  }
  return O_RDONLY;
}

// Writes the whole buffer: one write(2) where the system takes it all, so an
// O_APPEND entry lands in one piece; the rest of a short write follows.
int writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      // A terminal shared with a program that made it non-blocking.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, -1) >= 0 || errno == EINTR) {
          continue;
        }
      }
      return posix::dosErrorFromErrno(errno);
    }
    if (written == 0) {
      return dosError::generalFailure;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// --- Console state ------------------------------------------------------------

volatile std::sig_atomic_t breakFlag = 0;
bool utf8Console = false;
bool ansiConsole = false;

extern "C" void onInterrupt(int) {
  breakFlag = 1;
}

int writeToConsole(std::string_view bytes) {
  const int code =
      writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return code == 0 ? 0 : fail(code);
}

// --- Speaker --------------------------------------------------------------------

void sleepMilliseconds(unsigned milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

#if defined(__linux__)
// The PC speaker as the kernel's input device (pcspkr): EV_SND/SND_TONE.
std::optional<int> openSpeakerDevice() {
  const char* const directory = "/dev/input/by-path";
  DIR* dir = opendir(directory);
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::optional<int> found;
  constexpr std::string_view suffix = "-event-spkr";
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
      const std::string path = std::string(directory) + "/" + std::string(name);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0) {
        found = fd;
        break;
      }
    }
  }
  closedir(dir);
  return found;
}

bool sendSpeakerTone(int fd, unsigned frequencyHz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = static_cast<std::int32_t>(frequencyHz);
  return ::write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

// The console's tone ioctl takes the period in ticks of the 1.193182 MHz timer.
bool consoleTone(int fd, unsigned frequencyHz) {
  unsigned long ticks = 0;
  if (frequencyHz > 0) {
    ticks = std::clamp<unsigned long>(1193182UL / frequencyHz, 1UL, 0xFFFFUL);
  }
  return ioctl(fd, KIOCSOUND, ticks) == 0;
}

bool toneThroughSpeakerDevice(unsigned frequencyHz, unsigned durationMs) {
  const std::optional<int> fd = openSpeakerDevice();
  if (!fd) {
    return false;
  }
  const bool sounding = sendSpeakerTone(*fd, frequencyHz);
  if (sounding) {
    sleepMilliseconds(durationMs);
    (void)sendSpeakerTone(*fd, 0);
  }
  ::close(*fd);
  return sounding;
}

bool toneThroughConsole(unsigned frequencyHz, unsigned durationMs) {
  for (const char* path : {"/dev/console", "/dev/tty0"}) {
    const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      continue;
    }
    const bool sounding = consoleTone(fd, frequencyHz);
    if (sounding) {
      sleepMilliseconds(durationMs);
      (void)consoleTone(fd, 0);
    }
    ::close(fd);
    if (sounding) {
      return true;
    }
  }
  return false;
}
#else
bool toneThroughSpeakerDevice(unsigned, unsigned) {
  return false;
}
bool toneThroughConsole(unsigned, unsigned) {
  return false;
}
#endif

}  // namespace

// --- Start ------------------------------------------------------------------

void initialize() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  utf8Console = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  const char* noColor = std::getenv("NO_COLOR");
  ansiConsole = isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');

  // A closed pipe on standard output must give an error code, not kill the run.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  // Ctrl-Break is SIGINT; the console notices it at its next output.
  struct sigaction interrupt {};
  interrupt.sa_handler = onInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);
}

// --- Clock --------------------------------------------------------------------

DateTime localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  DateTime result;
  result.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  result.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  result.day = static_cast<std::uint8_t>(local.tm_mday);
  result.dayOfWeek = static_cast<std::uint8_t>(local.tm_wday);
  result.hour = static_cast<std::uint8_t>(local.tm_hour);
  result.minute = static_cast<std::uint8_t>(local.tm_min);
  result.second = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));  // no leap second
  return result;
}

// Sixteenths of a second since 1970: the low 32 bits repeat only after about
// eight and a half years, where the BIOS tick count repeats every day.
std::uint32_t msgidValue() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto sixteenths = static_cast<std::uint64_t>(now.tv_sec) * 16U +
                          static_cast<std::uint64_t>(now.tv_nsec) / 62500000U;
  return static_cast<std::uint32_t>(sixteenths);
}

// --- Environment and names ------------------------------------------------------

std::string environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

char pathListSeparator() {
  return ':';
}
char directorySeparator() {
  return '/';
}
bool isSeparator(char c) {
  return c == '/' || c == '\\';
}
bool upperCasesPaths() {
  return false;
}
std::string currentDrive() {
  return {};
}

std::string currentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) {
      // "." still names the current directory for every path built on it.
      fail(posix::dosErrorFromErrno(errno));
      return ".";
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string currentDirectoryOfDrive(char driveLetter) {
  return std::string(1, asciiUpper(driveLetter)) + ":\\";
}

// --- Files --------------------------------------------------------------------

EntryKind entryKind(const std::string& path) {
  const NativePath native = toNative(path);
  if (native.error != 0) {
    fail(native.error);
    return EntryKind::none;
  }
  struct stat info {};
  if (stat(native.path.c_str(), &info) != 0) {
    fail(codeForFailure(errno, native.path));
    return EntryKind::none;
  }
  if (S_ISDIR(info.st_mode)) {
    return EntryKind::directory;
  }
  if (native.endsInSeparator) {
    fail(dosError::pathNotFound);  // "NAME\" where NAME is no directory
    return EntryKind::none;
  }
  return S_ISREG(info.st_mode) ? EntryKind::file : EntryKind::other;
}

File::~File() {
  if (isOpen()) {
    ::close(static_cast<int>(handle_));
  }
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) {
      ::close(static_cast<int>(handle_));
    }
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

namespace {

// The native path of a text that is to be opened as a file: 0, or the DOS
// code for a text that names no file (an unmapped drive, a trailing separator).
int fileTextToNative(const std::string& text, NativePath& native) {
  native = toNative(text);
  if (native.error != 0) {
    return native.error;
  }
  return native.endsInSeparator ? codeForDirectoryText(native.path) : 0;
}

}  // namespace

int File::open(const std::string& path, OpenMode mode) {
  if (isOpen()) {
    ::close(static_cast<int>(std::exchange(handle_, -1)));
  }
  NativePath native;
  if (const int code = fileTextToNative(path, native); code != 0) {
    return fail(code);
  }
  int fd = -1;
  const int code = openNative(native.path, openFlags(mode), mode == OpenMode::create, fd);
  if (code != 0) {
    return fail(code);
  }
  handle_ = fd;
  return 0;
}

int File::read(std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  for (;;) {
    const ssize_t count = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) {
      return fail(posix::dosErrorFromErrno(errno));
    }
  }
}

int File::readExactly(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    std::size_t got = 0;
    const int code = read(buffer.subspan(filled), got);
    if (code != 0) {
      return code;
    }
    if (got == 0) {
      return fail(readPastEndOfFile);
    }
    filled += got;
  }
  return 0;
}

int File::write(std::span<const std::uint8_t> data) {
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  const int code = writeAll(static_cast<int>(handle_), data.data(), data.size());
  return code == 0 ? 0 : fail(code);
}

int File::seek(std::uint64_t offset) {
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return fail(invalidParameter);
  }
  if (lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  return 0;
}

int File::size(std::uint64_t& bytes) {
  bytes = 0;
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  struct stat info {};
  if (fstat(static_cast<int>(handle_), &info) != 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  bytes = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int File::flush() {
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  // Pipes and devices have nothing to force to a disk (EINVAL, EROFS).
  if (fsync(static_cast<int>(handle_)) != 0 && errno != EINVAL && errno != EROFS) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  return 0;
}

int File::close() {
  if (!isOpen()) {
    return fail(invalidHandle);
  }
  // The descriptor is gone whatever close(2) says; its error still counts,
  // since it can be the first word of data that never reached the disk.
  if (::close(static_cast<int>(std::exchange(handle_, -1))) != 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  return 0;
}

int openWorkFile(File& file, const std::string& path) {
  if (file.isOpen()) {
    ::close(static_cast<int>(std::exchange(file.handle_, -1)));
  }
  // Another run may rename the file away between our open and our lock; then
  // the name is tried afresh, a few times, before we give up as if held.
  constexpr int attempts = 5;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    NativePath native;
    if (const int code = fileTextToNative(path, native); code != 0) {
      return fail(code);
    }
    int fd = -1;
    const int code = openNative(native.path, O_RDWR | O_CREAT, false, fd);
    if (code != 0) {
      return fail(code);
    }
    // flock locks belong to the open file description: a second open in this
    // process is refused just like another process, and exec'd children
    // never get the descriptor (O_CLOEXEC).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int lockErrno = errno;
      ::close(fd);
      return fail(lockErrno == EWOULDBLOCK ? dosError::lockViolation
                                           : posix::dosErrorFromErrno(lockErrno));
    }
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) != 0 || stat(native.path.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    if (ftruncate(fd, 0) != 0) {
      const int truncateErrno = errno;
      ::close(fd);
      return fail(posix::dosErrorFromErrno(truncateErrno));
    }
    file.handle_ = fd;
    return 0;
  }
  return fail(dosError::lockViolation);
}

namespace {

int renameExclusive(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE)
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1U));
#else
  errno = ENOSYS;
  return -1;
#endif
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A missing name in a rename may be the source or the target's directory.
int codeForRenameFailure(int errorNumber, const std::string& from, const std::string& to) {
  struct stat info {};
  if (errorNumber == ENOENT && lstat(from.c_str(), &info) != 0) {
    return codeForFailure(errorNumber, from);
  }
  return codeForFailure(errorNumber, to);
}

}  // namespace

namespace posix {

// Where the file system has no exclusive rename: a hard link never replaces
// an existing name, and the old name goes only once the new one is there.
int renameByLink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) {
    return codeForRenameFailure(errno, from, to);
  }
  if (unlink(from.c_str()) != 0) {
    const int unlinkErrno = errno;
    (void)unlink(to.c_str());  // one name, as before, rather than two
    return codeForFailure(unlinkErrno, from);
  }
  return 0;
}

}  // namespace posix

int renameNoReplace(const std::string& from, const std::string& to) {
  const NativePath source = toNative(from);
  const NativePath target = toNative(to);
  if (source.error != 0) {
    return fail(source.error);
  }
  if (target.error != 0) {
    return fail(target.error);
  }
  if (source.endsInSeparator) {
    return fail(codeForDirectoryText(source.path));
  }
  if (target.endsInSeparator) {
    return fail(dosError::pathNotFound);
  }
  // The target's name is the one composed. When toNative found it on disk in
  // another case, that is the same name to DOS: it exists (unless it is the
  // source itself, renamed to another case).
  const std::string composedTarget = joinNative(target.parent, target.lastName);
  if (target.path != composedTarget && !sameFile(target.path, source.path)) {
    return fail(dosError::fileExists);
  }
  if (renameExclusive(source.path, composedTarget) == 0) {
    return 0;
  }
  const int renameErrno = errno;
  if (renameErrno == EINVAL || renameErrno == ENOSYS) {
    const int code = posix::renameByLink(source.path, composedTarget);
    return code == 0 ? 0 : fail(code);
  }
  return fail(codeForRenameFailure(renameErrno, source.path, composedTarget));
}

int eraseFile(const std::string& path) {
  NativePath native;
  if (const int code = fileTextToNative(path, native); code != 0) {
    return fail(code);
  }
  // DOS does not erase a read-only file either.
  struct stat info {};
  if (lstat(native.path.c_str(), &info) == 0 && hasReadOnlyAttribute(info)) {
    return fail(dosError::accessDenied);
  }
  if (unlink(native.path.c_str()) != 0) {
    return fail(codeForFailure(errno, native.path));
  }
  return 0;
}

std::vector<std::string> directoryEntries(const std::string& directory) {
  const NativePath native = toNative(directory);
  if (native.error != 0) {
    fail(native.error);
    return {};
  }
  DIR* dir = opendir(native.path.empty() ? "." : native.path.c_str());
  if (dir == nullptr) {
    // The directory is on the way to its entries: a missing one is "path not found".
    fail(errno == ENOENT ? dosError::pathNotFound : posix::dosErrorFromErrno(errno));
    return {};
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  const int readErrno = errno;
  closedir(dir);
  if (readErrno != 0) {
    fail(posix::dosErrorFromErrno(readErrno));
    return {};
  }
  return names;
}

int lastErrorCode() {
  return lastError;
}

// --- Console --------------------------------------------------------------------

int consoleWrite(std::string_view cp437) {
  return writeToConsole(utf8Console ? std::string_view(codePage437ToUtf8(cp437)) : cp437);
}

int consoleLineBreak() {
  return writeToConsole("\n");
}

// The PC colours 0-7 in ANSI order (PC blue is bit 0, ANSI blue is 4).
int consoleSetAttribute(std::uint8_t attribute) {
  if (!ansiConsole) {
    return 0;
  }
  if (attribute == 0x07) {
    return writeToConsole("\x1b[0m");
  }
  static constexpr int ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sequence = "\x1b[0;";
  if ((attribute & 0x80) != 0) {
    sequence += "5;";
  }
  sequence += std::to_string((foreground < 8 ? 30 : 90) + ansiOrder[foreground & 0x07]);
  if (background != 0) {
    sequence += ';';
    sequence += std::to_string(40 + ansiOrder[background]);
  }
  sequence += "m";
  return writeToConsole(sequence);
}

int consoleClearToEndOfLine() {
  return ansiConsole ? writeToConsole("\x1b[K") : 0;
}

bool breakPressed() {
  return breakFlag != 0;
}

void discardPendingInput() {
  if (isatty(STDIN_FILENO) == 1) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
}

// --- Speaker --------------------------------------------------------------------

// The speaker where the system lets us reach it; otherwise the terminal bell,
// and only on a terminal, so redirected output stays clean. The tone's time
// is always waited out, so the rhythm of the signal is kept.
void tone(unsigned frequencyHz, unsigned durationMs) {
  if (frequencyHz == 0) {
    sleepMilliseconds(durationMs);
    return;
  }
  if (toneThroughSpeakerDevice(frequencyHz, durationMs) ||
      toneThroughConsole(frequencyHz, durationMs)) {
    return;
  }
  if (isatty(STDOUT_FILENO) == 1) {
    (void)writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>("\a"), 1);
  }
  sleepMilliseconds(durationMs);
}

}  // namespace pagelet::platform
