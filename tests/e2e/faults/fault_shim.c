// Preloaded into the program (LD_PRELOAD) by end-to-end cases to make one
// file operation fail, or the reads of one file slow, whichever of the
// stdio or POSIX calls the program makes them with. Set by environment
// variables:
//
//   FAULT_READ=PATH       the first read of PATH fails (EISDIR); the opens,
//                         fstat and seeks before it succeed
//   FAULT_OPEN=PATH       an open of PATH fails with EACCES, namely
//   FAULT_OPEN_MODE=      create: the Nth open that creates it or empties
//                         it ("w" modes, O_CREAT with O_TRUNC or O_EXCL);
//                         read: the Nth open for reading only ("r" without
//                         "+", O_RDONLY)
//   FAULT_OPEN_NTH=N      N, 1 when not set
//   FAULT_STOP_WRITE=PATH the first write (fwrite, write) to the Nth create
//   FAULT_STOP_WRITE_NTH= of PATH, as FAULT_OPEN_MODE=create counts them,
//                         stops the process (SIGSTOP) before it writes; N
//                         is 1 when not set
//   FAULT_FULL_WRITE=PATH writes to the Nth create of PATH, counted as for
//   FAULT_FULL_WRITE_NTH= FAULT_STOP_WRITE, fail with ENOSPC from the first
//                         on, as on a full disk; N is 1 when not set
//   FAULT_SLOW_READ=PATH  every read of PATH (fread, read, pread and their
//   FAULT_SLOW_READ_MS=N  fortified forms) first sleeps N ms, N > 0; PATH
//                         must exist when the program starts
//   FAULT_THREADS=N       the threads after the first N that the program
//                         starts are refused: pthread_create fails with
//                         EAGAIN, as it does when the system has no room
//                         for a thread's stack
//   FAULT_NO_LOCK=1       every fcntl lock (F_SETLK, F_SETLKW, F_GETLK and
//                         their F_OFD_ forms) fails with ENOLCK, as on a
//                         filesystem that keeps no locks
//   FAULT_NO_LOCK_STOP=1  with FAULT_NO_LOCK: the first write to the first
//                         descriptor whose lock was refused stops the
//                         process (SIGSTOP) before it writes
//   FAULT_FIRED=FILE      a line is appended to FILE each time a fault is
//                         put in, so that a case can tell that it was
//   FAULT_NO_TMPFILE=1    an open with O_TMPFILE fails with EOPNOTSUPP, as
//                         on a file system without unnamed files
//   FAULT_STOP_CREATE=PATH  the process stops (SIGSTOP) as soon as the
//                         first create of PATH has returned, before it does
//                         anything more with the file
//   FAULT_NO_XATTR=1      fsetxattr fails with EOPNOTSUPP, as on a file
//                         system without extended attributes
//   FAULT_SLOW_UNLINK=PATH  an unlink of PATH first sleeps half a second
//
// An open with O_TMPFILE is a create of the file named O_TMPFILE.
// Emptying a file (ftruncate to 0) to write it anew counts as a create of
// it for FAULT_OPEN_MODE=create (the emptying is refused with EACCES),
// FAULT_STOP_WRITE and FAULT_FULL_WRITE; it is matched by the file's name
// in its folder, taken to be the working directory.
//
// PATH matches the path string the program passes, or any path that names
// the same file; a PATH with * or ? in it is a pattern that the last
// component of the path string is matched against (fnmatch), or the whole
// string when PATH has a '/'.
#undef _FILE_OFFSET_BITS  // open and open64 are defined here side by side
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kMaxArmed = 64 };

static struct {
    FILE* (*fopen)(const char*, const char*);
    FILE* (*fopen64)(const char*, const char*);
    int (*open)(const char*, int, ...);
    int (*open64)(const char*, int, ...);
    int (*openat)(int, const char*, int, ...);
    int (*openat64)(int, const char*, int, ...);
    int (*open_2)(const char*, int);
    int (*open64_2)(const char*, int);
    int (*openat_2)(int, const char*, int);
    int (*openat64_2)(int, const char*, int);
    size_t (*fread)(void*, size_t, size_t, FILE*);
    size_t (*fwrite)(const void*, size_t, size_t, FILE*);
    ssize_t (*write)(int, const void*, size_t);
    size_t (*fread_chk)(void*, size_t, size_t, size_t, FILE*);
    ssize_t (*read)(int, void*, size_t);
    ssize_t (*read_chk)(int, void*, size_t, size_t);
    ssize_t (*pread)(int, void*, size_t, off_t);
    ssize_t (*pread64)(int, void*, size_t, off64_t);
    ssize_t (*pread_chk)(int, void*, size_t, off_t, size_t);
    ssize_t (*pread64_chk)(int, void*, size_t, off64_t, size_t);
    int (*close)(int);
    int (*fclose)(FILE*);
    int (*fcntl)(int, int, ...);
    int (*fcntl64)(int, int, ...);
    int (*pthread_create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    int (*ftruncate)(int, off_t);
    int (*fsetxattr)(int, const char*, const void*, size_t, int);
    int (*unlink)(const char*);
} real;

static pthread_once_t once = PTHREAD_ONCE_INIT;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static const char* readPath;
static const char* openPath;
static int openCreates;  // which opens of openPath count: 1 create, 0 read
static long openNth = 1;
static const char* firedPath;
static const char* slowPath;
static struct timespec slowPause;
static long threadsAllowed = -1;  // -1: no thread is refused
static const char* stopPath;
static long stopNth = 1;
static long stopCreates;  // guarded by lock
static int stopFd = -1;   // atomic: the descriptor whose first write stops the process
static const char* fullPath;
static long fullNth = 1;
static long fullCreates;  // guarded by lock
static int fullFd = -1;   // atomic: the descriptor whose writes are to fail
static int noTmpfile;
static int noXattr;
static const char* slowUnlinkPath;
static const char* stopCreatePath;
static int stopCreateFired;  // atomic
static int noLock;
static int noLockStop;
static int lockRefusedFd = -1;  // atomic: the descriptor whose first write stops the process
static dev_t slowDev;
static ino_t slowIno;

// Guarded by lock.
static long opensCounted;
static int armed[kMaxArmed];  // open descriptors of readPath not read yet
static int armedCount;
static int readFired;  // also read without the lock, atomically
static int slowFired;  // atomic
static long threadsAsked;  // atomic

static __thread int inside;   // > 0 while a wrapper is in a real open
static __thread int reading;  // > 0 while a wrapper is in a real fread

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void init(void) {
    real.fopen = next("fopen");
    real.fopen64 = next("fopen64");
    real.open = next("open");
    real.open64 = next("open64");
    real.openat = next("openat");
    real.openat64 = next("openat64");
    real.open_2 = next("__open_2");
    real.open64_2 = next("__open64_2");
    real.openat_2 = next("__openat_2");
    real.openat64_2 = next("__openat64_2");
    real.fread = next("fread");
    real.fwrite = next("fwrite");
    real.write = next("write");
    real.fread_chk = next("__fread_chk");
    real.read = next("read");
    real.read_chk = next("__read_chk");
    real.pread = next("pread");
    real.pread64 = next("pread64");
    real.pread_chk = next("__pread_chk");
    real.pread64_chk = next("__pread64_chk");
    real.close = next("close");
    real.fclose = next("fclose");
    real.fcntl = next("fcntl");
    real.fcntl64 = next("fcntl64");
    real.pthread_create = next("pthread_create");
    real.ftruncate = next("ftruncate");
    real.fsetxattr = next("fsetxattr");
    real.unlink = next("unlink");

    noTmpfile = getenv("FAULT_NO_TMPFILE") != NULL;
    noXattr = getenv("FAULT_NO_XATTR") != NULL;
    slowUnlinkPath = getenv("FAULT_SLOW_UNLINK");
    stopCreatePath = getenv("FAULT_STOP_CREATE");
    readPath = getenv("FAULT_READ");
    openPath = getenv("FAULT_OPEN");
    firedPath = getenv("FAULT_FIRED");
    if (openPath != NULL) {
        const char* mode = getenv("FAULT_OPEN_MODE");
        if (mode != NULL && strcmp(mode, "create") == 0) openCreates = 1;
        else if (mode != NULL && strcmp(mode, "read") == 0) openCreates = 0;
        else {
            fprintf(stderr, "fault_shim: FAULT_OPEN_MODE must be create or read\n");
            abort();
        }
        const char* nth = getenv("FAULT_OPEN_NTH");
        if (nth != NULL) openNth = strtol(nth, NULL, 10);
    }
    stopPath = getenv("FAULT_STOP_WRITE");
    const char* stopNthText = getenv("FAULT_STOP_WRITE_NTH");
    if (stopNthText != NULL) stopNth = strtol(stopNthText, NULL, 10);
    fullPath = getenv("FAULT_FULL_WRITE");
    const char* fullNthText = getenv("FAULT_FULL_WRITE_NTH");
    if (fullNthText != NULL) fullNth = strtol(fullNthText, NULL, 10);
    slowPath = getenv("FAULT_SLOW_READ");
    if (slowPath != NULL) {
        const char* ms = getenv("FAULT_SLOW_READ_MS");
        char* end = NULL;
        long n = ms != NULL ? strtol(ms, &end, 10) : 0;
        if (ms == NULL || end == ms || *end != '\0' || n <= 0) {
            fprintf(stderr, "fault_shim: FAULT_SLOW_READ_MS must be a number of ms above 0\n");
            abort();
        }
        slowPause.tv_sec = n / 1000;
        slowPause.tv_nsec = n % 1000 * 1000000L;
        struct stat st;
        if (stat(slowPath, &st) != 0) {
            fprintf(stderr, "fault_shim: FAULT_SLOW_READ names no file: %s\n", slowPath);
            abort();
        }
        slowDev = st.st_dev;
        slowIno = st.st_ino;
    }
    const char* noLockText = getenv("FAULT_NO_LOCK");
    noLock = noLockText != NULL && strcmp(noLockText, "1") == 0;
    const char* noLockStopText = getenv("FAULT_NO_LOCK_STOP");
    noLockStop = noLock && noLockStopText != NULL && strcmp(noLockStopText, "1") == 0;
    const char* threads = getenv("FAULT_THREADS");
    if (threads != NULL) {
        char* end = NULL;
        threadsAllowed = strtol(threads, &end, 10);
        if (end == threads || *end != '\0' || threadsAllowed < 0) {
            fprintf(stderr, "fault_shim: FAULT_THREADS must be a number of threads, 0 or more\n");
            abort();
        }
    }
}

static void setup(void) { pthread_once(&once, init); }

static void noteFired(const char* what, long nth, const char* path) {
    if (firedPath == NULL) return;
    char line[4200];
    int n = nth > 0 ? snprintf(line, sizeof line, "%s %ld of %s\n", what, nth, path)
                    : snprintf(line, sizeof line, "%s of %s\n", what, path);
    if (n < 0 || n >= (int)sizeof line) return;
    int fd = real.open(firedPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (real.write(fd, line, (size_t)n) != n) {
        // nothing to do: the case then finds no marker
    }
    real.close(fd);
}

static int sameFile(int dirfd, const char* path, const char* target) {
    if (strcmp(path, target) == 0) return 1;
    if (strpbrk(target, "*?") != NULL) {
        const char* name = strrchr(path, '/');
        int whole = strchr(target, '/') != NULL || name == NULL;
        return fnmatch(target, whole ? path : name + 1, 0) == 0;
    }
    int saved = errno;
    struct stat a, b;
    int same = fstatat(dirfd, path, &a, 0) == 0 && stat(target, &b) == 0 && a.st_dev == b.st_dev &&
               a.st_ino == b.st_ino;
    errno = saved;
    return same;
}

// Whether this open is the one to refuse; counts it if it is of its kind.
static int refuseOpen(int dirfd, const char* path, int creates, int readsOnly) {
    if (openPath == NULL || inside > 0) return 0;
    if (!(openCreates ? creates : readsOnly) || !sameFile(dirfd, path, openPath)) return 0;
    pthread_mutex_lock(&lock);
    long n = ++opensCounted;
    pthread_mutex_unlock(&lock);
    if (n != openNth) return 0;
    noteFired(openCreates ? "refused create" : "refused read open", n, path);
    errno = EACCES;
    return 1;
}

// Marks fd, just opened, when it is the create whose first write stops the process.
static void markStop(int fd, int dirfd, const char* path, int creates) {
    if (fd < 0 || stopPath == NULL || inside > 0 || !creates || !sameFile(dirfd, path, stopPath)) return;
    pthread_mutex_lock(&lock);
    int mark = ++stopCreates == stopNth;
    pthread_mutex_unlock(&lock);
    if (mark) __atomic_store_n(&stopFd, fd, __ATOMIC_RELEASE);
}

// Marks fd, just opened, when it is the create whose writes are to fail.
static void markFull(int fd, int dirfd, const char* path, int creates) {
    if (fd < 0 || fullPath == NULL || inside > 0 || !creates || !sameFile(dirfd, path, fullPath)) return;
    pthread_mutex_lock(&lock);
    int mark = ++fullCreates == fullNth;
    pthread_mutex_unlock(&lock);
    if (mark) __atomic_store_n(&fullFd, fd, __ATOMIC_RELEASE);
}

// Before the first write to the marked descriptor, /dev/full is put under
// it, so that this write and every later one, the C library's own included,
// fail with ENOSPC. Not sooner: the program may still set the file's mode.
static void fillBeforeWrite(int fd) {
    if (fd < 0 || __atomic_load_n(&fullFd, __ATOMIC_ACQUIRE) != fd) return;
    int expected = fd;
    if (!__atomic_compare_exchange_n(&fullFd, &expected, -2, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return;
    int saved = errno;
    int full = real.open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        dup2(full, fd);
        real.close(full);
        noteFired("full disk at the first write", 0, fullPath);
    }
    errno = saved;
}

static void stopBeforeWrite(int fd) {
    if (fd < 0 || __atomic_load_n(&stopFd, __ATOMIC_ACQUIRE) != fd) return;
    int expected = fd;
    if (!__atomic_compare_exchange_n(&stopFd, &expected, -2, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return;
    int saved = errno;
    noteFired("stopped at the first write", 0, stopPath);
    kill(getpid(), SIGSTOP);
    errno = saved;
}

static void stopAfterRefusedLock(int fd) {
    if (fd < 0 || __atomic_load_n(&lockRefusedFd, __ATOMIC_ACQUIRE) != fd) return;
    int expected = fd;
    if (!__atomic_compare_exchange_n(&lockRefusedFd, &expected, -2, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return;
    int saved = errno;
    noteFired("stopped at the first write after a refused lock", 0, "fcntl");
    kill(getpid(), SIGSTOP);
    errno = saved;
}

static int locks(int cmd) {
    return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK || cmd == F_OFD_SETLK ||
           cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK;
}

// Whether this fcntl is a lock to refuse; marks fd for FAULT_NO_LOCK_STOP.
static int refuseLock(int fd, int cmd) {
    if (!noLock || !locks(cmd)) return 0;
    if (noLockStop) {
        int expected = -1;
        __atomic_compare_exchange_n(&lockRefusedFd, &expected, fd, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    }
    noteFired("refused lock", 0, "fcntl");
    errno = ENOLCK;
    return 1;
}

// Whether fd, just opened, is one of readPath's.
static int opened(int fd, int dirfd, const char* path) {
    if (fd < 0 || readPath == NULL || inside > 0) return 0;
    if (__atomic_load_n(&readFired, __ATOMIC_ACQUIRE) || !sameFile(dirfd, path, readPath)) return 0;
    pthread_mutex_lock(&lock);
    int arm = !readFired && armedCount < kMaxArmed;
    if (arm) armed[armedCount++] = fd;
    pthread_mutex_unlock(&lock);
    return arm;
}

static void closing(int fd) {
    if (readPath == NULL || __atomic_load_n(&readFired, __ATOMIC_ACQUIRE)) return;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < armedCount; ++i) {
        if (armed[i] == fd) {
            armed[i] = armed[--armedCount];
            break;
        }
    }
    pthread_mutex_unlock(&lock);
}

// Before a read of fd: if fd is the file's, a directory is put under every
// open descriptor of it, so that this read and every later one fail with
// EISDIR by themselves, and a stdio stream takes note of the error as it
// would of any other.
// Returns the file that fd stood for, kept aside, when this read is the
// one to fail: afterRead puts it back, so that only this read fails.
static int beforeRead(int fd) {
    setup();
    if (readPath == NULL || __atomic_load_n(&readFired, __ATOMIC_ACQUIRE)) return -1;
    int saved = errno;
    int fire = 0, kept = -1;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < armedCount && !fire; ++i) fire = armed[i] == fd;
    if (fire) {
        kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        int dir = real.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < armedCount; ++i) dup2(dir, armed[i]);
        real.close(dir);
        armedCount = 0;
        __atomic_store_n(&readFired, 1, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&lock);
    if (fire) noteFired("failed first read", 0, readPath);
    errno = saved;
    return kept;
}

static void afterRead(int fd, int kept) {
    if (kept < 0) return;
    int saved = errno;
    dup2(kept, fd);
    real.close(kept);
    errno = saved;
}

// Before a read of fd: sleeps if fd is the slow file's. A read that a
// wrapped fread makes inside the C library is not slowed again.
static void slowRead(int fd) {
    if (slowPath == NULL || reading > 0) return;
    int saved = errno;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_dev == slowDev && st.st_ino == slowIno) {
        if (!__atomic_exchange_n(&slowFired, 1, __ATOMIC_ACQ_REL)) noteFired("slowed reads", 0, slowPath);
        struct timespec left = slowPause;
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    errno = saved;
}

static void stopAfterCreate(int fd, int dirfd, const char* path, int creates) {
    if (fd < 0 || stopCreatePath == NULL || inside > 0 || !creates) return;
    if (!sameFile(dirfd, path, stopCreatePath)) return;
    if (__atomic_exchange_n(&stopCreateFired, 1, __ATOMIC_ACQ_REL)) return;
    int saved = errno;
    noteFired("stopped after the create", 0, stopCreatePath);
    kill(getpid(), SIGSTOP);
    errno = saved;
}

// Called from a signal handler too: only calls that one may make.
int unlink(const char* path) {
    setup();
    if (slowUnlinkPath != NULL && sameFile(AT_FDCWD, path, slowUnlinkPath)) {
        struct timespec left = {0, 500 * 1000000L};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
        noteFired("slowed unlink", 0, slowUnlinkPath);
    }
    return real.unlink(path);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    setup();
    if (noXattr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real.fsetxattr(fd, name, value, size, flags);
}

static int modeCreates(const char* mode) { return mode[0] == 'w'; }
static int modeReadsOnly(const char* mode) { return mode[0] == 'r' && strchr(mode, '+') == NULL; }
static int flagsCreate(int flags) { return (flags & O_CREAT) && (flags & (O_TRUNC | O_EXCL)); }
static int flagsReadOnly(int flags) { return (flags & O_ACCMODE) == O_RDONLY; }
static int needsMode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

static FILE* openStream(int large, const char* path, const char* mode) {
    setup();
    FILE* (*fn)(const char*, const char*) = large ? real.fopen64 : real.fopen;
    if (refuseOpen(AT_FDCWD, path, modeCreates(mode), modeReadsOnly(mode))) return NULL;
    ++inside;
    FILE* f = fn(path, mode);
    --inside;
    // A seek of a buffered stream reads ahead into the buffer, and a read
    // of the program is then served from there: no buffer, no read ahead.
    if (f != NULL && opened(fileno(f), AT_FDCWD, path)) setvbuf(f, NULL, _IONBF, 0);
    if (f != NULL) markStop(fileno(f), AT_FDCWD, path, modeCreates(mode));
    if (f != NULL) markFull(fileno(f), AT_FDCWD, path, modeCreates(mode));
    return f;
}

FILE* fopen(const char* path, const char* mode) { return openStream(0, path, mode); }
FILE* fopen64(const char* path, const char* mode) { return openStream(1, path, mode); }

#define MODE_ARG(flags)                        \
    mode_t mode = 0;                           \
    if (needsMode(flags)) {                    \
        va_list ap;                            \
        va_start(ap, flags);                   \
        mode = va_arg(ap, mode_t);             \
        va_end(ap);                            \
    }

#define OPEN_AT(dirfd, path, flags, call)                                              \
    setup();                                                                           \
    if (noTmpfile && ((flags) & O_TMPFILE) == O_TMPFILE) {                             \
        errno = EOPNOTSUPP;                                                            \
        return -1;                                                                     \
    }                                                                                  \
    if (refuseOpen(dirfd, path, flagsCreate(flags), flagsReadOnly(flags))) return -1; \
    int fd = call;                                                                     \
    int unnamed = ((flags) & O_TMPFILE) == O_TMPFILE;                                  \
    const char* matched = unnamed ? "O_TMPFILE" : (path);                              \
    opened(fd, dirfd, matched);                                                        \
    markStop(fd, dirfd, matched, unnamed || flagsCreate(flags));                       \
    markFull(fd, dirfd, matched, unnamed || flagsCreate(flags));                       \
    stopAfterCreate(fd, dirfd, matched, unnamed || flagsCreate(flags));                \
    return fd;

int open(const char* path, int flags, ...) {
    MODE_ARG(flags)
    OPEN_AT(AT_FDCWD, path, flags, real.open(path, flags, mode))
}
int open64(const char* path, int flags, ...) {
    MODE_ARG(flags)
    OPEN_AT(AT_FDCWD, path, flags, real.open64(path, flags, mode))
}
int openat(int dirfd, const char* path, int flags, ...) {
    MODE_ARG(flags)
    OPEN_AT(dirfd, path, flags, real.openat(dirfd, path, flags, mode))
}
int openat64(int dirfd, const char* path, int flags, ...) {
    MODE_ARG(flags)
    OPEN_AT(dirfd, path, flags, real.openat64(dirfd, path, flags, mode))
}
// The fortified forms, which a build with _FORTIFY_SOURCE calls instead.
int __open_2(const char* path, int flags) { OPEN_AT(AT_FDCWD, path, flags, real.open_2(path, flags)) }
int __open64_2(const char* path, int flags) {
    OPEN_AT(AT_FDCWD, path, flags, real.open64_2(path, flags))
}
int __openat_2(int dirfd, const char* path, int flags) {
    OPEN_AT(dirfd, path, flags, real.openat_2(dirfd, path, flags))
}
int __openat64_2(int dirfd, const char* path, int flags) {
    OPEN_AT(dirfd, path, flags, real.openat64_2(dirfd, path, flags))
}

// The name in its folder of the file open as fd, into name; 0 if none.
static int nameOfOpen(int fd, char* name, size_t room) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    const char* last = strrchr(path, '/');
    last = last != NULL ? last + 1 : path;
    // An unnamed file shows as "#INODE (deleted)".
    int unnamed = last[0] == '#' && strstr(last, " (deleted)") != NULL;
    snprintf(name, room, "%s", unnamed ? "O_TMPFILE" : last);
    return 1;
}

int ftruncate(int fd, off_t length) {
    setup();
    char name[4096];
    int saved = errno;
    int emptying = length == 0 && inside == 0 && nameOfOpen(fd, name, sizeof name);
    errno = saved;
    if (emptying && refuseOpen(AT_FDCWD, name, 1, 0)) return -1;
    int done = real.ftruncate(fd, length);
    if (done == 0 && emptying) {
        markStop(fd, AT_FDCWD, name, 1);
        markFull(fd, AT_FDCWD, name, 1);
    }
    return done;
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

size_t fread(void* p, size_t size, size_t n, FILE* f) {
    int kept = beforeRead(fileno(f));
    slowRead(fileno(f));
    ++reading;
    size_t got = real.fread(p, size, n, f);
    --reading;
    afterRead(fileno(f), kept);
    return got;
}
size_t __fread_chk(void* p, size_t room, size_t size, size_t n, FILE* f) {
    int kept = beforeRead(fileno(f));
    slowRead(fileno(f));
    ++reading;
    size_t got = real.fread_chk(p, room, size, n, f);
    --reading;
    afterRead(fileno(f), kept);
    return got;
}
size_t fwrite(const void* p, size_t size, size_t n, FILE* f) {
    setup();
    stopAfterRefusedLock(fileno(f));
    stopBeforeWrite(fileno(f));
    fillBeforeWrite(fileno(f));
    return real.fwrite(p, size, n, f);
}
ssize_t write(int fd, const void* p, size_t n) {
    setup();
    stopAfterRefusedLock(fd);
    stopBeforeWrite(fd);
    fillBeforeWrite(fd);
    return real.write(fd, p, n);
}

ssize_t read(int fd, void* p, size_t n) {
    int kept = beforeRead(fd);
    slowRead(fd);
    ssize_t got = real.read(fd, p, n);
    afterRead(fd, kept);
    return got;
}
ssize_t __read_chk(int fd, void* p, size_t n, size_t room) {
    int kept = beforeRead(fd);
    slowRead(fd);
    ssize_t got = real.read_chk(fd, p, n, room);
    afterRead(fd, kept);
    return got;
}
ssize_t pread(int fd, void* p, size_t n, off_t at) {
    int kept = beforeRead(fd);
    slowRead(fd);
    ssize_t got = real.pread(fd, p, n, at);
    afterRead(fd, kept);
    return got;
}
ssize_t pread64(int fd, void* p, size_t n, off64_t at) {
    int kept = beforeRead(fd);
    slowRead(fd);
    ssize_t got = real.pread64(fd, p, n, at);
    afterRead(fd, kept);
    return got;
}
ssize_t __pread_chk(int fd, void* p, size_t n, off_t at, size_t room) {
    int kept = beforeRead(fd);
    slowRead(fd);
    ssize_t got = real.pread_chk(fd, p, n, at, room);
    afterRead(fd, kept);
    return got;
}
ssize_t __pread64_chk(int fd, void* p, size_t n, off64_t at, size_t room) {
    int kept = beforeRead(fd);
    slowRead(fd);
    ssize_t got = real.pread64_chk(fd, p, n, at, room);
    afterRead(fd, kept);
    return got;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    setup();
    long n = __atomic_add_fetch(&threadsAsked, 1, __ATOMIC_ACQ_REL);
    if (threadsAllowed >= 0 && n > threadsAllowed) {
        noteFired("refused thread", n, "pthread_create");
        return EAGAIN;
    }
    return real.pthread_create(thread, attr, start, arg);
}

int close(int fd) {
    setup();
    closing(fd);
    return real.close(fd);
}
int fclose(FILE* f) {
    setup();
    closing(fileno(f));
    return real.fclose(f);
}

// The third argument is an int or a pointer; either passes as one word.
#define FCNTL(fn)                                   \
    setup();                                        \
    va_list ap;                                     \
    va_start(ap, cmd);                              \
    void* arg = va_arg(ap, void*);                  \
    va_end(ap);                                     \
    if (refuseLock(fd, cmd)) return -1;             \
    return fn(fd, cmd, arg);

int fcntl(int fd, int cmd, ...) { FCNTL(real.fcntl) }
int fcntl64(int fd, int cmd, ...) { FCNTL(real.fcntl64) }
