#pragma once
// The heap that a piece of code takes at its peak, for the tests that bound what a reader costs against its
// input. Counts what goes through operator new (the containers, strings and pixel buffers of the program and
// of the libraries it calls); a program that uses it compiles tests/common/HeapWatch.cpp, which replaces the
// global operator new and delete.
#include <cstddef>

namespace testutil {

// While it lives, the highest number of bytes held above what was held when it started.
class HeapWatch {
 public:
  HeapWatch();
  ~HeapWatch();
  HeapWatch(const HeapWatch&) = delete;
  HeapWatch& operator=(const HeapWatch&) = delete;
  size_t Peak() const;
};

}  // namespace testutil
