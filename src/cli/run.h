#pragma once

namespace cli {

// The whole program: parses the options, picks the run mode and serves it. Returns the exit
// status of the modes that return; the others end the process themselves.
int run(int argc, char** argv);

}  // namespace cli
