#include "alloc_watch.h"

#include "host/callback_router.h"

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

namespace validate {
namespace {
volatile bool g_watching = false;  // between start() and stop()
// Who runs now, innermost last: the module (inside a call into one of its
// halves) or the host (outside, or inside one of the module's callbacks).
constexpr int kMaxDepth = 64;
bool g_module_runs[kMaxDepth];
volatile int g_depth = 0;
AllocCounts g_counts;

inline bool counting() { return g_watching && g_depth > 0 && g_depth <= kMaxDepth && g_module_runs[g_depth - 1]; }

void crossingHook(host::Crossing crossing) {
  switch (crossing) {
    case host::Crossing::IntoModule:
    case host::Crossing::IntoHost:
      if (g_depth < kMaxDepth) g_module_runs[g_depth] = crossing == host::Crossing::IntoModule;
      ++g_depth;
      break;
    case host::Crossing::OutOfModule:
    case host::Crossing::OutOfHost:
      if (g_depth > 0) --g_depth;
      break;
  }
}
}  // namespace

namespace alloc_watch {

bool available() { return PLUGVAL_COUNTS_ALLOCATIONS != 0; }

void start() {
  host::setCrossingHook(&crossingHook);
  g_counts = AllocCounts{};
  g_depth = 0;
  g_watching = true;
}

AllocCounts stop() {
  g_watching = false;
  host::setCrossingHook(nullptr);
  return g_counts;
}

}  // namespace alloc_watch
}  // namespace validate

#if PLUGVAL_COUNTS_ALLOCATIONS
// The validator's own allocator entry points: glibc's, counted while watching.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
  if (validate::counting()) ++validate::g_counts.allocations;
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  if (validate::counting()) ++validate::g_counts.allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  if (validate::counting()) ++validate::g_counts.allocations;
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  if (validate::counting()) ++validate::g_counts.allocations;
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  if (validate::counting()) ++validate::g_counts.allocations;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (validate::counting()) ++validate::g_counts.allocations;
  void* p = __libc_memalign(alignment, size);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) {
  if (p && validate::counting()) ++validate::g_counts.frees;
  __libc_free(p);
}

// Resolved on first use, without a guarded static: the guard itself may lock.
static int (*g_real_lock)(pthread_mutex_t*) = nullptr;

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (!g_real_lock)
    g_real_lock = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (validate::counting()) ++validate::g_counts.locks;
  return g_real_lock(mutex);
}
}  // extern "C"
#endif
