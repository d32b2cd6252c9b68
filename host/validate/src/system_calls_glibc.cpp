// The C library's wrappers of the system calls a module might make in its
// process routine (files, console, sleeps, waits, threads), defined in the
// validator so that every library in the process reaches them, counted while
// watching and passed on to glibc's own. Interposing costs nothing outside
// the watch; it cannot see a system call the module makes without the C
// library's exported wrappers (inline assembly, or a call inside glibc
// itself), which seccomp or ptrace would, at the price of a trap on every
// system call of the whole check: a filter cannot tell the module's calls
// from the host's (both come from glibc) and cannot be taken back. Measured
// on the project's machine: a plain system call 0.3 us, through a wrapper
// here 0.3 us, trapped by seccomp into a signal handler 23 us.
#include "alloc_watch.h"

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__) && !defined(SE_SANITIZER_RUNTIME)
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/select.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>

#include <cstdarg>
#include <cstdio>

namespace {

// glibc's function of that name, found once (without a guarded static: the
// guard may lock, and dlsym may allocate, both of which are counted apart).
template <typename F>
F real(F& cache, const char* name) {
  if (!cache) cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return cache;
}

}  // namespace

#define PASS_ON(RET, NAME, PARAMS, ARGS)                  \
  RET NAME PARAMS {                                       \
    static RET(*glibc) PARAMS = nullptr;                  \
    validate::alloc_watch::countSystemCall(#NAME);        \
    return real(glibc, #NAME) ARGS;                       \
  }

extern "C" {
PASS_ON(ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))
PASS_ON(ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
PASS_ON(ssize_t, pread, (int fd, void* b, size_t n, off_t at), (fd, b, n, at))
PASS_ON(ssize_t, pread64, (int fd, void* b, size_t n, off64_t at), (fd, b, n, at))
PASS_ON(ssize_t, pwrite, (int fd, const void* b, size_t n, off_t at), (fd, b, n, at))
PASS_ON(ssize_t, pwrite64, (int fd, const void* b, size_t n, off64_t at), (fd, b, n, at))
PASS_ON(ssize_t, readv, (int fd, const struct iovec* v, int n), (fd, v, n))
PASS_ON(ssize_t, writev, (int fd, const struct iovec* v, int n), (fd, v, n))
PASS_ON(int, close, (int fd), (fd))
PASS_ON(off_t, lseek, (int fd, off_t at, int whence), (fd, at, whence))
PASS_ON(off64_t, lseek64, (int fd, off64_t at, int whence), (fd, at, whence))
PASS_ON(int, fsync, (int fd), (fd))
PASS_ON(int, nanosleep, (const struct timespec* t, struct timespec* left), (t, left))
PASS_ON(int, clock_nanosleep, (clockid_t c, int flags, const struct timespec* t, struct timespec* left),
        (c, flags, t, left))
PASS_ON(int, usleep, (useconds_t us), (us))
PASS_ON(unsigned, sleep, (unsigned s), (s))
PASS_ON(int, sched_yield, (void), ())
PASS_ON(int, poll, (struct pollfd* f, nfds_t n, int ms), (f, n, ms))
PASS_ON(int, select, (int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* t), (n, r, w, e, t))
PASS_ON(int, pthread_create, (pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg), (t, a, f, arg))
PASS_ON(int, pthread_join, (pthread_t t, void** r), (t, r))
PASS_ON(int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
PASS_ON(int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
PASS_ON(int, sem_wait, (sem_t* s), (s))
PASS_ON(FILE*, fopen, (const char* p, const char* m), (p, m))
PASS_ON(FILE*, fopen64, (const char* p, const char* m), (p, m))
PASS_ON(size_t, fread, (void* b, size_t s, size_t n, FILE* f), (b, s, n, f))
PASS_ON(size_t, fwrite, (const void* b, size_t s, size_t n, FILE* f), (b, s, n, f))
PASS_ON(int, fclose, (FILE* f), (f))
PASS_ON(int, fflush, (FILE* f), (f))
PASS_ON(int, fputs, (const char* s, FILE* f), (s, f))
PASS_ON(int, puts, (const char* s), (s))
PASS_ON(int, vprintf, (const char* format, va_list a), (format, a))
PASS_ON(int, vfprintf, (FILE* f, const char* format, va_list a), (f, format, a))

// open's mode is there only with O_CREAT or O_TMPFILE; passing it always is
// what glibc's own callers see too.
#define PASS_ON_OPEN(NAME)                                            \
  int NAME(const char* path, int flags, ...) {                        \
    static int (*glibc)(const char*, int, ...) = nullptr;             \
    va_list a;                                                        \
    va_start(a, flags);                                               \
    const unsigned mode = va_arg(a, unsigned);                        \
    va_end(a);                                                        \
    validate::alloc_watch::countSystemCall(#NAME);                    \
    return real(glibc, #NAME)(path, flags, mode);                     \
  }
PASS_ON_OPEN(open)
PASS_ON_OPEN(open64)

int openat(int dir, const char* path, int flags, ...) {
  static int (*glibc)(int, const char*, int, ...) = nullptr;
  va_list a;
  va_start(a, flags);
  const unsigned mode = va_arg(a, unsigned);
  va_end(a);
  validate::alloc_watch::countSystemCall("openat");
  return real(glibc, "openat")(dir, path, flags, mode);
}

int printf(const char* format, ...) {
  va_list a;
  va_start(a, format);
  const int n = vprintf(format, a);
  va_end(a);
  return n;
}

int fprintf(FILE* f, const char* format, ...) {
  va_list a;
  va_start(a, format);
  const int n = vfprintf(f, format, a);
  va_end(a);
  return n;
}

long syscall(long number, ...) {
  static long (*glibc)(long, ...) = nullptr;
  va_list a;
  va_start(a, number);
  long args[6];
  for (long& each : args) each = va_arg(a, long);
  va_end(a);
  validate::alloc_watch::countSystemCall("syscall");
  return real(glibc, "syscall")(number, args[0], args[1], args[2], args[3], args[4], args[5]);
}
}  // extern "C"
#endif
