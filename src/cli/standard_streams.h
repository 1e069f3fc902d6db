#pragma once
// Standard output of every mode goes through stdio's buffer and is checked once, where the mode
// ends: output lost to a full disk, a closed descriptor or a broken pipe (with SIGPIPE ignored)
// is then a failure of the mode, never a success.
#include <string_view>

#include "value/error.h"

namespace cli {

// Gives each closed standard descriptor (0, 1, 2) /dev/null opened the other way round, so
// that using it still fails as a closed one would, while no file or socket opened later takes
// its number and receives the results or the log.
void occupyClosedStandardDescriptors();

// The descriptor that /dev/stdout, /dev/stderr or /dev/fd/N names, when it is open; else -1.
// Written to where it stands, such a descriptor keeps what its opener asked for (appending, a
// pipe, a terminal), which opening the name again as a file would not.
int descriptorNamedBy(std::string_view path);

// Appends to standard output. A failure is remembered for finishOutput, not reported here.
void writeOutput(std::string_view text);

// Sends what is buffered now, for output meant to be seen as it comes. A failure is
// remembered like a failed write.
void flushOutput();

// Flushes standard output; fails with "write /dev/stdout: <system text>" when any write of the
// run failed, the first failure's reason.
value::Result<void> finishOutput();

}  // namespace cli
