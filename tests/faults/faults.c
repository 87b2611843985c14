/*
 * Preloaded into a program under test to make the file system calls of a
 * rewrite fail or stop, one at a time, as a full disk, a failing device or a
 * crash would. Nothing happens before the program opens a file whose name
 * holds "score.seq" (or FAULT_FILE, where that is set) for writing, creates
 * one or removes one; from then on:
 *
 *   FAULT_FAIL=CALL:N:ERRNO   the Nth call of CALL fails with ERRNO, or, for
 *                             ERRNO CRASH, faults as a bad pointer would; for
 *                             ERRNO NOTHING, a write takes no byte and says
 *                             it wrote none (returns 0)
 *   FAULT_FAIL=CALL:N+:ERRNO  so do all its calls after the Nth
 *   FAULT_FAIL=REQUEST,...    each of several such requests
 *   FAULT_STOP_AFTER=CALL:N   the program stops itself (SIGSTOP) once the
 *                             Nth call of CALL has returned
 *   FAULT_SKIP=CALL:N         the Nth call of CALL does nothing, is not
 *                             written down, and says it succeeded
 *   FAULT_SKIP=CALL:N+        so do all its calls after the Nth
 *   FAULT_LOG=FILE            each call that succeeded is written down in
 *                             FILE, one line each: the call and the paths of
 *                             the files it acted on; a write adds its offset
 *                             and its bytes in hexadecimal, ftruncate the
 *                             length. A file created is written down as
 *                             "create PATH"; a nameless one's PATH is
 *                             "DIR/#INODE", the name it is known by.
 *   FAULT_STOP_AT=N           the program stops itself (SIGSTOP) at the Nth
 *                             moment: before and after each call, and between
 *                             the bytes of a write, which goes byte by byte
 *   FAULT_LOCK_PROBE_FAILS=1  every question about a file's locks (F_GETLK,
 *                             F_OFD_GETLK) fails with EIO, whatever the file
 *   FAULT_STOP_AT_EXIT=1      the program stops itself as it calls _exit,
 *                             with all its memory still there to be read
 *   FAULT_CRYPT=ERRNO         libxcrypt computes no hash (crypt_rn gives
 *                             NULL and sets ERRNO), as where its method
 *                             fails for a reason of its own
 *   FAULT_QUICK_HASH=1        libxcrypt's best method, asked for by a null
 *                             prefix, is bcrypt at its least cost (5): the
 *                             cheapest hash score-reset takes, for sweeps
 *                             whose states have nothing to do with the cost
 *
 * Memory runs out otherwise: counted from the program's very first
 * allocation, before main, whatever file it acts on, but for those of the C
 * library's user and group lookup (getpwuid, getgrgid, getgrouplist), which
 * are spared: glibc's cannot survive one that fails (DEVELOPING.md).
 *
 *   FAULT_ALLOCATION=N        the Nth allocation fails, as where the memory
 *                             ran out: malloc, calloc, realloc to a size
 *                             other than 0, aligned_alloc, posix_memalign,
 *                             memalign, valloc and pvalloc; operator new and
 *                             the C library's own allocations come this way
 *   FAULT_ALLOCATION=N+       so do all allocations after the Nth
 *   FAULT_ALLOCATION=STOP     every allocation fails once the program goes on
 *                             from the stop that FAULT_STOP_AFTER asked for
 *   FAULT_ALLOCATION_MET=FILE FILE is made when an allocation is first made
 *                             to fail: a run that never makes it shows that
 *                             N is past its last allocation
 *
 * CALL is one of openat, fchown, fchmod, write, fsync, syncfs, close, linkat,
 * renameat, unlinkat, ftruncate or getrandom. Writes count only to regular
 * files.
 */
#define _GNU_SOURCE
#include <crypt.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int active;

static const char* Watched(void) {
  const char* file = getenv("FAULT_FILE");
  return file != NULL ? file : "score.seq";
}
static long moments;

static const char* FailRequest(void) { return getenv("FAULT_FAIL"); }

static void Moment(void) {
  const char* stop_at = getenv("FAULT_STOP_AT");
  if (!active || stop_at == NULL) return;
  if (++moments == atol(stop_at)) raise(SIGSTOP);
}

/* What Fault gives for CRASH and NOTHING: errors are positive. */
enum { kCrash = -1, kNothing = -2 };

/* A real fault, as the kernel reports one: not a signal sent by anyone. */
static void Crash(void) {
  /* An address the compiler cannot see through: no page is ever mapped at 0. */
  volatile uintptr_t nowhere = 0;
  *(volatile int*)nowhere = 0;
}

static int ErrnoNamed(const char* name) {
  static const struct { const char* name; int value; } known[] = {
      {"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES},
      {"EDQUOT", EDQUOT}, {"EPERM", EPERM},   {"EROFS", EROFS},
      {"ENOENT", ENOENT}, {"EXDEV", EXDEV},   {"EMLINK", EMLINK},
      {"EEXIST", EEXIST}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EINTR", EINTR},
      {"EINVAL", EINVAL}};
  if (strcmp(name, "CRASH") == 0) return kCrash;
  if (strcmp(name, "NOTHING") == 0) return kNothing;
  for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i) {
    if (strcmp(known[i].name, name) == 0) return known[i].value;
  }
  return EIO;
}

/* Whether `count` is one that `number`, "N" or "N+" and perhaps more,
   names. */
static int CountIsNamed(long count, const char* number) {
  char* rest = NULL;
  const long nth = strtol(number, &rest, 10);
  return count == nth || (*rest == '+' && count > nth);
}

/* Whether this call of `call` is one that `request`, "CALL:N" or "CALL:N+"
   and perhaps ":MORE", names; `count` counts the calls of CALL so far, and
   `more`, where given, is set to ":MORE" or NULL. */
static int IsRequested(const char* request, const char* call, long* count,
                       const char** more) {
  if (!active || request == NULL) return 0;
  const char* colon = strchr(request, ':');
  if (colon == NULL || (size_t)(colon - request) != strlen(call) ||
      strncmp(request, call, strlen(call)) != 0) {
    return 0;
  }
  if (more != NULL) *more = strchr(colon + 1, ':');
  return CountIsNamed(++*count, colon + 1);
}

/* How many calls of `call` Fault has counted so far. */
static long* CallsOf(const char* call) {
  static struct { const char* call; long count; } counted[16];
  for (int i = 0; i < 16; ++i) {
    if (counted[i].call == NULL) counted[i].call = call;
    if (strcmp(counted[i].call, call) == 0) return &counted[i].count;
  }
  abort();
}

/* Counts a call of `call`; gives the errno it must fail with, or 0.
   FAULT_FAIL may hold several requests, separated by commas. */
static int Fault(const char* call) {
  const char* requests = FailRequest();
  if (!active || requests == NULL) return 0;
  const long count = ++*CallsOf(call);
  for (const char* request = requests; request != NULL;) {
    const char* comma = strchr(request, ',');
    const size_t length = comma != NULL ? (size_t)(comma - request) : strlen(request);
    char one[64];
    if (length < sizeof one) {
      memcpy(one, request, length);
      one[length] = '\0';
      /* The count is kept here: this one starts where the call's stands. */
      long seen = count - 1;
      const char* error = NULL;
      if (IsRequested(one, call, &seen, &error)) {
        return ErrnoNamed(error != NULL ? error + 1 : "EIO");
      }
    }
    request = comma != NULL ? comma + 1 : NULL;
  }
  return 0;
}

/* The path that a descriptor names, into `path`. A nameless file (made with
   O_TMPFILE) keeps the path the kernel gave it, "DIR/#INODE", whatever names
   it is given later; the kernel's " (deleted)" after it is left out. */
static void PathOfFd(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const long n = syscall(SYS_readlinkat, AT_FDCWD, link, path, size - 1);
  path[n > 0 ? n : 0] = '\0';
  static const char kDeleted[] = " (deleted)";
  const size_t length = strlen(path);
  if (length > sizeof kDeleted && strcmp(path + length - strlen(kDeleted), kDeleted) == 0) {
    path[length - strlen(kDeleted)] = '\0';
  }
}

/* The path of `name` in the directory that `dir` names; a descriptor's own
   path for a name of it in /proc/self/fd. */
static void PathAt(int dir, const char* name, char* path, size_t size) {
  static const char kSelf[] = "/proc/self/fd/";
  if (strncmp(name, kSelf, strlen(kSelf)) == 0) {
    PathOfFd(atoi(name + strlen(kSelf)), path, size);
    return;
  }
  char directory[512] = ".";
  if (dir != AT_FDCWD) PathOfFd(dir, directory, sizeof directory);
  if (name[0] == '\0') {
    snprintf(path, size, "%s", directory);
    return;
  }
  snprintf(path, size, "%s/%s", directory, name);
}

/* Writes the call down with what it acted on; by system calls of its own, so
   that the calls that are counted stay the program's. */
static void Log(const char* call, const char* what) {
  const char* log = getenv("FAULT_LOG");
  if (!active || log == NULL) return;
  static char line[8192];
  const int length = snprintf(line, sizeof line, "%s %s\n", call, what);
  if (length < 0 || (size_t)length >= sizeof line) abort();
  const long out = syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (out < 0) return;
  if (syscall(SYS_write, out, line, (size_t)length) < 0) abort();
  syscall(SYS_close, out);
}

static void LogFd(const char* call, int fd) {
  char path[512];
  PathOfFd(fd, path, sizeof path);
  Log(call, path);
}

static void LogPathsAt(const char* call, int from_dir, const char* from, int to_dir,
                       const char* to) {
  char what[1100];
  char second[520] = "";
  PathAt(from_dir, from, what, 520);
  if (to != NULL) {
    PathAt(to_dir, to, second, sizeof second);
    strcat(what, " ");
    strcat(what, second);
  }
  Log(call, what);
}

static void LogTruncate(int fd, off_t length) {
  char what[600];
  char path[512];
  PathOfFd(fd, path, sizeof path);
  snprintf(what, sizeof what, "%s %lld", path, (long long)length);
  Log("ftruncate", what);
}

/* Whether this call of `call` is one that FAULT_SKIP asks to skip. */
static int Skipped(const char* call) {
  static long count;
  return IsRequested(getenv("FAULT_SKIP"), call, &count, NULL);
}

/* Whether the program has gone on from the stop FAULT_STOP_AFTER asked for. */
static int continued;

/* Stops the program after the Nth call of `call`, if asked to. */
static void StopAfter(const char* call) {
  static long count;
  if (IsRequested(getenv("FAULT_STOP_AFTER"), call, &count, NULL)) {
    raise(SIGSTOP);
    continued = 1;
  }
}


/* The next definition of `name`, the C library's. A function pointer is
   copied out of dlsym's object pointer, as POSIX allows. */
#define REAL(name) (*(__typeof__(&name)*)Next(#name))

static void* Next(const char* name) {
  enum { kMostNames = 32 };
  static void* found[kMostNames];
  static const char* names[kMostNames];
  for (int i = 0; i < kMostNames; ++i) {
    if (names[i] == name) return &found[i];
    if (names[i] == NULL) {
      found[i] = dlsym(RTLD_NEXT, name);
      names[i] = name;
      return &found[i];
    }
  }
  abort();
}
/* Only the program's own call of _exit stops it: a return from main, or
   exit, runs the C++ runtime's clean-up first, and its end goes on to the
   kernel without passing here, so a test that waits for the stop fails. */
void _exit(int status) {
  if (getenv("FAULT_STOP_AT_EXIT") != NULL) raise(SIGSTOP);
  REAL(_exit)(status);
  __builtin_unreachable();
}

#define INTERCEPT(call)               \
  do {                                \
    const int error = Fault(#call);   \
    if (error == kCrash) Crash();     \
    if (error == kNothing) return 0;  \
    if (error != 0) {                 \
      Moment();                       \
      errno = error;                  \
      return -1;                      \
    }                                 \
  } while (0)

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  /* A nameless file is made only for a rewrite of the watched file. */
  const int nameless = (flags & O_TMPFILE) == O_TMPFILE;
  const int names_list = nameless || strstr(path, Watched()) != NULL;
  if (names_list && (flags & (O_CREAT | O_WRONLY | O_RDWR))) active = 1;
  Moment();
  if (names_list && !(flags & O_PATH)) INTERCEPT(openat);
  const int fd = REAL(openat)(dir, path, flags, mode);
  if (fd >= 0 && ((flags & O_CREAT) || nameless)) {
    struct stat status;
    /* Only a file that this call made: an O_EXCL one, or a nameless one. */
    if ((nameless || (flags & O_EXCL)) && fstat(fd, &status) == 0 &&
        S_ISREG(status.st_mode)) {
      LogFd("create", fd);
    }
  }
  Moment();
  return fd;
}

/* `log` writes a call that succeeded down. */
#define WRAP(type, call, parameters, arguments, log) \
  type call parameters {                        \
    Moment();                                   \
    INTERCEPT(call);                            \
    if (Skipped(#call)) return 0;               \
    const type result = REAL(call) arguments;   \
    if (result >= 0) log;                       \
    Moment();                                   \
    StopAfter(#call);                           \
    return result;                              \
  }

WRAP(int, fchown, (int fd, uid_t owner, gid_t group), (fd, owner, group),
     LogFd("fchown", fd))
WRAP(int, fchmod, (int fd, mode_t mode), (fd, mode), LogFd("fchmod", fd))
WRAP(int, fsync, (int fd), (fd), LogFd("fsync", fd))
WRAP(int, syncfs, (int fd), (fd), LogFd("syncfs", fd))
WRAP(int, close, (int fd), (fd), (void)0)
WRAP(int, ftruncate, (int fd, off_t length), (fd, length), LogTruncate(fd, length))
WRAP(int, linkat, (int from_dir, const char* from, int to_dir, const char* to, int flags),
     (from_dir, from, to_dir, to, flags), LogPathsAt("linkat", from_dir, from, to_dir, to))
WRAP(int, renameat, (int from_dir, const char* from, int to_dir, const char* to),
     (from_dir, from, to_dir, to), LogPathsAt("renameat", from_dir, from, to_dir, to))

/* The random part of the rewrite's names: made to fail, but neither logged
   nor a moment of its own, since it acts on no file. */
ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  const int error = Fault("getrandom");
  if (error > 0) {
    errno = error;
    return -1;
  }
  return REAL(getrandom)(buffer, length, flags);
}

int unlinkat(int dir, const char* path, int flags) {
  if (strstr(path, Watched()) != NULL) active = 1;
  Moment();
  INTERCEPT(unlinkat);
  const int result = REAL(unlinkat)(dir, path, flags);
  if (result == 0) LogPathsAt("unlinkat", dir, path, AT_FDCWD, NULL);
  Moment();
  StopAfter("unlinkat");
  return result;
}

/* Writes down a write of `size` bytes that was made at `offset`. */
static void LogWrite(int fd, long long offset, const void* bytes, size_t size) {
  static char what[8000];
  char path[512];
  PathOfFd(fd, path, sizeof path);
  int used = snprintf(what, sizeof what, "%s %lld ", path, offset);
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < size && (size_t)used + 3 < sizeof what; ++i) {
    const unsigned char byte = ((const unsigned char*)bytes)[i];
    what[used++] = kDigits[byte >> 4];
    what[used++] = kDigits[byte & 0xf];
  }
  what[used] = '\0';
  Log("write", what);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  struct stat status;
  if (!active || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return REAL(write)(fd, bytes, size);
  }
  INTERCEPT(write);
  if (getenv("FAULT_STOP_AT") == NULL) {
    const long long offset = lseek(fd, 0, SEEK_CUR);
    const ssize_t written = REAL(write)(fd, bytes, size);
    if (written > 0) LogWrite(fd, offset, bytes, (size_t)written);
    return written;
  }
  /* A crash can come between any two bytes. */
  size_t done = 0;
  while (done < size) {
    Moment();
    const ssize_t n = REAL(write)(fd, (const char*)bytes + done, 1);
    if (n < 0) return done > 0 ? (ssize_t)done : -1;
    done += (size_t)n;
  }
  Moment();
  return (ssize_t)done;
}

/* Whether this allocation is one that FAULT_ALLOCATION asks to fail. The
   C library's own allocator stands behind every one of them, reached by the
   names it exports for that, so that nothing here allocates or looks a
   symbol up (dlsym itself allocates). */
static int in_lookup;

static int AllocationFails(void) {
  static long count;
  if (in_lookup) return 0;
  const char* request = getenv("FAULT_ALLOCATION");
  if (request == NULL) return 0;
  if (strcmp(request, "STOP") == 0) return continued;
  if (!CountIsNamed(++count, request)) return 0;
  static int met;
  const char* report = getenv("FAULT_ALLOCATION_MET");
  if (!met && report != NULL) {
    met = 1;
    const long out = syscall(SYS_openat, AT_FDCWD, report, O_WRONLY | O_CREAT, 0600);
    if (out >= 0) syscall(SYS_close, out);
  }
  return 1;
}

/* What an allocation gives where the memory ran out. */
static void* NoMemory(void) {
  errno = ENOMEM;
  return NULL;
}

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void* __libc_valloc(size_t size);
extern void* __libc_pvalloc(size_t size);

void* malloc(size_t size) {
  if (AllocationFails()) return NoMemory();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (AllocationFails()) return NoMemory();
  return __libc_calloc(count, size);
}

/* A realloc to 0 frees, which cannot run out of memory. */
void* realloc(void* old, size_t size) {
  if (size != 0 && AllocationFails()) return NoMemory();
  return __libc_realloc(old, size);
}

void* memalign(size_t alignment, size_t size) {
  if (AllocationFails()) return NoMemory();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* memory = memalign(alignment, size);
  if (memory == NULL) return ENOMEM;
  *result = memory;
  return 0;
}

void* valloc(size_t size) {
  if (AllocationFails()) return NoMemory();
  return __libc_valloc(size);
}

void* pvalloc(size_t size) {
  if (AllocationFails()) return NoMemory();
  return __libc_pvalloc(size);
}

void* reallocarray(void* old, size_t count, size_t size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) return NoMemory();
  return realloc(old, bytes);
}

/* The C library reads the third argument of fcntl as a pointer whatever the
   command, as this does. */
int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if ((command == F_OFD_GETLK || command == F_GETLK) &&
      getenv("FAULT_LOCK_PROBE_FAILS") != NULL) {
    errno = EIO;
    return -1;
  }
  return REAL(fcntl)(fd, command, argument);
}

char* crypt_rn(const char* phrase, const char* setting, void* data, int size) {
  const char* fails = getenv("FAULT_CRYPT");
  if (fails != NULL) {
    errno = ErrnoNamed(fails);
    return NULL;
  }
  return REAL(crypt_rn)(phrase, setting, data, size);
}

char* crypt_gensalt_ra(const char* prefix, unsigned long count, const char* random,
                       int size) {
  if (prefix == NULL && getenv("FAULT_QUICK_HASH") != NULL) {
    prefix = "$2b$";
    count = 5;
  }
  return REAL(crypt_gensalt_ra)(prefix, count, random, size);
}

/* The user and group lookup, its allocations spared: glibc 2.36 reads
   nsswitch.conf at the first lookup and, where an allocation fails there,
   dereferences a null pointer (nss_database_check_reload_and_get) or fails
   an assertion (nss_database_reload_1), whatever its caller does. */
struct passwd* getpwuid(uid_t uid) {
  ++in_lookup;
  struct passwd* found = REAL(getpwuid)(uid);
  --in_lookup;
  return found;
}

struct group* getgrgid(gid_t gid) {
  ++in_lookup;
  struct group* found = REAL(getgrgid)(gid);
  --in_lookup;
  return found;
}

int getgrouplist(const char* user, gid_t group, gid_t* groups, int* count) {
  ++in_lookup;
  const int found = REAL(getgrouplist)(user, group, groups, count);
  --in_lookup;
  return found;
}
