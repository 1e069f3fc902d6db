#pragma once
// Reading a big document fills big buffers and builds millions of small values. Each first
// touch of a 4 KiB page costs a page fault, on a virtual machine most of such a run; in 2 MiB
// pages the same memory costs one fault in 512. Where the kernel gives huge pages only when
// asked, these ask for them. Both only advise: memory works the same when they cannot.
#include <cstddef>

namespace platform {

// For a big buffer about to be filled: [data, data + size).
void AdviseHugePages(void* data, std::size_t size);

// Grows the heap by about `bytes` now, in huge pages, so that the small allocations that
// follow land there.
void GrowHeapInHugePages(std::size_t bytes);

// Keeps freed memory in the heap for the rest of the process, so that a loop that allocates and
// frees the same amounts does not pay the kernel's page faults again at each turn.
void HoldFreedHeap();

}  // namespace platform
