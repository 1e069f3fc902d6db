#include "online/connection.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "cli/key_pins.h"
#include "cli/log.h"
#include "net/dns_sd/local_service.h"
#include "net/mdns/resolve.h"

namespace online {

using cli::Options, cli::Reason, cli::fatal, cli::keyPinText, cli::log, cli::logEnabled, cli::parseKeyPins;

namespace {

constexpr std::chrono::seconds localLookupTimeout{1};
constexpr std::chrono::seconds resolveTimeout{30};
constexpr std::string_view serviceType = "_lv._tcp.";

}  // namespace

std::optional<std::string> invalidPort(std::string_view hostPart) {
  const auto port = url::WrittenPort(hostPart);
  if (!port || url::PortNumber(*port)) return std::nullopt;
  return "invalid port \":" + std::string(*port) + "\" after host (a port is 1 to 65535)";
}

value::Result<Url> parseUrl(std::string_view text) {
  auto parsed = url::ParseToUse(text);
  if (!parsed) return parsed;
  // Without "//" only a path can name a daemon; text such as office.local:4242 has none.
  if (parsed->opaque)
    return value::fail(url::ErrorText(text, "no daemon address in URL (write lv://host:port or lv:///socket/path)"));
  // The parser takes any digits; dialled, 99999 would wrap around and "" or 0 mean any port.
  if (auto reason = invalidPort(parsed->host)) return value::fail(url::ErrorText(text, *reason));
  return parsed;
}

std::string dialAddress(const Url& url) { return url.host.empty() ? url.path : url.host; }

lv::CertificateProvider clientCertificateProvider(const Options& options) {
  return [certificate = options.clientCertificate,
          key = options.clientKey](const lv::CertificateRequest&) -> value::Result<lv::Identity> {
    if (certificate.empty() || key.empty()) return lv::Identity{};
    // Read anew on every request, and only then: a daemon that never asks never opens them.
    auto identity = lv::LoadIdentity(certificate, key);
    if (!identity) fatal(Reason::invalidClientCertificate, identity.error().text());
    log("providing client certificate");
    return identity;
  };
}

lv::DaemonKeyCheck daemonKeyCheck(const Options& options) {
  std::vector<std::string> pins;
  if (!options.pinnedKey.empty()) {
    auto parsed = parseKeyPins(options.pinnedKey);
    // The option parser refuses such a value first; never fall back to trusting any key.
    if (!parsed) fatal(Reason::invalidPinnedKey, parsed.error().text());
    pins = std::move(*parsed);
  }
  return [pins = std::move(pins)](std::string_view keySha256) -> value::Result<void> {
    const std::string pin = keyPinText(keySha256);
    log("daemon key: " + pin);
    if (pins.empty() || std::ranges::find(pins, keySha256) != pins.end()) return {};
    return value::fail("daemon key " + pin + " matches no pinned key");
  };
}

Connection connect(const Options& options) {
  std::string text = options.url;
  if (text.empty()) {
    log("no notify port, using service discovery (dns_sd)");
    auto found = dns_sd::LookupLocalService(localLookupTimeout);
    if (!found) fatal(Reason::localServiceUnavailable, found.error().text());
    text = "lv://" + *found;
    log({"discovered:", url::Redacted(text)});
  }
  auto url = parseUrl(text);
  if (!url) fatal(Reason::invalidUrl, url.error().text());

  std::string address;
  if (url->scheme == "dnssd") {
    const mdns::DnssdHost name = mdns::SplitDnssdHost(url->host);
    // The whole name shows what a host written without its final dot becomes.
    log({"resolving:", mdns::ResolveTarget(name.host, name.domain)});
    auto found = mdns::ResolveService(resolveTimeout, serviceType, name.host, name.domain);
    if (!found) fatal(Reason::networkServiceUnavailable, found.error().text());
    if (found->empty()) fatal(Reason::networkServiceUnavailable, "no usable address for " + url->host);
    address = mdns::DialAddress(found->front());
    // An announced port of 0 is no daemon's port; it gets the check a written port gets.
    if (auto reason = invalidPort(address))
      fatal(Reason::invalidUrl, url::ErrorText(text, "resolved address " + address + ": " + *reason));
  } else {
    address = dialAddress(*url);
  }

  // A URL with one slash ("lv:/ann:pw@host:1") is a socket path that holds what the user meant
  // as a password: the log and the failure show it redacted, as they show the URL.
  const std::string shown = url::Redacted(address);
  log({"connecting to:", shown});
  lv::Log progress;
  if (logEnabled()) progress = [](std::string_view line) { log(line); };
  auto client = lv::Dial(address, clientCertificateProvider(options), daemonKeyCheck(options), lv::dialTimeLimit,
                         progress);
  if (!client) {
    std::string reason = client.error().text();
    for (std::size_t at = 0; shown != address && (at = reason.find(address, at)) != std::string::npos;
         at += shown.size()) {
      reason.replace(at, address.size(), shown);
    }
    fatal(Reason::invalidConnection, reason);
  }
  return Connection{std::move(*url), std::move(*client)};
}

}  // namespace online
