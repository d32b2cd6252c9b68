// The Windows plug-ins' operator new and delete, straight on the C runtime's
// malloc and free. The C++ runtime's own versions pull in its exception
// support and the statically linked thread library, which keep heap blocks
// and a thread-local-storage slot that no unload gives back. Plug-ins
// allocate only with the nothrow forms, so the throwing new is left out:
// code that needs it brings the runtime's pieces back, and the load-cycle
// test sees the leak again.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
