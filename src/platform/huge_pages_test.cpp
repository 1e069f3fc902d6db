#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// Whether the mapping holding `address` is advised for huge pages ("hg" among its VmFlags).
bool advised(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
      inside = begin <= at && at < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      return (line + " ").find(" hg ") != std::string::npos;
    }
  }
  return false;
}

bool hugePagesKnown() { return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(); }

TEST(HugePages, BufferAdvisedInWholeHugePagesOnly) {
  if (!hugePagesKnown()) GTEST_SKIP() << "no transparent huge pages here";
  constexpr std::size_t size = 8 << 20;
  auto* buffer = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(buffer, MAP_FAILED);
  AdviseHugePages(buffer + 1, size - 2);
  const auto firstWhole = (reinterpret_cast<std::uintptr_t>(buffer + 1) + (2 << 20) - 1) & ~std::uintptr_t{(2 << 20) - 1};
  const struct {
    const char* where;
    const void* address;
    bool advised;
  } cases[] = {
      {"first byte, in a huge page only partly covered", buffer + 1, firstWhole == reinterpret_cast<std::uintptr_t>(buffer + 1)},
      {"first whole huge page", reinterpret_cast<const void*>(firstWhole), true},
      {"last byte, in a huge page only partly covered", buffer + size - 2, false},
  };
  for (const auto& c : cases) EXPECT_EQ(advised(c.address), c.advised) << c.where;
  munmap(buffer, size);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Only with glibc's own allocator: a sanitizer brings its own, with no heap to grow.
TEST(HugePages, SmallAllocationsAfterGrowingTheHeapLandInHugePages) {
  if (!hugePagesKnown()) GTEST_SKIP() << "no transparent huge pages here";
  GrowHeapInHugePages(64 << 20);
  // Enough blocks to use up whatever was free before: the last comes from the grown top.
  std::vector<void*> blocks;
  for (int i = 0; i < 2048; ++i) blocks.push_back(std::malloc(4000));
  EXPECT_TRUE(advised(blocks.back()));
  for (void* b : blocks) std::free(b);
}
#endif

}  // namespace
}  // namespace platform
