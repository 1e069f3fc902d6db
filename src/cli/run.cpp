#include "cli/run.h"

namespace cli {

int run(int, char**) { return 0; }

}  // namespace cli
