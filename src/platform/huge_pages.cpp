#include "platform/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

namespace {

constexpr std::uintptr_t hugePage = 2 << 20;

}  // namespace

void AdviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // Only whole huge pages inside the range: advice is given per page.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(hugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data, (void)size;
#endif
}

void GrowHeapInHugePages(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  // glibc grows its heap with sbrk by what a request lacks plus M_TOP_PAD. One block larger
  // than the heap's unused top makes it grow now, by `bytes`; freed, the block joins that top
  // again, and the small allocations to come are cut from it. Blocks of up to 32 MiB come from
  // the heap too (not from mappings of their own), and freeing gives nothing back meanwhile.
  const std::size_t top = mallinfo2().keepcost;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  const int pad = static_cast<int>(std::min<std::size_t>(bytes, std::numeric_limits<int>::max() & ~(hugePage - 1)));
  mallopt(M_TRIM_THRESHOLD, pad);
  mallopt(M_TOP_PAD, pad);
  char* const before = static_cast<char*>(::sbrk(0));
  void* volatile probe = std::malloc(top + hugePage);  // volatile: not optimised away with its free
  std::free(probe);
  mallopt(M_TOP_PAD, 128 << 10);
  char* const after = static_cast<char*>(::sbrk(0));
  if (before != reinterpret_cast<char*>(-1) && after > before) AdviseHugePages(before, static_cast<std::size_t>(after - before));
#else
  (void)bytes;
#endif
}

void HoldFreedHeap() {
#ifdef __GLIBC__
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
#endif
}

}  // namespace platform
