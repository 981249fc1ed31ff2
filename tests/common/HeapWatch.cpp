// The global operator new and delete of a test program, counting the bytes held (see HeapWatch.h). Every
// form that takes memory from malloc is replaced, so that each block is freed by the form that counts it;
// the aligned forms stay the library's own.
#include "tests/common/HeapWatch.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> held{0};
std::atomic<size_t> peak{0};  // the highest value of held since the watch started
std::atomic<int> watches{0};

void* Take(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) return nullptr;
  const size_t size = malloc_usable_size(p);
  const size_t now = held.fetch_add(size, std::memory_order_relaxed) + size;
  if (watches.load(std::memory_order_relaxed) > 0) {
    size_t top = peak.load(std::memory_order_relaxed);
    while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
    }
  }
  return p;
}

void Give(void* p) {
  if (!p) return;
  held.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

void* TakeOrThrow(size_t n) {
  void* p = Take(n);
  if (!p) throw std::bad_alloc();
  return p;
}

size_t startHeld = 0;

}  // namespace

void* operator new(size_t n) { return TakeOrThrow(n); }
void* operator new[](size_t n) { return TakeOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

namespace testutil {

HeapWatch::HeapWatch() {
  startHeld = held.load();
  peak = startHeld;
  ++watches;
}

HeapWatch::~HeapWatch() { --watches; }

size_t HeapWatch::Peak() const {
  const size_t top = peak.load();
  return top > startHeld ? top - startHeld : 0;
}

}  // namespace testutil
