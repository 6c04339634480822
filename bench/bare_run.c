/* bare_run: the system calls of a typical run of pagelet, /I /L /M /C announcing one new fax
 * line, in the same order and with nothing else: no path resolution, no record read or made,
 * no text composed. bench/run times pagelet against it, each linked the same way (the shipped
 * build against this program built with a shared C library, the fully static build against its
 * static twin), so that the ratio is what pagelet's own work costs above the calls it must make.
 * bench/call_list_test.sh compares its calls with pagelet's, from strace, to keep the two in step.
 *
 *   bare_run FD_DIR      in the fax log's directory; FD_DIR is the FrontDoor directory as a
 *                        native path, the one pagelet's FD= names, with its files in place
 *                        (the ledger and the MSGID serial made by an earlier run)
 *
 * What it reads and writes has pagelet's sizes and offsets, not its contents: the files of its
 * tree are its own. The calls are the table `steps` below, and only there: when pagelet's
 * calls change, that table changes with them. Exit code 0, or 1 at the first call that did not
 * do what a typical run sees it do.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum op {
  STD_FDS,   /* fcntl(F_GETFD) on 0, 1 and 2: the standard handles are there */
  TTY,       /* ioctl(`slot`, TCGETS): whether it is a terminal */
  SIGNALS,   /* SIGPIPE ignored, SIGINT caught */
  LOCALTIME, /* the time zone, read by the first localtime */
  SAY,       /* write(`slot`, a console line of `size` bytes) */
  LSTAT,     /* newfstatat(path, AT_SYMLINK_NOFOLLOW) */
  STAT,      /* newfstatat(path, 0) */
  ACCESS,    /* access(path, W_OK | X_OK) */
  LIST,      /* open the directory, fstat, getdents64 to its end, close */
  GETCWD,    /* the current directory, base of the CWD paths */
  OPEN,      /* `slot` = open(path, `flags`) */
  FSTAT,     /* fstat(`slot`): its size is the file's size from here on */
  LOCK,      /* fcntl(`slot`, F_OFD_SETLK), the lock at the end of the offsets */
  FLOCK,     /* flock(`slot`, LOCK_EX | LOCK_NB) */
  GETFL,     /* fcntl(`slot`, F_GETFL) */
  SEEK,      /* lseek(`slot`, `size`, SEEK_SET); from the end for FROM_END; for TAIL, to
                where the file's last `size` bytes of whole `unit`-byte records start */
  READ,      /* read(`slot`, `size` bytes; the whole file for WHOLE; for TAIL, those bytes) */
  PREAD,     /* pread(`slot`, `size` bytes at `at`; from the end for FROM_END) */
  WRITE,     /* write(`slot`, `size` bytes) */
  FSYNC,     /* fsync(`slot`) */
  CLOSE,     /* close(`slot`) */
  RENAME,    /* renameat2(path, the next message's name, RENAME_NOREPLACE) */
  SYNC_DIR   /* open the directory, fsync, close */
};

/* Where a path is: the name as given (relative to the current directory), in the FrontDoor
 * directory (the directory itself for ""), or in the current directory by its full name. */
enum base { AS_GIVEN, IN_FD, IN_CWD };

/* The files a run holds open at once. */
enum slot {
  NONE,
  STDOUT,
  STDERR,
  LEDGER,
  FAX_LOG,
  HISTORY,
  SETUP,
  MAILER_LOG,
  WORK_FILE,
  SERIAL,
  LAST_CALL,
  SLOTS
};

enum { WHOLE = -1, FROM_END = 1 << 20, TAIL = 1 << 21 };
enum outcome { OK, MISSING };
/* What a run reads of the files that grow: the history's newest 100 records, and the fax
 * log's last two pages, where its new lines are. */
enum { HISTORY_RECORD = 102, HISTORY_TAIL = 100 * HISTORY_RECORD, LOG_BLOCK = 2 * 4096 };

struct step {
  enum op op;
  enum base base;
  const char* name;
  enum slot slot;
  int flags; /* OPEN's open flags; SEEK's FROM_END; SEEK's and READ's TAIL */
  long size; /* bytes, or an offset */
  long at;   /* PREAD's offset */
  long unit; /* TAIL's record size */
  enum outcome expect;
};

#define RW_FILE (O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
#define OWN_FILE (O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)

/* A typical run, its calls in pagelet's order. A line of it per call but where an entry says
 * otherwise (STD_FDS, LOCALTIME, LIST, SYNC_DIR). */
static const struct step steps[] = {
    /* Start-up: the standard handles, the console, the signals, the clock, the banner. */
    {.op = STD_FDS},
    {TTY, .slot = STDOUT},
    {TTY, .slot = STDERR},
    {.op = SIGNALS},
    {.op = LOCALTIME},
    {SAY, .slot = STDOUT, .size = 1},
    {SAY, .slot = STDOUT, .size = 70},
    {SAY, .slot = STDOUT, .size = 1},
    {SAY, .slot = STDOUT, .size = 76},
    {SAY, .slot = STDOUT, .size = 1},
    /* Locating the files: the last-call file here, else in FD. */
    {LSTAT, .base = AS_GIVEN, .name = "LASTCALL.FD", .expect = MISSING},
    {LIST, .base = AS_GIVEN, .name = "."},
    {LSTAT, .base = IN_FD, .name = ""},
    {LSTAT, .base = IN_FD, .name = "LASTCALL.FD"},
    {STAT, .base = AS_GIVEN, .name = "INBOUND.HIS", .expect = MISSING},
    {LSTAT, .base = IN_FD, .name = "INBOUND.HIS"},
    /* The ledger, locked for the run and read whole. */
    {LSTAT, .base = IN_FD, .name = "PAGELET.LDG"},
    {OPEN, .base = IN_FD, .name = "PAGELET.LDG", .slot = LEDGER, .flags = OWN_FILE},
    {FSTAT, .slot = LEDGER},
    {LOCK, .slot = LEDGER},
    {FSTAT, .slot = LEDGER},
    {SEEK, .slot = LEDGER, .size = 0},
    {READ, .slot = LEDGER, .size = WHOLE},
    /* The history's newest records, then the fax log, read for its new lines. */
    {STAT, .base = AS_GIVEN, .name = "FAXIN.LOG"},
    {.op = GETCWD},
    {LSTAT, .base = IN_FD, .name = "INBOUND.HIS"},
    {OPEN, .base = IN_FD, .name = "INBOUND.HIS", .slot = HISTORY, .flags = RW_FILE},
    {FSTAT, .slot = HISTORY},
    {FSTAT, .slot = HISTORY},
    {SEEK, .slot = HISTORY, .size = HISTORY_TAIL, .unit = HISTORY_RECORD, .flags = TAIL},
    {READ, .slot = HISTORY, .size = HISTORY_TAIL, .unit = HISTORY_RECORD, .flags = TAIL},
    {LSTAT, .base = IN_CWD, .name = "FAXIN.LOG"},
    {LSTAT, .base = IN_CWD, .name = "FAXIN.LOG"},
    {OPEN, .base = IN_CWD, .name = "FAXIN.LOG", .slot = FAX_LOG,
     .flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC},
    {FSTAT, .slot = FAX_LOG},
    {FSTAT, .slot = FAX_LOG},
    {SEEK, .slot = FAX_LOG, .size = LOG_BLOCK, .unit = 1, .flags = TAIL},
    {READ, .slot = FAX_LOG, .size = LOG_BLOCK, .unit = 1, .flags = TAIL},
    {CLOSE, .slot = FAX_LOG},
    /* The setup, the history's last record, the checks before the first write. */
    {STAT, .base = AS_GIVEN, .name = "SETUP.FD", .expect = MISSING},
    {LSTAT, .base = IN_FD, .name = "SETUP.FD"},
    {LSTAT, .base = IN_CWD, .name = "FAXIN.LOG"},
    {LSTAT, .base = IN_FD, .name = "SETUP.FD"},
    {OPEN, .base = IN_FD, .name = "SETUP.FD", .slot = SETUP, .flags = RW_FILE},
    {FSTAT, .slot = SETUP},
    {READ, .slot = SETUP, .size = WHOLE},
    {CLOSE, .slot = SETUP},
    {LSTAT, .base = IN_FD, .name = "FD.LOG"},
    {LSTAT, .base = IN_FD, .name = "FD.LOG"},
    {OPEN, .base = IN_FD, .name = "FD.LOG", .slot = MAILER_LOG,
     .flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC},
    {FSTAT, .slot = MAILER_LOG},
    {LOCK, .slot = MAILER_LOG},
    {LSTAT, .base = IN_FD, .name = "NETMAIL"},
    {LIST, .base = IN_FD, .name = "NETMAIL"},
    {LSTAT, .base = IN_FD, .name = "NETMAIL/PAGELET.TMP", .expect = MISSING},
    {OPEN, .base = IN_FD, .name = "NETMAIL/PAGELET.TMP", .slot = WORK_FILE,
     .flags = O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC},
    {FSTAT, .slot = WORK_FILE},
    {FLOCK, .slot = WORK_FILE},
    {LSTAT, .base = IN_FD, .name = "NETMAIL/PAGELET.TMP"},
    {LSTAT, .base = IN_FD, .name = "PAGELET.MID"},
    {OPEN, .base = IN_FD, .name = "PAGELET.MID", .slot = SERIAL, .flags = OWN_FILE},
    {FSTAT, .slot = SERIAL},
    {LSTAT, .base = IN_FD, .name = "LASTCALL.FD"},
    {OPEN, .base = IN_FD, .name = "LASTCALL.FD", .slot = LAST_CALL, .flags = RW_FILE},
    {FSTAT, .slot = LAST_CALL},
    {READ, .slot = LAST_CALL, .size = 224},
    /* The MSGID serial taken. */
    {LOCK, .slot = SERIAL},
    {FSTAT, .slot = SERIAL},
    {SEEK, .slot = SERIAL, .size = 0},
    {READ, .slot = SERIAL, .size = 16},
    {SEEK, .slot = SERIAL, .size = 0},
    {WRITE, .slot = SERIAL, .size = 8},
    {FSYNC, .slot = SERIAL},
    {CLOSE, .slot = SERIAL},
    /* The writes, each noted in the ledger before and after. */
    {SEEK, .slot = LEDGER, .size = 12288},
    {WRITE, .slot = LEDGER, .size = 8192},
    {FSYNC, .slot = LEDGER},
    {SAY, .slot = STDOUT, .size = 69},
    {LOCK, .slot = HISTORY},
    {FSTAT, .slot = HISTORY},
    {SEEK, .slot = HISTORY, .size = 0, .flags = FROM_END},
    {WRITE, .slot = HISTORY, .size = 102},
    {FSYNC, .slot = HISTORY},
    {CLOSE, .slot = HISTORY},
    {SEEK, .slot = LEDGER, .size = 4096},
    {WRITE, .slot = LEDGER, .size = 8192},
    {FSYNC, .slot = LEDGER},
    {GETFL, .slot = MAILER_LOG},
    {WRITE, .slot = MAILER_LOG, .size = 150},
    {FSYNC, .slot = MAILER_LOG},
    {CLOSE, .slot = MAILER_LOG},
    {SEEK, .slot = LEDGER, .size = 12288},
    {WRITE, .slot = LEDGER, .size = 8192},
    {FSYNC, .slot = LEDGER},
    {WRITE, .slot = WORK_FILE, .size = 488},
    {FSYNC, .slot = WORK_FILE},
    {RENAME, .base = IN_FD, .name = "NETMAIL/PAGELET.TMP"},
    {CLOSE, .slot = WORK_FILE},
    {SYNC_DIR, .base = IN_FD, .name = "NETMAIL"},
    {SEEK, .slot = LEDGER, .size = 4096},
    {WRITE, .slot = LEDGER, .size = 8192},
    {FSYNC, .slot = LEDGER},
    {SEEK, .slot = LAST_CALL, .size = 0},
    {READ, .slot = LAST_CALL, .size = 224},
    {SEEK, .slot = LAST_CALL, .size = 0},
    {WRITE, .slot = LAST_CALL, .size = 84},
    {FSYNC, .slot = LAST_CALL},
    {CLOSE, .slot = LAST_CALL},
    /* The ledger closes the run. */
    {SEEK, .slot = LEDGER, .size = 12288},
    {WRITE, .slot = LEDGER, .size = 8192},
    {FSYNC, .slot = LEDGER},
    {SEEK, .slot = LEDGER, .size = 4096},
    {WRITE, .slot = LEDGER, .size = 8192},
    {FSYNC, .slot = LEDGER},
    /* The fax log looked at again: nothing arrived meanwhile. */
    {LSTAT, .base = IN_CWD, .name = "FAXIN.LOG"},
    {OPEN, .base = IN_CWD, .name = "FAXIN.LOG", .slot = FAX_LOG,
     .flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC},
    {FSTAT, .slot = FAX_LOG},
    {FSTAT, .slot = FAX_LOG},
    {SEEK, .slot = FAX_LOG, .size = LOG_BLOCK, .unit = 1, .flags = TAIL},
    {READ, .slot = FAX_LOG, .size = LOG_BLOCK, .unit = 1, .flags = TAIL},
    {CLOSE, .slot = FAX_LOG},
    {CLOSE, .slot = LEDGER},
};

static const char* fdDirectory;
static char cwd[PATH_MAX];
static int fds[SLOTS];
static long sizes[SLOTS];
static unsigned nextMessage = 2;
static char buffer[64 * 1024];
static volatile sig_atomic_t interrupted;

static void onInterrupt(int signalNumber) {
  (void)signalNumber;
  interrupted = 1;
}

/* The file's bytes up to its last whole record, and where its tail of `size` bytes starts. */
static long wholeRecords(const struct step* step) {
  return sizes[step->slot] - sizes[step->slot] % step->unit;
}

static long tailStart(const struct step* step) {
  const long whole = wholeRecords(step);
  return whole > step->size ? whole - step->size : 0;
}

static const char* pathOf(const struct step* step, char* path, size_t size) {
  switch (step->base) {
    case AS_GIVEN:
      return step->name;
    case IN_FD:
      snprintf(path, size, step->name[0] ? "%s/%s" : "%s", fdDirectory, step->name);
      return path;
    case IN_CWD:
      snprintf(path, size, "%s/%s", cwd, step->name);
      return path;
  }
  return step->name;
}

/* The directory's entries read as pagelet reads them; the highest number of a name gives the
 * next message's. */
static int list(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    return -1;
  }
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, 4096);
    if (got < 0) {
      return -1;
    }
    if (got == 0) {
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const struct dirent64* entry = (const struct dirent64*)(buffer + at);
      const unsigned number = (unsigned)strtoul(entry->d_name, NULL, 10);
      if (number >= nextMessage) {
        nextMessage = number + 1;
      }
      at += entry->d_reclen;
    }
  }
  return close(fd);
}

static int perform(const struct step* step) {
  char path[2 * PATH_MAX];
  struct stat info;
  const int fd = fds[step->slot];
  switch (step->op) {
    case STD_FDS:
      return fcntl(0, F_GETFD) < 0 || fcntl(1, F_GETFD) < 0 || fcntl(2, F_GETFD) < 0 ? -1 : 0;
    case TTY: {
      struct termios terminal;
      (void)ioctl(fd, TCGETS, &terminal);
      return 0;
    }
    case SIGNALS: {
      struct sigaction ignore = {.sa_handler = SIG_IGN};
      struct sigaction caught = {.sa_handler = onInterrupt};
      return sigaction(SIGPIPE, &ignore, NULL) | sigaction(SIGINT, &caught, NULL);
    }
    case LOCALTIME: {
      const time_t now = time(NULL);
      struct tm local;
      return localtime_r(&now, &local) == NULL ? -1 : 0;
    }
    case SAY:
      memset(buffer, ' ', (size_t)step->size);
      return write(fd, buffer, (size_t)step->size) == step->size ? 0 : -1;
    case LSTAT:
      return lstat(pathOf(step, path, sizeof path), &info);
    case STAT:
      return stat(pathOf(step, path, sizeof path), &info);
    case ACCESS:
      return access(pathOf(step, path, sizeof path), W_OK | X_OK);
    case LIST:
      return list(pathOf(step, path, sizeof path));
    case GETCWD:
      return getcwd(cwd, sizeof cwd) == NULL ? -1 : 0;
    case OPEN:
      fds[step->slot] = open(pathOf(step, path, sizeof path), step->flags, 0666);
      return fds[step->slot] < 0 ? -1 : 0;
    case FSTAT:
      if (fstat(fd, &info) != 0) {
        return -1;
      }
      sizes[step->slot] = info.st_size;
      return 0;
    case LOCK: {
      struct flock lock = {
          .l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = LLONG_MAX - 15, .l_len = 1};
      return fcntl(fd, F_OFD_SETLK, &lock);
    }
    case FLOCK:
      return flock(fd, LOCK_EX | LOCK_NB);
    case GETFL:
      return fcntl(fd, F_GETFL) < 0 ? -1 : 0;
    case SEEK: {
      const off_t offset = step->flags == TAIL       ? tailStart(step)
                           : step->flags == FROM_END ? sizes[step->slot] - step->size
                                                     : step->size;
      return lseek(fd, offset, SEEK_SET) == offset ? 0 : -1;
    }
    case READ: {
      const size_t wanted = step->flags == TAIL   ? (size_t)(wholeRecords(step) - tailStart(step))
                            : step->size == WHOLE ? (size_t)sizes[step->slot]
                                                  : (size_t)step->size;
      char* into = wanted <= sizeof buffer ? buffer : malloc(wanted);
      const ssize_t got = into == NULL ? -1 : read(fd, into, wanted);
      if (into != buffer) {
        free(into);
      }
      return got < 0 ? -1 : 0;
    }
    case PREAD: {
      const off_t offset = step->flags == FROM_END ? sizes[step->slot] - step->at : step->at;
      return (size_t)step->size <= sizeof buffer &&
                     pread(fd, buffer, (size_t)step->size, offset) >= 0
                 ? 0
                 : -1;
    }
    case WRITE:
      memset(buffer, 0, (size_t)step->size);
      return write(fd, buffer, (size_t)step->size) == step->size ? 0 : -1;
    case FSYNC:
      return fsync(fd);
    case CLOSE:
      fds[step->slot] = -1;
      return close(fd);
    case RENAME: {
      char target[2 * PATH_MAX];
      snprintf(target, sizeof target, "%s/NETMAIL/%u.MSG", fdDirectory, nextMessage);
      return renameat2(AT_FDCWD, pathOf(step, path, sizeof path), AT_FDCWD, target,
                       RENAME_NOREPLACE);
    }
    case SYNC_DIR: {
      const int dir = open(pathOf(step, path, sizeof path), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
      if (dir < 0) {
        return -1;
      }
      const int synced = fsync(dir);
      return close(dir) | synced;
    }
  }
  return -1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: bare_run FD_DIR\n", stderr);
    return 2;
  }
  fdDirectory = argv[1];
  fds[STDOUT] = 1;
  fds[STDERR] = 2;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    errno = 0;
    const int done = perform(&steps[i]);
    const int wanted = steps[i].expect == OK ? done == 0 : done != 0 && errno == ENOENT;
    if (!wanted || interrupted) {
      /* Said with no call before it: the list of calls up to here stays the run's. */
      char text[128];
      const int length =
          snprintf(text, sizeof text, "bare_run: step %zu (%s) did not go as in a run\n", i + 1,
                   steps[i].name ? steps[i].name : "-");
      (void)write(2, text, (size_t)length);
      return 1;
    }
  }
  return 0;
}
