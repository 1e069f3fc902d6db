// Debian's libldns.a is built for executables: two of its objects (the resolver's debugging
// output and a trust-tree printer, neither used here) read libc's `stdout` PC-relative, which a
// shared object cannot bind at load. The module gives them, and itself, this hidden copy
// instead, set from the real one before any of its code runs.
#define _GNU_SOURCE
#include <dlfcn.h>

struct _IO_FILE;
__attribute__((visibility("hidden"))) struct _IO_FILE* stdout;

__attribute__((constructor)) static void bindStdout(void) {
  struct _IO_FILE* const* real = dlsym(RTLD_DEFAULT, "stdout");
  if (real) stdout = *real;
}
