#pragma once

// Huge pages for a large buffer that is about to be filled (Linux; nothing elsewhere).

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

inline constexpr std::uintptr_t kHugePageBytes = std::uintptr_t(2) << 20;

// Filling tens of MB of fresh memory a 4 KiB page at a time costs a page fault per page, which on a
// virtual machine took as long as the copying itself; the whole 2 MiB pages inside the range are
// asked for instead. Only the pages not touched yet gain, so call it right after reserving.
inline void adviseHugePages([[maybe_unused]] const void *data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = kHugePageBytes;
  if (bytes < 2 * huge)
    return;
  const auto from = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t start = (from + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (from + bytes) & ~(huge - 1);
  if (end > start)
    ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#endif
}
