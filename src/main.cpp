#include "cli/run.h"

#if defined(__ELF__)
// The loader calls this before every static initialiser, ours and the shared libraries', so
// that none of them can end the process with an uncaught std::bad_alloc either.
[[gnu::used, gnu::section(".preinit_array")]] static void (*const handleOutOfMemoryFirst)() =
    cli::handleOutOfMemory;
#endif

int main(int argc, char** argv) { return cli::run(argc, argv); }
