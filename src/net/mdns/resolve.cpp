/*
 * Turns a dnssd host into the SRV target to look for, browses for the service until an instance
 * with that target appears, and converts its addresses into TCP endpoints worth dialling. Names
 * are compared lower-cased and with a final dot, the form that ResolveTarget produces and that an
 * answer's host name is lowered into.
 */
#include "net/mdns/resolve.h"

#include <optional>

#include "net/mdns/browse.h"
#include "net/mdns/wire.h"
#include "value/ascii.h"
#include "value/format.h"

namespace mdns {

DnssdHost SplitDnssdHost(std::string_view hostPart) {
  std::string lower = value::asciiLower(hostPart);
  // Only a name that ends in a dot carries its own domain; "office" or "office.local" is all host,
  // in "local.".
  if (lower.empty() || lower.back() != '.') return {lower, "local."};
  std::string_view rest(lower.data(), lower.size() - 1);
  auto lastDot = rest.rfind('.');
  if (lastDot == std::string_view::npos) return {lower, "local."};
  // Splits at the last dot before the final one and drops the final dot: "Office.local." gives
  // "office" and "local". "office." has no other dot and is kept whole.
  return {std::string(rest.substr(0, lastDot)), std::string(rest.substr(lastDot + 1))};
}

std::string ResolveTarget(std::string_view host, std::string_view domain) {
  // A host given with its final dot (dnssd://office.) still joins its domain with one dot:
  // "office..local." is a name no daemon can announce.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string target = value::asciiLower(host) + "." + value::asciiLower(domain);
  // A domain without its final dot gets one, so "local" and "local." give the same target.
  if (target.back() != '.') target += '.';
  return target;
}

std::vector<asio::ip::tcp::endpoint> FilterAddresses(const ServiceAnswer& answer) {
  std::vector<asio::ip::tcp::endpoint> out;
  for (const auto& bytes : answer.ipv4) {
    asio::ip::address_v4 address(bytes);
    // 169.254/16 is checked by hand for IPv4, while IPv6 uses is_link_local.
    bool linkLocal = bytes[0] == 169 && bytes[1] == 254;
    if (address.is_loopback() || linkLocal) continue;
    out.emplace_back(address, answer.port);
  }
  for (const auto& bytes : answer.ipv6) {
    asio::ip::address_v6 address(bytes);
    if (address.is_loopback() || address.is_link_local()) continue;
    out.emplace_back(address, answer.port);
  }
  return out;
}

std::string DialAddress(const asio::ip::tcp::endpoint& endpoint) {
  return value::joinHostPort(endpoint.address().to_string(), endpoint.port());
}

value::Result<std::vector<asio::ip::tcp::endpoint>> ResolveService(std::chrono::steady_clock::duration timeout,
                                                                   std::string_view serviceType,
                                                                   std::string_view host,
                                                                   std::string_view domain) {
  std::string target = ResolveTarget(host, domain);
  std::optional<ServiceAnswer> match;
  auto listed = listServices(timeout, domain, serviceType, [&](const ServiceAnswer& answer) {
    // Instances on other hosts keep the browse going. The first match is kept, and returning false
    // stops the resolver.
    if (value::asciiLower(answer.hostName) != target) return true;
    match = answer;
    return false;
  });
  if (!listed) return std::unexpected(listed.error());
  // Browse returned without any instance on the target host, which is reported as an expired
  // deadline.
  if (!match) return std::unexpected(value::ErrDeadlineExceeded());
  return FilterAddresses(*match);
}

}  // namespace mdns
