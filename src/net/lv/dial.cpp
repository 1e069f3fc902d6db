// Opening the byte stream to a daemon: a Unix socket, or the first of a host name's TCP
// addresses to answer. The TLS handshake and the session are NewClient's.
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include <asio/generic/stream_protocol.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>

#include "net/lv/client.h"
#include "net/lv/connection.h"
#include "value/format.h"

namespace lv {
namespace {

using Clock = Client::Clock;
using Endpoint = asio::generic::stream_protocol::endpoint;

// A Unix socket connect waits only while the daemon's backlog is full. It stays a blocking
// connect (a non-blocking one would fail at once there), bounded by the send time limit, which
// is what that wait obeys.
bool connectUnixBefore(Connection& connection, const Endpoint& endpoint, Clock::time_point deadline,
                       asio::error_code& ec) {
  auto& socket = connection.socket;
  socket.open(endpoint.protocol(), ec);
  if (ec) return true;
  const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  timeval limit{time_t(left.count() / 1000000), suseconds_t(left.count() % 1000000)};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(socket.native_handle(), endpoint.data(), socklen_t(endpoint.size())) == 0) return true;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
  ec = asio::error_code(errno, asio::error::get_system_category());
  return true;
}

std::string endpointText(const asio::ip::tcp::endpoint& endpoint) {
  return value::joinHostPort(endpoint.address().to_string(), endpoint.port());
}

// The resolver's order, interleaved by family: the first address's family, then the other,
// and so on, so that a family whose addresses are all silent costs one attempt delay each.
std::vector<asio::ip::tcp::endpoint> interleaved(const asio::ip::tcp::resolver::results_type& results) {
  std::vector<asio::ip::tcp::endpoint> first, second;
  for (const auto& entry : results) {
    const auto endpoint = entry.endpoint();
    if (first.empty() || endpoint.protocol() == first.front().protocol()) {
      first.push_back(endpoint);
    } else {
      second.push_back(endpoint);
    }
  }
  std::vector<asio::ip::tcp::endpoint> order;
  for (std::size_t i = 0; i < first.size() || i < second.size(); ++i) {
    if (i < first.size()) order.push_back(first[i]);
    if (i < second.size()) order.push_back(second[i]);
  }
  return order;
}

// Races connection attempts to `order`, started one attempt delay apart or as soon as the
// previous one failed; the winner becomes `connection.socket`. False when the deadline passed
// first; otherwise `ec` is the last attempt's failure, or clear when one connected.
bool connectFirstBefore(Connection& connection, const std::vector<asio::ip::tcp::endpoint>& order,
                        Clock::time_point deadline, const Log& log, asio::error_code& ec) {
  std::vector<std::unique_ptr<asio::generic::stream_protocol::socket>> attempts;
  std::optional<std::size_t> winner;
  std::size_t failed = 0;
  bool over = false;  // no new attempt once the race is decided or the time is up
  ec = asio::error::host_not_found;
  asio::steady_timer delay(connection.io);

  std::function<void()> startNext = [&] {
    if (over || winner || attempts.size() == order.size()) return;
    const std::size_t index = attempts.size();
    auto& socket = *attempts.emplace_back(std::make_unique<asio::generic::stream_protocol::socket>(connection.io));
    if (log) log("trying address: " + endpointText(order[index]));
    socket.async_connect(Endpoint(order[index]), [&, index](const asio::error_code& e) {
      if (winner || over) return;  // lost the race, or came too late; closed below
      if (!e) {
        winner = index;
        delay.cancel();
        return;
      }
      if (e == asio::error::operation_aborted) return;
      if (log) log("address failed: " + endpointText(order[index]) + ": " + e.message());
      ec = e;
      ++failed;
      startNext();  // no need to wait out the delay behind a failure
    });
    delay.expires_after(connectionAttemptDelay);
    delay.async_wait([&](const asio::error_code& e) {
      if (!e) startNext();
    });
  };

  connection.io.restart();
  startNext();
  while (!winner && failed < order.size() && Clock::now() < deadline) {
    if (connection.io.run_one_until(deadline) == 0 && connection.io.stopped()) break;
  }
  // Abandon the losers and let their cancelled handlers run before the state they use is gone.
  over = true;
  delay.cancel();
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    if (winner && i == *winner) continue;
    asio::error_code ignored;
    attempts[i]->close(ignored);
  }
  connection.io.restart();
  connection.io.run();
  if (winner) {
    connection.socket = std::move(*attempts[*winner]);
    ec = {};
    return true;
  }
  return failed == order.size();
}

}  // namespace

value::Result<std::unique_ptr<Client>> DialUnix(std::string_view path, const CertificateProvider& provider,
                                                const DaemonKeyCheck& checkDaemonKey, Clock::duration timeLimit,
                                                const Log& log) {
  const auto deadline = Clock::now() + timeLimit;
  auto connection = std::make_unique<Connection>();
  const std::string prefix = "dial unix " + std::string(path) + ": ";
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return value::fail(prefix + "file name too long");
  asio::error_code ec;
  const Endpoint endpoint(asio::local::stream_protocol::endpoint{path});
  if (!connectUnixBefore(*connection, endpoint, deadline, ec)) return value::fail(value::ErrDeadlineExceeded());
  if (ec) return value::fail(prefix + "connect: " + ec.message());
  return NewClient(std::move(connection), provider, checkDaemonKey, deadline, log);
}

value::Result<std::unique_ptr<Client>> DialTCP(std::string_view address, const CertificateProvider& provider,
                                               const DaemonKeyCheck& checkDaemonKey, Clock::duration timeLimit,
                                               const Log& log) {
  const auto deadline = Clock::now() + timeLimit;
  const std::string prefix = "dial tcp " + std::string(address) + ": ";
  // host:port, with an IPv6 literal in brackets; the port is never defaulted.
  // "[::1]" has no port: the colons inside the brackets are the address's own.
  const std::size_t colon = address.starts_with('[') && address.ends_with(']') ? std::string_view::npos : address.rfind(':');
  if (colon == std::string_view::npos) return value::fail(prefix + "address " + std::string(address) + ": missing port in address");
  std::string_view host = address.substr(0, colon);
  const std::string_view port = address.substr(colon + 1);
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return value::fail(prefix + "address " + std::string(address) + ": missing ']' in address");
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return value::fail(prefix + "address " + std::string(address) + ": too many colons in address");
  }

  auto connection = std::make_unique<Connection>();
  asio::ip::tcp::resolver resolver(connection->io);
  asio::error_code ec;
  // Resolution is bounded by the system resolver's own limits; its time counts against the dial's.
  auto endpoints = resolver.resolve(host, port, asio::ip::resolver_base::numeric_service, ec);
  if (ec) return value::fail(prefix + "lookup " + std::string(host) + ": " + ec.message());
  // An address written as such is its only address, already named by the caller's log.
  asio::error_code notLiteral;
  asio::ip::make_address(std::string(host), notLiteral);
  if (!connectFirstBefore(*connection, interleaved(endpoints), deadline, notLiteral ? log : Log{}, ec))
    return value::fail(value::ErrDeadlineExceeded());
  if (ec) return value::fail(prefix + "connect: " + ec.message());
  asio::error_code ignored;
  connection->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  return NewClient(std::move(connection), provider, checkDaemonKey, deadline, log);
}

value::Result<std::unique_ptr<Client>> Dial(std::string_view address, const CertificateProvider& provider,
                                            const DaemonKeyCheck& checkDaemonKey, Clock::duration timeLimit,
                                            const Log& log) {
  if (address.empty()) return DialUnix(defaultSocketPath, provider, checkDaemonKey, timeLimit, log);
  if (address.starts_with('/')) return DialUnix(address, provider, checkDaemonKey, timeLimit, log);
  return DialTCP(address, provider, checkDaemonKey, timeLimit, log);
}

}  // namespace lv
