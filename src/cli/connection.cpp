/*
 * Turns a daemon URL into a connected client. connect takes the URL from the options or, when none
 * is given, from local service discovery. parseUrl splits it into scheme, decoded user name and
 * password, host with port, and path. A dnssd URL is resolved over mDNS to its first address; any
 * other yields its host, or else its path. The client is dialed with a certificate callback that
 * loads the client identity only when the daemon asks. Every failure in connect ends the process
 * through fatal, while parseUrl returns its errors with the password cut out of the quoted URL.
 */
#include "cli/connection.h"

#include <chrono>

#include "cli/log.h"
#include "net/dns_sd/local_service.h"
#include "net/mdns/resolve.h"

namespace cli {
namespace {

// How long the local service lookup may take when no URL is given; the mDNS resolve for a dnssd
// URL gets 30 seconds.
constexpr std::chrono::seconds localLookupTimeout{1};
constexpr std::chrono::seconds resolveTimeout{30};
constexpr std::string_view serviceType = "_lv._tcp.";

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only and independent of locale; every other byte passes unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// Gives 0 to 15 for one hex digit in either case, or -1 for any other character, which
// percentDecode treats as a bad escape.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  c = lower(c);
  return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// The URL as error texts show it: a password is never repeated.
std::string redacted(std::string_view text) {
  const auto authority = text.find("//");
  if (authority == std::string_view::npos) return std::string(text);
  const auto end = text.find_first_of("/?#", authority + 2);
  // With no '/', '?' or '#' after the authority, substr with npos takes the rest of the text.
  const std::string_view part = text.substr(authority + 2, end == std::string_view::npos ? end : end - authority - 2);
  const auto at = part.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  const auto colon = part.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, authority + 2 + colon));
  out += text.substr(authority + 2 + at);
  return out;
}

// Every parse error reads parse "<redacted URL>": <reason>, the form the tests match by prefix.
std::unexpected<value::Error> urlError(std::string_view text, std::string_view reason) {
  std::string message = "parse \"";
  message += redacted(text);
  message += "\": ";
  message += reason;
  return value::fail(std::move(message));
}

std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // An escape needs two characters after the '%', so "%4" at the end fails, as does a non-hex
    // digit; a malformed escape rejects the whole component rather than passing through.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For example "%3A" gives 3*16+10 = 58, which is ':'; i then skips the two digits.
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Prefixes the error text and ends the process through fatal; it never returns.
[[noreturn]] void fail(std::string_view prefix, const value::Error& error) {
  std::string message(prefix);
  message += error.text();
  fatal(message);
}

}  // namespace

value::Result<Url> parseUrl(std::string_view text) {
  // Control bytes and DEL are refused before anything else, so a line feed cannot reach a host or
  // path.
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return urlError(text, "invalid control character in URL");
  }
  Url url;
  std::string_view rest = text;
  // Query and fragment play no part in naming a daemon.
  if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);

  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  std::size_t i = 0;
  // The first character must be a letter; later ones may also be digits, '+', '-' or '.'. For
  // "office.local:4242" the scheme becomes "office.local" and the rest "4242", which the
  // no-daemon-address check below rejects.
  while (i < rest.size() && (isAlpha(rest[i]) || (i > 0 && (isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.'))))
    ++i;
  if (i < rest.size() && rest[i] == ':') {
    if (i == 0) return urlError(text, "missing protocol scheme");
    // The scheme is stored in lower case, so "LV" becomes "lv" and the "dnssd" comparison in
    // connect ignores case.
    for (char c : rest.substr(0, i)) url.scheme += lower(c);
    rest.remove_prefix(i + 1);
  } else if (!rest.empty() && rest[0] == ':') {
    return urlError(text, "missing protocol scheme");
  } else if (auto colon = rest.find(':'); colon != std::string_view::npos && rest.substr(0, colon).find('/') == std::string_view::npos) {
    return urlError(text, "first path segment in URL cannot contain colon");
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    // The path keeps its leading '/' and is not percent-decoded in this branch.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    // The last '@' ends the userinfo, so the host is whatever follows it. The first ':' of the
    // userinfo splits the name from the password.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      const auto colon = userinfo.find(':');
      auto user = percentDecode(userinfo.substr(0, colon));
      if (!user) return urlError(text, "invalid userinfo");
      url.username = std::move(*user);
      // The password stays unset without a ':' and becomes an empty string after "ann:".
      if (colon != std::string_view::npos) {
        auto password = percentDecode(userinfo.substr(colon + 1));
        if (!password) return urlError(text, "invalid userinfo");
        url.password = std::move(*password);
      }
    }
    // host [":" port]; an IPv6 literal in brackets. The port, when written, is all digits.
    std::string_view port;
    if (authority.starts_with('[')) {
      const auto close = authority.find(']');
      if (close == std::string_view::npos) return urlError(text, "missing ']' in host");
      // After the bracketed literal, only nothing, or ':' with a port, may follow.
      port = authority.substr(close + 1);
      if (!port.empty() && port[0] != ':')
        return urlError(text, "invalid port \"" + std::string(port) + "\" after host");
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
      // The port keeps its leading colon, as the error text shows it (":42x"). An empty port after
      // the colon passes the digit check.
      port = authority.substr(colon);
    }
    for (char c : port.empty() ? port : port.substr(1)) {
      if (!isDigit(c)) return urlError(text, "invalid port \"" + std::string(port) + "\" after host");
    }
    // host keeps the port, so dialAddress yields "office.local:4242" as one string.
    url.host = std::string(authority);
    url.path = std::string(rest);
    return url;
  }

  // Without "//" only a path can name a daemon; text such as office.local:4242 has none.
  if (!url.scheme.empty() && !rest.empty() && rest[0] != '/')
    return urlError(text, "no daemon address in URL (write lv://host:port or lv:///socket/path)");
  // Without an authority, the whole rest is the path and is decoded. "lv:" gives an empty path,
  // and "/var/tmp/x/lvd" gives the socket path.
  auto path = percentDecode(rest);
  if (!path) return urlError(text, "invalid URL escape");
  url.path = std::move(*path);
  return url;
}

// A host wins over a path; with neither, the empty string is passed on as it is.
std::string dialAddress(const Url& url) { return url.host.empty() ? url.path : url.host; }

lv::CertificateProvider clientCertificateProvider(const Options& options) {
  // The paths are copied into the callback, so it does not depend on options staying alive.
  return [certificate = options.clientCertificate,
          key = options.clientKey](const lv::CertificateRequest&) -> value::Result<lv::Identity> {
    // Without both a certificate and a key, the daemon gets an empty identity.
    if (certificate.empty() || key.empty()) return lv::Identity{};
    // Read anew on every request, and only then: a daemon that never asks never opens them.
    auto identity = lv::LoadIdentity(certificate, key);
    // A file that fails to load ends the process instead of connecting without a certificate.
    if (!identity) fail("invalid client certificate: ", identity.error());
    log("providing client certificate");
    return identity;
  };
}

Connection connect(const Options& options) {
  std::string text = options.url;
  if (text.empty()) {
    log("no notify port, using service discovery (dns_sd)");
    auto found = dns_sd::LookupLocalService(localLookupTimeout);
    if (!found) fail("local service unavailable: ", found.error());
    text = "lv://" + *found;
    log({"discovered:", text});
  }
  auto url = parseUrl(text);
  if (!url) fail("invalid URL: ", url.error());

  std::string address;
  // A dnssd host is split into host and domain and resolved as an instance of serviceType; only
  // the first address found is dialed.
  if (url->scheme == "dnssd") {
    const mdns::DnssdHost name = mdns::SplitDnssdHost(url->host);
    auto found = mdns::ResolveService(resolveTimeout, serviceType, name.host, name.domain);
    if (!found) fail("network service unavailable: ", found.error());
    if (found->empty()) fatal("network service unavailable: no usable address for " + url->host);
    address = mdns::DialAddress(found->front());
  } else {
    address = dialAddress(*url);
  }

  log({"connecting to:", address});
  auto client = lv::Dial(address, clientCertificateProvider(options));
  if (!client) fail("invalid connection: ", client.error());
  // The parsed URL, with any username and password, is kept beside the client.
  return Connection{std::move(*url), std::move(*client)};
}

}  // namespace cli
