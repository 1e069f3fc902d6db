#pragma once
// Socket set-up that the systems spell differently: sending to a peer that has gone without
// the process being killed by SIGPIPE, IPv4 multicast on an interface chosen by index, and how
// much of what was written the kernel still holds.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// send(2) that reports EPIPE rather than raising SIGPIPE: MSG_NOSIGNAL where it exists, else the
// socket's SO_NOSIGPIPE option, set before the send.
ssize_t SendWithoutSignal(int fd, const void* data, std::size_t size);

// Joins the IPv4 group `group` (network byte order) on the interface with index `interfaceIndex`,
// with the protocol-independent MCAST_JOIN_GROUP. Returns 0 or the errno.
int JoinMulticastGroup4(int fd, std::uint32_t group, unsigned interfaceIndex);

// Sends the socket's IPv4 multicast through the interface with index `interfaceIndex`.
// Returns 0 or the errno.
int SetMulticastInterface4(int fd, unsigned interfaceIndex);

// The bytes written to the stream socket that the kernel still holds, not yet sent or not yet
// acknowledged by the peer: SIOCOUTQ on Linux, SO_NWRITE on macOS. None where the system cannot
// tell, or when asking fails.
std::optional<std::size_t> UnsentBytes(int fd);

}  // namespace platform
