#pragma once
// Working inside a folder through a descriptor, so that the folder is looked up by its path only
// once, and writing a new file that has no name until it is complete (Linux's O_TMPFILE), so
// that no end of the process, not even SIGKILL, leaves a partial file behind.
#include <sys/types.h>

namespace platform {

// Opens the folder at `path` (relative to the folder `at`, or AT_FDCWD) for use as the folder
// of the *at calls: only for looking inside it where the system allows (O_PATH, O_SEARCH), else
// for reading. Returns the descriptor, or -1 with errno set.
int OpenFolder(int at, const char* path);

// Creates a file without a name in `folder`, open for reading and writing, with the permission
// bits `mode`. Returns the descriptor, or -1 with errno set: ENOTSUP where the system or the
// folder's file system cannot, or where it could not be given a name afterwards.
int OpenUnnamedFile(int folder, mode_t mode);

// Gives the file of OpenUnnamedFile the name `name` in `folder`; fails with EEXIST where the name
// is taken. Returns 0 or the errno value.
int NameUnnamedFile(int fd, int folder, const char* name);

}  // namespace platform
