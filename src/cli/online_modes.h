#pragma once
// The modes that need TLS, multicast DNS or X.509 live in a module of their own
// (src/online/), loaded only when one of them runs: linked into the executable, OpenSSL's
// pointer tables would be relocated, page by page, at every start of every mode.
#include <string>
#include <vector>

#include "api/request.h"
#include "cli/options.h"
#include "value/error.h"

namespace cli {

// What the module offers: it defines one object of this type, named by onlineModesSymbol.
// The module resolves the rest of the program (values, codecs, the log) against the executable.
struct OnlineModes {
  // Runs the requests against the daemon the options name; ends the process (online/request_run.h).
  // The requests' parameters are lent to the connection while each is sent, never copied.
  void (*runRequests)(const Options& options, std::vector<api::Request>& requests);
  // Prints the daemons announced on the local network until its time limit; ends the process.
  void (*browse)();
  // A new key and its self-signed certificate as a PKCS#12 bundle under the build's password.
  value::Result<std::string> (*createIdentity)();
};

inline constexpr char onlineModuleFile[] = "lvctl-online.so";
inline constexpr char onlineModesSymbol[] = "lvctl_online_modes";

// Loads the module from the private library folder of an installed tree, or else from the folder
// of the running executable. Fails with the loader's reason, which names the file; the caller
// reports it as Reason::moduleUnavailable.
value::Result<const OnlineModes*> loadOnlineModes();

}  // namespace cli
