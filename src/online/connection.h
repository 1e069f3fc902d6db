#pragma once
// The daemon a run talks to: the url option parsed, the address chosen, the connection opened.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "net/lv/client.h"
#include "url/url.h"
#include "value/error.h"

namespace online {

using Url = url::Url;

// A daemon's URL by the generic syntax; one without "//" or a leading "/" after its scheme
// names no daemon, and a port, when written, is 1 to 65535. Fails with the parser's text: the
// URL (without its password) and the reason.
value::Result<Url> parseUrl(std::string_view text);

// Why the port written in a host part ("host:port", "[::1]:port") is no TCP port; none when it
// is one or when no port is written.
std::optional<std::string> invalidPort(std::string_view hostPart);

// The address Dial takes for a URL that is not dnssd://: the host part, or else the path.
std::string dialAddress(const Url& url);

struct Connection {
  Url url;
  std::unique_ptr<lv::Client> client;
};

// Chooses the daemon the options name and connects to it; every failure ends the process.
Connection connect(const cli::Options& options);

// The provider the transport calls when a daemon asks for a client certificate.
lv::CertificateProvider clientCertificateProvider(const cli::Options& options);

// Logs the daemon's key as a pin and, with -pinned-key, refuses a key that matches no pin.
lv::DaemonKeyCheck daemonKeyCheck(const cli::Options& options);

}  // namespace online
