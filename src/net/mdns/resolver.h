#pragma once
// The multicast DNS resolver: IPv4 and IPv6 UDP sockets on port 5353, joined to the mDNS groups
// on every interface that is up and can multicast. It asks for one name and delivers the
// instances that answer, on the caller's thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/mdns/answers.h"
#include "value/error.h"

namespace mdns {

struct NetworkInterface {
  std::string name;
  unsigned index = 0;
};

// The interfaces that are up and can multicast, in the system's order.
std::vector<NetworkInterface> MulticastInterfaces();

// The wait before query number `sent` + 1 (`sent` >= 1 queries went out already): near 4
// seconds, growing 1.5-fold up to 60 seconds; `random` in [0, 1) spreads it by ±10%.
std::chrono::milliseconds QueryWait(int sent, double random);

class Resolver {
 public:
  // Opens both families' sockets and joins their groups; fails naming the family when a socket
  // cannot be opened or no interface joins.
  static value::Result<std::unique_ptr<Resolver>> Start();
  ~Resolver();

  // Asks for `queryName` at once and again on the query schedule until the first delivery, and
  // hands every delivered instance to `deliver` until `deadline`, or until `deliver` returns
  // false.
  void Browse(std::string_view queryName, std::chrono::steady_clock::time_point deadline,
              const std::function<bool(const ServiceAnswer&)>& deliver);

 private:
  struct State;
  explicit Resolver(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace mdns
