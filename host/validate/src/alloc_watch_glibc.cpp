// The validator's own allocator and lock entry points: glibc's, counted
// while watching. Every library in the process, the watched file among them,
// reaches these.
#include "alloc_watch.h"

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__) && !defined(SE_SANITIZER_RUNTIME)
#define PLUGVAL_COUNTS_ALLOCATIONS 1
#else
#define PLUGVAL_COUNTS_ALLOCATIONS 0
#endif

#if PLUGVAL_COUNTS_ALLOCATIONS
#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>
#endif

namespace validate::alloc_watch {

bool available() { return PLUGVAL_COUNTS_ALLOCATIONS != 0; }

void watch(const host::PluginFile&) {}

}  // namespace validate::alloc_watch

#if PLUGVAL_COUNTS_ALLOCATIONS
namespace {
inline void countAllocation() {
  if (validate::alloc_watch::counting()) ++validate::alloc_watch::counts().allocations;
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
  countAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  countAllocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  countAllocation();
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  countAllocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  countAllocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  countAllocation();
  void* p = __libc_memalign(alignment, size);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) {
  if (p && validate::alloc_watch::counting()) ++validate::alloc_watch::counts().frees;
  __libc_free(p);
}

// Resolved on first use, without a guarded static: the guard itself may lock.
static int (*g_real_lock)(pthread_mutex_t*) = nullptr;

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (!g_real_lock)
    g_real_lock = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (validate::alloc_watch::counting()) ++validate::alloc_watch::counts().locks;
  return g_real_lock(mutex);
}
}  // extern "C"
#endif
