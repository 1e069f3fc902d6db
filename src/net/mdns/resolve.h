#pragma once
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "net/mdns/answers.h"
#include "value/error.h"

namespace mdns {

// The host name and domain that a dnssd:// URL's host part names.
struct DnssdHost {
  std::string host;
  std::string domain;
};
DnssdHost SplitDnssdHost(std::string_view hostPart);

// The SRV target that resolving `host` in `domain` looks for, lower-cased with its final dot.
std::string ResolveTarget(std::string_view host, std::string_view domain);

// The answer's usable TCP endpoints: IPv4 then IPv6, each in record order, without loopback and
// link-local addresses.
std::vector<asio::ip::tcp::endpoint> FilterAddresses(const ServiceAnswer& answer);

// "host:port", with an IPv6 host in brackets.
std::string DialAddress(const asio::ip::tcp::endpoint& endpoint);

// The endpoints of the first instance of `serviceType` whose SRV target is `host` in `domain`,
// or "context deadline exceeded" when none answers within `timeout`. The list may be empty.
value::Result<std::vector<asio::ip::tcp::endpoint>> ResolveService(std::chrono::steady_clock::duration timeout,
                                                                   std::string_view serviceType,
                                                                   std::string_view host,
                                                                   std::string_view domain);

}  // namespace mdns
