#include "cli/heaptuning.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#endif

// A value tree is many small blocks on the heap; touched page by page, they cost a page fault every
// 4 KiB, a third of the time of a large reply. So the heap is grown at once by about what the tree will
// take, twice the text it is read from (in blocks below the mapping threshold, given back to the
// heap's top and kept there), and offered huge pages, which the system uses where it allows them.
void prepareHeap([[maybe_unused]] std::size_t inputBytes) {
#if defined(__linux__) && defined(__GLIBC__)
  if (inputBytes < (4u << 20))
    return;
  const std::size_t want = std::min<std::size_t>(2 * inputBytes, std::size_t{4} << 30);
  const std::size_t block = 16u << 20;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(want + block, INT_MAX)));
  std::vector<void *> blocks;
  for (std::size_t got = 0; got < want; got += block)
    blocks.push_back(std::malloc(block));
  for (void *b : blocks)
    std::free(b);
  // Huge pages over what was asked for, not over the rest of the last block: the free block's header
  // lies there, and the system may fill a huge-page range around one touched page whole.
  const std::uintptr_t huge = 2u << 20;
  auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::uintptr_t start = (top - mallinfo2().arena + huge - 1) & ~(huge - 1);
  std::uintptr_t end = std::min<std::uintptr_t>(top, start + want) & ~(huge - 1);
  if (end > start)
    madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#endif
}
