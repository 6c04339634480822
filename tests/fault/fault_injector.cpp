// libpagelet_fault.so: an LD_PRELOAD library that makes the N-th file system
// call of a run fail, shortens it, or kills or stops the process there.
//
// A preloaded shim rather than a seam inside src/platform/: it tests the very
// binary a sysop runs, needs no test hook in the product (the program keeps
// no switch a test could leave armed), and it reaches every call the program
// makes, whichever layer makes it. What it cannot reach is a statically
// linked binary or the Windows build; those are tested on a real full disk
// and by the same end-to-end cases without faults.
//
// Only calls on paths under PAGELET_FAULT_ROOT, and on descriptors opened
// from such paths, are counted: the console, the loader and the clock library
// are left alone. Settings, all read once at start:
//   PAGELET_FAULT_ROOT   absolute directory whose calls count (required)
//   PAGELET_FAULT_CALLS  "all" (default) or "write": which calls count
//   PAGELET_FAULT_PATH   count only calls whose path contains this text
//   PAGELET_FAULT_AT     the 1-based number of the counted call to fault
//   PAGELET_FAULT_MODE   eio | enospc: fail it with that error;
//                        short: a write writes half and the disk is full
//                        from then on (every later write fails, ENOSPC);
//                        kill: SIGKILL before the call; stop: SIGSTOP before
//                        the call, which then runs once the process goes on
//   PAGELET_FAULT_FULL   the disk is full after this many new bytes (bytes
//                        written over a file's own take no room)
//   PAGELET_FAULT_LOG    file that gets one line per counted call:
//                        "<n> <call> <path> <bytes>", and "FAULT <mode>" on
//                        the line of the faulted call; an open that may
//                        create or empty its file is the call "create"
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum class Mode { none, eio, enospc, shortWrite, torn, kill, stop };

struct Settings {
  bool active = false;
  std::string root;
  bool writesOnly = false;
  std::string pathFilter;
  long at = 0;
  Mode mode = Mode::none;
  long long fullAfter = -1;
  int logFd = -1;
};

Settings settings;
long counted = 0;
long long bytesWritten = 0;
bool diskFull = false;  // once a short write has filled it
bool tornNext = false;  // the write after a torn one fails

constexpr int maxFd = 4096;
std::array<std::string*, maxFd> fdPaths{};  // paths of descriptors opened under the root

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::string absolute(const char* path) {
  if (path == nullptr) {
    return {};
  }
  if (path[0] == '/') {
    return path;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    return path;
  }
  return std::string(cwd) + "/" + path;
}

bool underRoot(const std::string& path) {
  return settings.active && path.compare(0, settings.root.size(), settings.root) == 0;
}

const std::string* pathOfFd(int fd) {
  return (fd >= 0 && fd < maxFd) ? fdPaths[static_cast<std::size_t>(fd)] : nullptr;
}

void rememberFd(int fd, const std::string& path) {
  if (fd >= 0 && fd < maxFd) {
    delete fdPaths[static_cast<std::size_t>(fd)];
    fdPaths[static_cast<std::size_t>(fd)] = new std::string(path);
  }
}

void forgetFd(int fd) {
  if (fd >= 0 && fd < maxFd) {
    delete fdPaths[static_cast<std::size_t>(fd)];
    fdPaths[static_cast<std::size_t>(fd)] = nullptr;
  }
}

void logLine(const std::string& line) {
  if (settings.logFd >= 0) {
    using WriteFn = ssize_t (*)(int, const void*, size_t);
    static const auto realWrite = real<WriteFn>("write");
    (void)realWrite(settings.logFd, line.data(), line.size());
  }
}

const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::eio:
      return "eio";
    case Mode::enospc:
      return "enospc";
    case Mode::shortWrite:
      return "short";
    case Mode::torn:
      return "torn";
    case Mode::kill:
      return "kill";
    case Mode::stop:
      return "stop";
    case Mode::none:
      break;
  }
  return "none";
}

// Counts one call; true when this is the call to fault.
bool count(const char* call, const std::string& path, long long bytes, bool isWrite) {
  if (!underRoot(path) || (settings.writesOnly && !isWrite)) {
    return false;
  }
  if (!settings.pathFilter.empty() && path.find(settings.pathFilter) == std::string::npos) {
    return false;
  }
  ++counted;
  const bool fault = settings.mode != Mode::none && counted == settings.at;
  logLine(std::to_string(counted) + " " + call + " " + path + " " + std::to_string(bytes) +
          (fault ? std::string(" FAULT ") + modeName(settings.mode) : std::string()) + "\n");
  if (fault && settings.mode == Mode::kill) {
    raise(SIGKILL);
  }
  if (fault && settings.mode == Mode::stop) {
    raise(SIGSTOP);
    return false;  // the call runs as usual once the process is continued
  }
  return fault;
}

int faultErrno() {
  return settings.mode == Mode::eio ? EIO : ENOSPC;
}

void readSettings() {
  const char* root = std::getenv("PAGELET_FAULT_ROOT");
  if (root == nullptr || root[0] != '/') {
    return;
  }
  settings.active = true;
  settings.root = root;
  const char* calls = std::getenv("PAGELET_FAULT_CALLS");
  settings.writesOnly = calls != nullptr && std::strcmp(calls, "write") == 0;
  if (const char* filter = std::getenv("PAGELET_FAULT_PATH")) {
    settings.pathFilter = filter;
  }
  if (const char* at = std::getenv("PAGELET_FAULT_AT")) {
    settings.at = std::atol(at);
  }
  if (const char* mode = std::getenv("PAGELET_FAULT_MODE")) {
    const std::string m = mode;
    settings.mode = m == "eio"      ? Mode::eio
                    : m == "enospc" ? Mode::enospc
                    : m == "short"  ? Mode::shortWrite
                    : m == "torn"   ? Mode::torn
                    : m == "kill"   ? Mode::kill
                    : m == "stop"   ? Mode::stop
                                    : Mode::none;
  }
  if (const char* full = std::getenv("PAGELET_FAULT_FULL")) {
    settings.fullAfter = std::atoll(full);
  }
  if (const char* log = std::getenv("PAGELET_FAULT_LOG")) {
    using OpenFn = int (*)(const char*, int, ...);
    settings.logFd = real<OpenFn>("open")(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
}

// Run by the library's own initialisation, after the globals above exist.
const bool settingsRead = (readSettings(), true);

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

mode_t modeArgument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

// An open that may create or empty a file is logged as "create".
bool mayChangeTheFile(int flags) {
  return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int openCommon(const char* call, OpenFn fn, const char* path, int flags, mode_t mode) {
  const std::string full = absolute(path);
  if (count(mayChangeTheFile(flags) ? "create" : call, full, 0, false)) {
    errno = faultErrno();
    return -1;
  }
  const int fd = fn(path, flags, mode);
  if (fd >= 0 && underRoot(full)) {
    rememberFd(fd, full);
  }
  return fd;
}

int openAtCommon(const char* call, OpenAtFn fn, int dirFd, const char* path, int flags,
                 mode_t mode) {
  std::string full;
  if (path != nullptr && path[0] != '/' && dirFd != AT_FDCWD) {
    const std::string* dir = pathOfFd(dirFd);
    full = dir != nullptr ? *dir + "/" + path : std::string(path);
  } else {
    full = absolute(path);
  }
  if (count(mayChangeTheFile(flags) ? "create" : call, full, 0, false)) {
    errno = faultErrno();
    return -1;
  }
  const int fd = fn(dirFd, path, flags, mode);
  if (fd >= 0 && underRoot(full)) {
    rememberFd(fd, full);
  }
  return fd;
}

// The bytes of a write that lie beyond the file's end, which a full disk
// refuses; bytes written over the file's own are written, as on a real disk.
long long extendingBytes(int fd, long long offset, size_t size) {
  struct stat info {};
  using FstatFn = int (*)(int, struct stat*);
  static const auto realFstat = real<FstatFn>("fstat");
  if (realFstat(fd, &info) != 0) {
    return static_cast<long long>(size);
  }
  if (offset < 0) {  // write(2): at the file position, or the end under O_APPEND
    using LseekFn = off_t (*)(int, off_t, int);
    static const auto realLseek = real<LseekFn>("lseek");
    offset = (fcntl(fd, F_GETFL) & O_APPEND) != 0 ? info.st_size : realLseek(fd, 0, SEEK_CUR);
  }
  const long long end = offset + static_cast<long long>(size);
  return end > info.st_size ? end - std::max<long long>(offset, info.st_size) : 0;
}

// A counted write: the mode decides how much of it reaches the file.
template <typename Fn>
ssize_t writeCommon(const char* call, int fd, long long offset, size_t size, Fn&& doWrite) {
  const std::string* path = pathOfFd(fd);
  if (path == nullptr) {
    return doWrite(size);
  }
  const bool fault = count(call, *path, static_cast<long long>(size), true);
  if (fault && (settings.mode == Mode::eio || settings.mode == Mode::enospc)) {
    errno = faultErrno();
    return -1;
  }
  if (tornNext) {
    tornNext = false;
    errno = EIO;
    return -1;
  }
  size_t allowed = size;
  if (fault && (settings.mode == Mode::shortWrite || settings.mode == Mode::torn)) {
    allowed = size / 2;
    tornNext = settings.mode == Mode::torn;
  }
  // What the disk has room for: the bytes over the file's own, and new bytes
  // up to the budget of PAGELET_FAULT_FULL, or none once a short write filled it.
  const long long extending = extendingBytes(fd, offset, allowed);
  const long long inPlace = static_cast<long long>(allowed) - extending;
  long long room = extending;
  if (diskFull) {
    room = 0;
  } else if (settings.fullAfter >= 0) {
    room = std::min(room, std::max(0LL, settings.fullAfter - bytesWritten));
  }
  if (fault && settings.mode == Mode::shortWrite) {
    diskFull = true;
  }
  allowed = static_cast<size_t>(inPlace + room);
  if (allowed == 0 && size > 0) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = doWrite(allowed);
  if (written > 0) {
    bytesWritten += std::min<long long>(written, room);
  }
  return written;
}

// A counted call on a descriptor that returns 0 or -1.
bool fdCallFaults(const char* call, int fd) {
  const std::string* path = pathOfFd(fd);
  return path != nullptr && count(call, *path, 0, false);
}

bool pathCallFaults(const char* call, const char* path) {
  return count(call, absolute(path), 0, false);
}

// A call on `path` taken from the directory `dirFd` (or the current one).
bool atCallFaults(const char* call, int dirFd, const char* path) {
  if (path != nullptr && path[0] != '/' && dirFd != AT_FDCWD) {
    const std::string* dir = pathOfFd(dirFd);
    if (dir == nullptr) {
      return false;
    }
    return count(call, path[0] == '\0' ? *dir : *dir + "/" + path, 0, false);
  }
  return pathCallFaults(call, path);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  static const auto fn = real<OpenFn>("open");
  return openCommon("open", fn, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  static const auto fn = real<OpenFn>("open64");
  return openCommon("open", fn, path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  static const auto fn = real<OpenAtFn>("openat");
  return openAtCommon("openat", fn, dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  static const auto fn = real<OpenAtFn>("openat64");
  return openAtCommon("openat", fn, dirFd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
  static const auto fn = real<ssize_t (*)(int, const void*, size_t)>("write");
  return writeCommon("write", fd, -1, size, [&](size_t n) { return fn(fd, data, n); });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const auto fn = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return writeCommon("pwrite", fd, offset, size, [&](size_t n) { return fn(fd, data, n, offset); });
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  static const auto fn = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  return writeCommon("pwrite", fd, offset, size, [&](size_t n) { return fn(fd, data, n, offset); });
}

ssize_t read(int fd, void* data, size_t size) {
  static const auto fn = real<ssize_t (*)(int, void*, size_t)>("read");
  const std::string* path = pathOfFd(fd);
  if (path != nullptr && count("read", *path, static_cast<long long>(size), false)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fd, data, size);
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  static const auto fn = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  const std::string* path = pathOfFd(fd);
  if (path != nullptr && count("pread", *path, static_cast<long long>(size), false)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fd, data, size, offset);
}

ssize_t pread64(int fd, void* data, size_t size, off64_t offset) {
  static const auto fn = real<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  const std::string* path = pathOfFd(fd);
  if (path != nullptr && count("pread", *path, static_cast<long long>(size), false)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fd, data, size, offset);
}

off_t lseek(int fd, off_t offset, int whence) {
  static const auto fn = real<off_t (*)(int, off_t, int)>("lseek");
  if (fdCallFaults("lseek", fd)) {
    errno = faultErrno() == ENOSPC ? EINVAL : EIO;
    return -1;
  }
  return fn(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  static const auto fn = real<off64_t (*)(int, off64_t, int)>("lseek64");
  if (fdCallFaults("lseek", fd)) {
    errno = faultErrno() == ENOSPC ? EINVAL : EIO;
    return -1;
  }
  return fn(fd, offset, whence);
}

int close(int fd) {
  static const auto fn = real<int (*)(int)>("close");
  const bool fault = fdCallFaults("close", fd);
  forgetFd(fd);
  const int result = fn(fd);  // the descriptor is gone either way, as with a real failure
  if (fault) {
    errno = faultErrno();
    return -1;
  }
  return result;
}

int fsync(int fd) {
  static const auto fn = real<int (*)(int)>("fsync");
  if (fdCallFaults("fsync", fd)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fd);
}

int fdatasync(int fd) {
  static const auto fn = real<int (*)(int)>("fdatasync");
  if (fdCallFaults("fdatasync", fd)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fd);
}

int ftruncate(int fd, off_t length) {
  static const auto fn = real<int (*)(int, off_t)>("ftruncate");
  if (fdCallFaults("ftruncate", fd)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  static const auto fn = real<int (*)(int, off64_t)>("ftruncate64");
  if (fdCallFaults("ftruncate", fd)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fd, length);
}

int flock(int fd, int operation) {
  static const auto fn = real<int (*)(int, int)>("flock");
  if (fdCallFaults("flock", fd)) {
    errno = faultErrno() == EIO ? EIO : ENOLCK;
    return -1;
  }
  return fn(fd, operation);
}

// Only the byte-range locks are counted ("lock"): the other commands are
// bookkeeping that no fault of the disk would make fail.
int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);  // an int, a pointer or nothing, passed on as it came
  va_end(args);
  static const auto fn = real<int (*)(int, int, ...)>("fcntl");
  const bool locks = command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||
                     command == F_OFD_SETLKW;
  if (locks && fdCallFaults("lock", fd)) {
    errno = faultErrno() == EIO ? EIO : ENOLCK;
    return -1;
  }
  return fn(fd, command, argument);
}

int fstat(int fd, struct stat* info) {
  static const auto fn = real<int (*)(int, struct stat*)>("fstat");
  if (fdCallFaults("fstat", fd)) {
    errno = EIO;
    return -1;
  }
  return fn(fd, info);
}

int fstat64(int fd, struct stat64* info) {
  static const auto fn = real<int (*)(int, struct stat64*)>("fstat64");
  if (fdCallFaults("fstat", fd)) {
    errno = EIO;
    return -1;
  }
  return fn(fd, info);
}

int stat(const char* path, struct stat* info) {
  static const auto fn = real<int (*)(const char*, struct stat*)>("stat");
  if (pathCallFaults("stat", path)) {
    errno = EIO;
    return -1;
  }
  return fn(path, info);
}

int stat64(const char* path, struct stat64* info) {
  static const auto fn = real<int (*)(const char*, struct stat64*)>("stat64");
  if (pathCallFaults("stat", path)) {
    errno = EIO;
    return -1;
  }
  return fn(path, info);
}

int lstat(const char* path, struct stat* info) {
  static const auto fn = real<int (*)(const char*, struct stat*)>("lstat");
  if (pathCallFaults("lstat", path)) {
    errno = EIO;
    return -1;
  }
  return fn(path, info);
}

int lstat64(const char* path, struct stat64* info) {
  static const auto fn = real<int (*)(const char*, struct stat64*)>("lstat64");
  if (pathCallFaults("lstat", path)) {
    errno = EIO;
    return -1;
  }
  return fn(path, info);
}

int rename(const char* from, const char* to) {
  static const auto fn = real<int (*)(const char*, const char*)>("rename");
  if (pathCallFaults("rename", to)) {
    errno = faultErrno();
    return -1;
  }
  return fn(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static const auto fn = real<int (*)(int, const char*, int, const char*)>("renameat");
  if (pathCallFaults("renameat", to)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static const auto fn = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (pathCallFaults("renameat2", to)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  static const auto fn = real<int (*)(const char*, const char*)>("link");
  if (pathCallFaults("link", to)) {
    errno = faultErrno();
    return -1;
  }
  return fn(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static const auto fn = real<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (pathCallFaults("linkat", to)) {
    errno = faultErrno();
    return -1;
  }
  return fn(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  static const auto fn = real<int (*)(const char*)>("unlink");
  if (pathCallFaults("unlink", path)) {
    errno = EIO;
    return -1;
  }
  return fn(path);
}

// Asked before a file is made (whether its directory takes new files).
int access(const char* path, int mode) {
  static const auto fn = real<int (*)(const char*, int)>("access");
  if (pathCallFaults("access", path)) {
    errno = EIO;
    return -1;
  }
  return fn(path, mode);
}

int faccessat(int dirFd, const char* path, int mode, int flags) {
  static const auto fn = real<int (*)(int, const char*, int, int)>("faccessat");
  if (atCallFaults("access", dirFd, path)) {
    errno = EIO;
    return -1;
  }
  return fn(dirFd, path, mode, flags);
}

int unlinkat(int dirFd, const char* path, int flags) {
  static const auto fn = real<int (*)(int, const char*, int)>("unlinkat");
  if (pathCallFaults("unlinkat", path)) {
    errno = EIO;
    return -1;
  }
  return fn(dirFd, path, flags);
}

int fstatat(int dirFd, const char* path, struct stat* info, int flags) {
  static const auto fn = real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  if (atCallFaults("fstatat", dirFd, path)) {
    errno = EIO;
    return -1;
  }
  return fn(dirFd, path, info, flags);
}

int fstatat64(int dirFd, const char* path, struct stat64* info, int flags) {
  static const auto fn = real<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  if (atCallFaults("fstatat", dirFd, path)) {
    errno = EIO;
    return -1;
  }
  return fn(dirFd, path, info, flags);
}

// The program reads directories with getdents64 itself, past readdir.
ssize_t getdents64(int fd, void* buffer, size_t size) {
  static const auto fn = real<ssize_t (*)(int, void*, size_t)>("getdents64");
  if (fdCallFaults("getdents64", fd)) {
    errno = EIO;
    return -1;
  }
  return fn(fd, buffer, size);
}

// A C library too old for renameat2() leaves the program to make the call by
// number; every other call passes through untouched. Six long arguments are
// what the kernel takes at most, and extra ones are harmless on x86-64.
long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  std::array<long, 6> a{};
  for (long& value : a) {
    value = va_arg(args, long);
  }
  va_end(args);
  static const auto fn = real<long (*)(long, ...)>("syscall");
  if (number == SYS_renameat2 &&
      atCallFaults("renameat2", static_cast<int>(a[2]), reinterpret_cast<const char*>(a[3]))) {
    errno = faultErrno();
    return -1;
  }
  return fn(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

DIR* opendir(const char* path) {
  static const auto fn = real<DIR* (*)(const char*)>("opendir");
  if (pathCallFaults("opendir", path)) {
    errno = EIO;
    return nullptr;
  }
  DIR* dir = fn(path);
  if (dir != nullptr && underRoot(absolute(path))) {
    rememberFd(dirfd(dir), absolute(path));
  }
  return dir;
}

struct dirent* readdir(DIR* dir) {
  static const auto fn = real<struct dirent* (*)(DIR*)>("readdir");
  if (fdCallFaults("readdir", dirfd(dir))) {
    errno = EIO;
    return nullptr;
  }
  return fn(dir);
}

struct dirent64* readdir64(DIR* dir) {
  static const auto fn = real<struct dirent64* (*)(DIR*)>("readdir64");
  if (fdCallFaults("readdir", dirfd(dir))) {
    errno = EIO;
    return nullptr;
  }
  return fn(dir);
}

int closedir(DIR* dir) {
  static const auto fn = real<int (*)(DIR*)>("closedir");
  forgetFd(dirfd(dir));
  return fn(dir);
}

}  // extern "C"
