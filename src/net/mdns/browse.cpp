/*
 * Two ways to browse with a Resolver: listServices runs one Browse until its deadline or until the
 * callback returns false. BrowseServices wraps it with a callback that never stops early, then
 * sleeps out the rest of the time limit.
 */
#include "net/mdns/browse.h"

#include <thread>

#include "net/mdns/resolver.h"
#include "net/mdns/wire.h"

namespace mdns {

value::Result<void> listServices(std::chrono::steady_clock::duration timeout, std::string_view domain,
                                 std::string_view serviceType,
                                 const std::function<bool(const ServiceAnswer&)>& onAnswer) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto resolver = Resolver::Start();
  // Only a failed start yields an error; Browse itself reports nothing.
  if (!resolver) return std::unexpected(resolver.error());
  (*resolver)->Browse(QueryName(serviceType, domain), deadline, onAnswer);
  return {};
}

value::Result<void> BrowseServices(std::chrono::steady_clock::duration timeout, std::string_view domain,
                                   std::string_view serviceType,
                                   const std::function<void(const ServiceAnswer&)>& deliver) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Both functions derive a deadline from the same timeout, so the sleep that follows ends close
  // to the resolver's own deadline.
  auto browsed = listServices(timeout, domain, serviceType, [&](const ServiceAnswer& answer) {
    deliver(answer);
    return true;
  });
  if (!browsed) return browsed;
  // The resolver may stop early; browsing still lasts the whole time limit.
  std::this_thread::sleep_until(deadline);
  return {};
}

}  // namespace mdns
