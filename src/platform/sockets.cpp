/*
 * Wraps socket calls whose form differs between systems, each chosen at compile time. They send
 * without a SIGPIPE, join an IPv4 multicast group, pick the outgoing multicast interface by index,
 * and count queued bytes. They return 0 or errno, or nullopt where the count is unknown.
 */
#include "platform/sockets.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <linux/sockios.h>
#endif
#if !defined(__linux__) && !defined(__FreeBSD__) && !defined(IP_MULTICAST_IFINDEX)
#include <ifaddrs.h>
#endif

namespace platform {

ssize_t SendWithoutSignal(int fd, const void* data, std::size_t size) {
#ifdef MSG_NOSIGNAL
  // A closed peer then gives EPIPE for this call instead of a signal.
  return ::send(fd, data, size, MSG_NOSIGNAL);
#else
  // SO_NOSIGPIPE is set on the socket itself, so it also holds for later sends.
  const int one = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one) != 0) return -1;
  return ::send(fd, data, size, 0);
#endif
}

int JoinMulticastGroup4(int fd, std::uint32_t group, unsigned interfaceIndex) {
  group_req request{};
  request.gr_interface = interfaceIndex;
  auto* address = reinterpret_cast<sockaddr_in*>(&request.gr_group);
  address->sin_family = AF_INET;
  // The group is stored as given, so it must already be in network byte order.
  address->sin_addr.s_addr = group;
  return ::setsockopt(fd, IPPROTO_IP, MCAST_JOIN_GROUP, &request, sizeof request) == 0 ? 0 : errno;
}

int SetMulticastInterface4(int fd, unsigned interfaceIndex) {
#if defined(__linux__) || defined(__FreeBSD__)
  // Both take an interface index in this structure.
  ip_mreqn request{};
  request.imr_ifindex = static_cast<int>(interfaceIndex);
  return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request) == 0 ? 0 : errno;
#elif defined(IP_MULTICAST_IFINDEX)
  const unsigned index = interfaceIndex;
  return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IFINDEX, &index, sizeof index) == 0 ? 0 : errno;
#else
  // Only an address names the interface here: its first IPv4 one.
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return errno;
  char name[IF_NAMESIZE];
  // Stays ENXIO when the index names no interface or it has no IPv4 address.
  int result = ENXIO;
  if (::if_indextoname(interfaceIndex, name) != nullptr) {
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
      if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || std::strcmp(i->ifa_name, name) != 0) continue;
      const in_addr address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
      result = ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) == 0 ? 0 : errno;
      break;
    }
  }
  ::freeifaddrs(list);
  return result;
#endif
}

std::optional<std::size_t> UnsentBytes(int fd) {
#if defined(SIOCOUTQ)
  int unsent = 0;
  // A negative count is taken as unknown, not cast to a huge size.
  if (::ioctl(fd, SIOCOUTQ, &unsent) != 0 || unsent < 0) return std::nullopt;
  return static_cast<std::size_t>(unsent);
#elif defined(SO_NWRITE)
  int unsent = 0;
  socklen_t size = sizeof unsent;
  if (::getsockopt(fd, SOL_SOCKET, SO_NWRITE, &unsent, &size) != 0 || unsent < 0) return std::nullopt;
  return static_cast<std::size_t>(unsent);
#else
  (void)fd;
  // nullopt, not 0, so callers cannot mistake this for an empty queue.
  return std::nullopt;
#endif
}

}  // namespace platform
