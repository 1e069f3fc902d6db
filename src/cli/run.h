#pragma once

namespace cli {

// The whole program: parses the options, picks the run mode and serves it. Returns the exit
// status of the modes that return; the others end the process themselves.
int run(int argc, char** argv);

// From the call on, an allocation that fails ends the process with "out of memory", status 1,
// instead of an uncaught std::bad_alloc. run() calls it first; calling it earlier is harmless.
void handleOutOfMemory();

}  // namespace cli
