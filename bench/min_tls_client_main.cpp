// The floor for one request: connect over TCP, complete a TLS handshake without verifying the
// daemon, write one pre-encoded build.version request frame, read one reply frame, exit. With a
// COUNT it sends that frame and reads its reply COUNT times in a row: the floor per request.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <openssl/ssl.h>

namespace {

// Sent byte for byte as it stands. Its length is sizeof request - 1, which leaves out the
// terminating NUL the literal adds.
constexpr char request[] =
    "\x00\x00\x07\xd5\x01\x00\x00\x00\x11\x00\x00\x00\x00\x00\x00\x00\x76\x62\x70\x6c\x69\x73\x74\x30\x30\xd3\x01\x02\x03\x04\x09\x0a\x58\x63\x6f\x6e\x74\x65\x6e\x74\x73\x52\x69\x64\x55\x72\x65\x70\x6c\x79\xd2\x05\x06\x07\x08\x5a\x70\x61\x72\x61\x6d\x65\x74\x65\x72\x73\x57\x72\x65\x71\x75\x65\x73\x74\xd0\x5d\x62\x75\x69\x6c\x64\x2e\x76\x65\x72\x73\x69\x6f\x6e\x10\x01\x08\x08\x0f\x18\x1b\x21\x26\x31\x39\x3a\x48\x4a\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x4b";

// SSL_read may return fewer bytes than asked, so this loops until n bytes are in. It returns false
// on the first error or closed connection.
bool readExactly(SSL* ssl, unsigned char* p, std::size_t n) {
  while (n > 0) {
    const int got = SSL_read(ssl, p, int(n));
    if (got <= 0) return false;
    p += got;
    n -= std::size_t(got);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status is 2 for usage, 1 for any failure, and 0 once every reply is read.
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s HOST PORT [COUNT]\n", argv[0]);
    return 2;
  }
  // atol gives 0 for a COUNT that is not a number, and then only the handshake runs.
  const long count = argc == 4 ? std::atol(argv[3]) : 1;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  // Numeric host and port only, so no name lookup is timed. Only the first address returned is
  // tried.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* address = nullptr;
  if (getaddrinfo(argv[1], argv[2], &hints, &address) != 0) return 1;
  const int fd = socket(address->ai_family, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, address->ai_addr, address->ai_addrlen) != 0) return 1;
  const int on = 1;
  // Disables Nagle's algorithm so each small request frame leaves at once rather than waiting for
  // an acknowledgement.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // The handshake goes through whatever certificate the daemon presents.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  if (SSL_connect(ssl) != 1) return 1;
  for (long k = 0; k < count; ++k) {
    if (SSL_write(ssl, request, int(sizeof request - 1)) != int(sizeof request - 1)) return 1;
    unsigned char header[17];
    if (!readExactly(ssl, header, sizeof header)) return 1;
    std::uint64_t size = 0;
    // Header bytes 9 to 16 hold the body size, big-endian. Bytes 5 to 8 hold the header's own
    // size.
    for (int i = 9; i < 17; ++i) size = (size << 8) | header[i];
    const std::uint32_t headerSize = (std::uint32_t(header[5]) << 24) | (header[6] << 16) | (header[7] << 8) | header[8];
    // Static, so the 64 KiB buffer is not on the stack.
    static unsigned char body[1 << 16];
    // Body plus any header bytes beyond the 17 already read: a header size of 17 and a body of 40
    // leave 40 to read. Anything above 64 KiB ends the run with status 1.
    const std::uint64_t remaining = headerSize - 17 + size;
    if (remaining > sizeof body || !readExactly(ssl, body, remaining)) return 1;
  }
  return 0;
}
