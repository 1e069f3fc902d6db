/*
 * Sends mDNS queries and collects responses on one IPv4 and one IPv6 UDP socket, each bound to
 * port 5353 and joined to the multicast group on every up, multicast-capable interface.
 * Resolver::Start opens both sockets. Browse then runs an asio io_context on the caller's thread,
 * with one receive chain per family feeding an AnswerCache, a query timer that repeats with
 * growing, jittered waits, and a deadline timer. The first delivered answer ends the querying, and
 * the deadline or a callback returning false stops the context, after which both sockets are
 * closed.
 */
#include "net/mdns/resolver.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/multicast.hpp>
#include <asio/ip/udp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/steady_timer.hpp>
#include <cmath>
#include <random>

#include "net/mdns/wire.h"
#include "platform/sockets.h"

namespace mdns {

namespace {

using asio::ip::udp;

constexpr unsigned short mdnsPort = 5353;
constexpr int hopLimit = 255;  // RFC 6762 asks for it, and receivers may check it
const auto groupV4 = asio::ip::make_address_v4("224.0.0.251");
const auto groupV6 = asio::ip::make_address_v6("ff02::fb");

// Formats the names space-separated in brackets for the join-failure message, e.g. "[a b]".
std::string interfaceList(const std::vector<NetworkInterface>& interfaces) {
  std::string list = "[";
  for (const auto& i : interfaces) {
    if (list.size() > 1) list += ' ';
    list += i.name;
  }
  return list + "]";
}

}  // namespace

std::vector<NetworkInterface> MulticastInterfaces() {
  std::vector<NetworkInterface> out;
  ifaddrs* list = nullptr;
  // On failure the list is empty, so each family's open fails with an empty interface list.
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_MULTICAST)) continue;
    // getifaddrs yields one entry per address, so an interface with several addresses appears
    // several times; only its first entry is kept.
    bool known = std::any_of(out.begin(), out.end(), [&](const auto& i) { return i.name == a->ifa_name; });
    unsigned index = if_nametoindex(a->ifa_name);
    // An index of 0 means the name did not map to an interface index, and the entry is skipped.
    if (!known && index != 0) out.push_back({a->ifa_name, index});
  }
  freeifaddrs(list);
  return out;
}

std::chrono::milliseconds QueryWait(int sent, double random) {
  // 4 s for the first query, times 1.5 for each earlier one, capped at 60 s. It is then scaled by
  // a random factor from 0.9 to 1.1, capped again and rounded to whole milliseconds.
  double seconds = 4.0 * std::pow(1.5, std::max(sent - 1, 0));
  seconds = std::min(seconds, 60.0) * (0.9 + 0.2 * random);
  return std::chrono::milliseconds(std::lround(std::min(seconds, 60.0) * 1000));
}

struct Resolver::State {
  struct Family {
    explicit Family(asio::io_context& io, bool v6) : socket(io), v6(v6) {}
    udp::socket socket;
    bool v6;
    std::vector<NetworkInterface> joined;
    udp::endpoint from;
    // Large enough for a full-size UDP datagram.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);
  };

  asio::io_context io;
  Family v4{io, false};
  Family v6{io, true};
  asio::steady_timer deadline{io};
  asio::steady_timer queryTimer{io};
  std::vector<uint8_t> query;
  // Query rounds sent so far; QueryWait grows the next wait from it.
  int sent = 0;
  // Set by the first delivered answer; once set, the query timer stops rescheduling.
  bool delivered = false;
  std::mt19937 random{std::random_device{}()};
  std::unique_ptr<AnswerCache> cache;
  // Points at Browse's callback parameter, so it is valid only while Browse runs.
  const std::function<bool(const ServiceAnswer&)>* deliver = nullptr;

  value::Result<void> open(Family& f, const std::vector<NetworkInterface>& interfaces);
  void sendQuery(Family& f);
  void scheduleQuery();
  void receive(Family& f);
};

value::Result<void> Resolver::State::open(Family& f, const std::vector<NetworkInterface>& interfaces) {
  const std::string family = f.v6 ? "udp6" : "udp4";
  std::error_code ec;
  // Every error names its family first, as "udp4: " or "udp6: ".
  auto failed = [&] { return value::fail(family + ": " + ec.message()); };
  f.socket.open(f.v6 ? udp::v6() : udp::v4(), ec);
  if (ec) return failed();
  // With v6_only set, the IPv6 socket leaves IPv4 traffic to the IPv4 socket.
  if (f.v6) f.socket.set_option(asio::ip::v6_only(true), ec);
  f.socket.set_option(udp::socket::reuse_address(true), ec);
  // Other responders on this host hold port 5353 too.
  int one = 1;
  setsockopt(f.socket.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  f.socket.bind(udp::endpoint(f.v6 ? asio::ip::address(asio::ip::address_v6::any())
                                   : asio::ip::address(asio::ip::address_v4::any()),
                              mdnsPort),
                ec);
  if (ec) return failed();
  f.socket.set_option(asio::ip::multicast::hops(hopLimit), ec);

  for (const auto& i : interfaces) {
    if (f.v6) {
      f.socket.set_option(asio::ip::multicast::join_group(groupV6, i.index), ec);
      // An interface that cannot join is skipped; the family fails only when none joined.
      if (ec) continue;
    } else {
      // IPv4 joins through the platform helper, with the group address in network byte order and
      // the interface index.
      if (platform::JoinMulticastGroup4(f.socket.native_handle(), htonl(groupV4.to_uint()), i.index) != 0) continue;
    }
    f.joined.push_back(i);
  }
  if (f.joined.empty()) {
    return value::fail(family + ": failed to join any of these interfaces: " + interfaceList(interfaces));
  }
  return {};
}

void Resolver::State::sendQuery(Family& f) {
  std::error_code ec;
  for (const auto& i : f.joined) {
    if (f.v6) {
      auto group = groupV6;
      // The scope id picks the interface that the IPv6 query leaves on.
      group.scope_id(i.index);
      f.socket.send_to(asio::buffer(query), udp::endpoint(group, mdnsPort), 0, ec);
    } else {
      // An IPv4 address has no scope, so the outgoing interface is set on the socket before each
      // send.
      platform::SetMulticastInterface4(f.socket.native_handle(), i.index);
      f.socket.send_to(asio::buffer(query), udp::endpoint(groupV4, mdnsPort), 0, ec);
    }
    // A link that cannot carry the query now may still bring announcements: keep going.
  }
}

void Resolver::State::scheduleQuery() {
  sendQuery(v4);
  sendQuery(v6);
  // One round is one query per joined interface of both families.
  ++sent;
  double r = std::uniform_real_distribution<double>(0.0, 1.0)(random);
  queryTimer.expires_after(QueryWait(sent, r));
  // A cancel after a delivery gives ec, and a stopped context never runs the handler, so either
  // way no new round starts.
  queryTimer.async_wait([this](std::error_code ec) {
    if (!ec && !delivered) scheduleQuery();
  });
}

void Resolver::State::receive(Family& f) {
  // f is a member of State, so the reference captured by the handler lives as long as the
  // Resolver.
  f.socket.async_receive_from(asio::buffer(f.buffer), f.from, [this, &f](std::error_code ec, size_t size) {
    if (ec) return;  // closed, or a socket that cannot receive: the other family goes on
    // Responses come from port 5353; anything else is not a responder speaking.
    if (f.from.port() == mdnsPort) {
      // Take returns only newly complete instances, so each instance reaches the callback once per
      // Browse, unless a goodbye withdraws it and it is announced again.
      for (const ServiceAnswer& answer : cache->Take(std::span(f.buffer.data(), size))) {
        delivered = true;
        queryTimer.cancel();
        // A false return stops the context at once. The rest of this datagram's answers are
        // dropped, and no further receive is posted.
        if (!(*deliver)(answer)) {
          io.stop();
          return;
        }
      }
    }
    // Posts the next receive, keeping one receive outstanding per family.
    receive(f);
  });
}

Resolver::Resolver(std::unique_ptr<State> state) : state_(std::move(state)) {}
Resolver::~Resolver() = default;

value::Result<std::unique_ptr<Resolver>> Resolver::Start() {
  auto state = std::make_unique<State>();
  auto interfaces = MulticastInterfaces();
  // Both families must open; an IPv6 failure fails Start even when IPv4 opened.
  if (auto opened = state->open(state->v4, interfaces); !opened) return std::unexpected(opened.error());
  if (auto opened = state->open(state->v6, interfaces); !opened) return std::unexpected(opened.error());
  return std::unique_ptr<Resolver>(new Resolver(std::move(state)));
}

void Resolver::Browse(std::string_view queryName, std::chrono::steady_clock::time_point deadline,
                      const std::function<bool(const ServiceAnswer&)>& deliver) {
  State& s = *state_;
  s.query = EncodeQuery(queryName);
  // Each Browse gets a fresh cache, so instances an earlier Browse delivered count as new again.
  s.cache = std::make_unique<AnswerCache>(queryName);
  s.deliver = &deliver;
  s.deadline.expires_at(deadline);
  // Only an expiry stops the context. A cancelled wait arrives with ec set and does nothing.
  s.deadline.async_wait([&s](std::error_code ec) {
    if (!ec) s.io.stop();
  });
  s.receive(s.v4);
  s.receive(s.v6);
  s.scheduleQuery();
  // Runs every handler on this thread until the deadline or the callback stops the context.
  s.io.run();
  std::error_code ignored;
  // Close errors are ignored; the sockets end with this Browse.
  s.v4.socket.close(ignored);
  s.v6.socket.close(ignored);
}

}  // namespace mdns
