#pragma once

namespace online {

// The browse mode: prints "dnssd://HOST" for each daemon announced on the local network until
// its time limit, then ends the process with status 0; ends it through cli::fatal when
// browsing cannot start.
[[noreturn]] void browse();

}  // namespace online
