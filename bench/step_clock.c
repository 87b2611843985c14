/*
 * Preloaded by the benchmark into a program it starts, to time the steps of
 * the program's start-up without touching its code. Each step is marked by
 * the first call of the C library function it begins with:
 *
 *   main      main itself, through __libc_start_main: the loader's work ends
 *   openat    the first file opened: the checks of the files begin
 *   sigaction the first signal taken over: the terminal's session begins
 *   tcsetattr the terminal's modes set: raw mode
 *   write     the first write to standard output: the title
 *
 * Each time is in nanoseconds since STEP_CLOCK_T0 (CLOCK_MONOTONIC, read by
 * the benchmark just before it starts the program), 0 for a step the program
 * never took. At the first write to standard output the five are appended as
 * one line to the file STEP_CLOCK_FILE. Only a yardstick for the benchmark.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum Step { kMain, kOpenat, kSigaction, kTcsetattr, kWrite, kSteps };

static long long marks[kSteps];
static long long started;

static long long Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

static void Mark(enum Step step) {
  if (marks[step] == 0) marks[step] = Now() - started;
}

static void Report(void) {
  const char* file = getenv("STEP_CLOCK_FILE");
  if (file == NULL) return;
  char line[160];
  const int length = snprintf(line, sizeof line, "%lld %lld %lld %lld %lld\n", marks[kMain],
                              marks[kOpenat], marks[kSigaction], marks[kTcsetattr],
                              marks[kWrite]);
  const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)length) != length) {
    /* A line lost is a run missing from the medians. */
  }
  close(fd);
}

/* Sets `pointer` to the next definition of `name`, the C library's, copied
   out of dlsym's object pointer, as POSIX allows. */
#define NEXT(pointer, name)                      \
  do {                                           \
    void* const found = dlsym(RTLD_NEXT, name);  \
    memcpy(&(pointer), &found, sizeof found);    \
  } while (0)

static int (*real_main)(int, char**, char**);

static int MarkedMain(int argc, char** argv, char** environment) {
  Mark(kMain);
  return real_main(argc, argv, environment);
}

typedef int StartMain(int (*)(int, char**, char**), int, char**, void (*)(void), void (*)(void),
                      void (*)(void), void*);

int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv,
                      void (*init)(void), void (*fini)(void), void (*rtld_fini)(void),
                      void* stack_end) {
  const char* t0 = getenv("STEP_CLOCK_T0");
  started = t0 != NULL ? atoll(t0) : Now();
  real_main = main;
  StartMain* start;
  NEXT(start, "__libc_start_main");
  return start(MarkedMain, argc, argv, init, fini, rtld_fini, stack_end);
}

int openat(int directory, const char* path, int flags, ...) {
  static int (*real)(int, const char*, int, ...);
  if (real == NULL) NEXT(real, "openat");
  Mark(kOpenat);
  /* The mode is passed only where a file may be made. */
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = (mode_t)va_arg(rest, unsigned int);
    va_end(rest);
  }
  return real(directory, path, flags, mode);
}

int sigaction(int signal_number, const struct sigaction* action, struct sigaction* replaced) {
  static int (*real)(int, const struct sigaction*, struct sigaction*);
  if (real == NULL) NEXT(real, "sigaction");
  Mark(kSigaction);
  return real(signal_number, action, replaced);
}

int tcsetattr(int fd, int when, const struct termios* modes) {
  static int (*real)(int, int, const struct termios*);
  if (real == NULL) NEXT(real, "tcsetattr");
  Mark(kTcsetattr);
  return real(fd, when, modes);
}

ssize_t write(int fd, const void* bytes, size_t length) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) NEXT(real, "write");
  if (fd == STDOUT_FILENO && marks[kWrite] == 0) {
    Mark(kWrite);
    Report();
  }
  return real(fd, bytes, length);
}
