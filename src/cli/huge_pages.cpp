#include "cli/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace cli {

namespace {

constexpr std::uintptr_t hugePage = 2 << 20;

}  // namespace

void adviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // Only whole huge pages inside the range: advice is given per page.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(hugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data, (void)size;
#endif
}

void growHeapInHugePages(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  // glibc grows its heap with sbrk by what a request lacks plus M_TOP_PAD. One block larger
  // than the heap's unused top makes it grow now, by `bytes`; freed, the block joins that top
  // again, and the small allocations to come are cut from it. Blocks of up to 32 MiB come from
  // the heap too (not from mappings of their own), and freeing gives nothing back meanwhile.
  const std::size_t top = mallinfo2().keepcost;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes < (1u << 30) ? bytes : (1u << 30)));
  mallopt(M_TOP_PAD, static_cast<int>(bytes < (1u << 30) ? bytes : (1u << 30)));
  char* const before = static_cast<char*>(::sbrk(0));
  void* volatile probe = std::malloc(top + hugePage);  // volatile: not optimised away with its free
  std::free(probe);
  mallopt(M_TOP_PAD, 128 << 10);
  char* const after = static_cast<char*>(::sbrk(0));
  if (before != reinterpret_cast<char*>(-1) && after > before) adviseHugePages(before, static_cast<std::size_t>(after - before));
#else
  (void)bytes;
#endif
}

}  // namespace cli
