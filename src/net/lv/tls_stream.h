#pragma once
// TLS over a connected socket, moved by readiness: after the handshake no read or write blocks,
// and the stream tells whether a read can make progress at once, so the session waits for the
// socket instead of trying receives that would only answer "try again". A request and its reply
// then cost one send, one wait and one receive.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <openssl/types.h>

#include "net/lv/tls.h"
#include "value/error.h"

namespace lv {

// The socket as the stream's BIO sees it.
struct TlsSocketState {
  int fd = -1;
  bool drained = false;  // the last receive found the socket empty
};

class TlsStream {
 public:
  TlsStream() = default;
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // The client handshake on the connected socket `fd`: the daemon's certificate is not verified
  // and no server name is sent; `provider` answers a certificate request. A daemon that has not
  // finished by `deadline` fails it as an expired time limit. The socket is non-blocking
  // afterwards.
  value::Result<void> Handshake(int fd, const CertificateProvider& provider,
                                std::chrono::steady_clock::time_point deadline);

  // After the handshake: the SHA-256 digest of the daemon certificate's SubjectPublicKeyInfo,
  // the form public keys are pinned in.
  value::Result<std::string> DaemonKeySha256() const;

  enum class Want { Nothing, Readable, Writable };
  // What one Read or Write did: bytes moved, or else what to wait for, the end of the stream,
  // or a failure.
  struct Transfer {
    std::size_t bytes = 0;
    Want want = Want::Nothing;
    bool ended = false;
    std::optional<value::Error> failure;
  };
  Transfer Read(char* data, std::size_t size);
  Transfer Write(const char* data, std::size_t size);

  // Whether a read may find bytes without waiting: OpenSSL holds some, or the last receive did
  // not empty the socket.
  bool ReadMayProceed() const;

  // Bytes may have arrived while nobody watched the socket: the next read looks before waiting.
  void Recheck() { socket_.drained = false; }

  // Ends all use of the socket, whose descriptor is about to be closed and may be reused.
  void Detach();

 private:
  Transfer outcome(int result, std::size_t moved);

  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  TlsSocketState socket_;
};

// The daemon ended the stream, in the handshake or later: one fixed error, compared by identity.
const value::Error& ErrEndOfStream();
// Our side closed the connection: every use after the close, and the waiters the close ends.
const value::Error& ErrConnectionClosed();

}  // namespace lv
