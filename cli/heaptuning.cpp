#include "cli/heaptuning.h"

#include "common/hugepages.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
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
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t heap = top - mallinfo2().arena;
  const std::uintptr_t firstHugePage = (heap + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  adviseHugePages(reinterpret_cast<const void *>(heap), std::min<std::uintptr_t>(top, firstHugePage + want) - heap);
#endif
}
