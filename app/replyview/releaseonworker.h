#pragma once

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>
#include <utility>

// Gives the pages the allocator holds free back to the system (glibc; nothing elsewhere): the allocator
// would keep them for the process, so that each large reply would add its size to the window's memory.
inline void giveFreedPagesBack() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Drops a reference on a pool thread: when it is the last one, taking apart a reply's tree of millions
// of values or freeing its laid-out text happens there, not on the window's thread, where it held the
// window for a quarter of a second. The pool is waited for when the program ends. The freed pages go back
// to the system at once.
template <class T> void releaseOnWorker(std::shared_ptr<T> &&reference) {
  if (!reference)
    return;
  QThreadPool::globalInstance()->start([held = std::move(reference)]() mutable {
    const bool last = held.use_count() == 1;
    held.reset();
    if (last)
      giveFreedPagesBack();
  });
}
