/*
 * Runs a TLS client over a socket that is already connected, through a custom BIO. Handshake makes
 * the socket non-blocking, sets up the context and session, and asks the certificate provider
 * through a callback. It then repeats SSL_connect, polling between attempts, until the handshake
 * completes or the deadline passes. Read, Write and the handshake loop all turn OpenSSL's results
 * into a Transfer through outcome. The BIO shares socket_ (its fd and drained flag) with
 * ReadMayProceed. Detach sets the fd to -1, after which Read and Write fail with
 * ErrConnectionClosed.
 */
#include "net/lv/tls_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/sockets.h"

namespace lv {
namespace {

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE on a connection the daemon
// has closed; this one sends without the signal and records whether a receive emptied the socket.
struct SocketBio {
  // drained records whether this receive emptied the socket. Asking for 16384 bytes and getting
  // 100 sets it true. Getting all 16384 leaves it false, since more may be waiting.
  static int read(BIO* bio, char* out, std::size_t size, std::size_t* done) {
    auto* socket = static_cast<TlsSocketState*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do n = ::recv(socket->fd, out, size, 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
      socket->drained = std::size_t(n) < size;
      *done = std::size_t(n);
      return 1;
    }
    socket->drained = true;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
    // With errno at 0, outcome reads the resulting SSL_ERROR_SYSCALL as the end of the stream
    // rather than a failure.
    if (n == 0) errno = 0;  // the end of the stream, not a system error
    return 0;
  }

  static int write(BIO* bio, const char* in, std::size_t size, std::size_t* done) {
    auto* socket = static_cast<TlsSocketState*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do n = platform::SendWithoutSignal(socket->fd, in, size);
    while (n < 0 && errno == EINTR);
    if (n >= 0) {
      *done = std::size_t(n);
      return 1;
    }
    // Only EAGAIN or EWOULDBLOCK marks a retry; any other error leaves errno for outcome to
    // report.
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
    return 0;
  }

  // Flush succeeds trivially because every write goes straight to the socket; every other control
  // command returns 0.
  static long control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

  static int create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
  }

  // The method is built once, in a function-local static that is initialised on first use and
  // never freed.
  static const BIO_METHOD* method() {
    static BIO_METHOD* m = [] {
      BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "lv socket");
      BIO_meth_set_read_ex(made, read);
      BIO_meth_set_write_ex(made, write);
      BIO_meth_set_ctrl(made, control);
      BIO_meth_set_create(made, create);
      return made;
    }();
    return m;
  }
};

// The first queued OpenSSL error as "reason (library)".
std::string openSslError() {
  // Only the first queued code is reported; the rest are discarded along with it.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown TLS error";
  const char* reason = ERR_reason_error_string(code);
  if (reason == nullptr) return "TLS error " + std::to_string(code);
  std::string text = reason;
  if (const char* library = ERR_lib_error_string(code)) text += std::string(" (") + library + ")";
  return text;
}

// Handshake keeps this on its stack and hands it to provideCertificate through the callback
// argument.
struct HandshakeState {
  const CertificateProvider* provider = nullptr;
  std::optional<value::Error> providerError;
  Identity identity;  // kept alive until the handshake is over
};

// OpenSSL calls this on the client only when the daemon sends a certificate request.
int provideCertificate(SSL* ssl, void* arg) {
  auto* state = static_cast<HandshakeState*>(arg);
  // With no provider, returning 1 lets the handshake go on without a client certificate.
  if (state->provider == nullptr || !*state->provider) return 1;
  CertificateRequest request;
  if (const STACK_OF(X509_NAME)* names = SSL_get0_peer_CA_list(ssl)) {
    for (int i = 0; i < sk_X509_NAME_num(names); ++i) {
      char text[512];
      // X509_NAME_oneline truncates a name longer than the 512-byte buffer.
      X509_NAME_oneline(sk_X509_NAME_value(names, i), text, sizeof text);
      request.authorities.emplace_back(text);
    }
  }
  auto identity = (*state->provider)(request);
  if (!identity) {
    state->providerError = identity.error();
    // Returning 0 aborts the handshake; Handshake checks providerError before SSL_connect's
    // result, so this error is the one reported.
    return 0;
  }
  state->identity = std::move(*identity);
  // An empty identity means no certificate is sent, and the handshake continues.
  if (state->identity.empty()) return 1;
  if (SSL_use_certificate(ssl, state->identity.chain.front().get()) != 1 ||
      SSL_use_PrivateKey(ssl, state->identity.key.get()) != 1) {
    state->providerError = value::Error("tls: " + openSslError());
    return 0;
  }
  // Certificates after the first go in as the chain; SSL_add1_chain_cert takes its own reference
  // to each.
  for (std::size_t i = 1; i < state->identity.chain.size(); ++i) SSL_add1_chain_cert(ssl, state->identity.chain[i].get());
  return 1;
}

// Waits until the socket is ready for what the handshake wants; false once the deadline has passed.
bool awaitSocket(int fd, TlsStream::Want want, std::chrono::steady_clock::time_point deadline) {
  pollfd p{fd, short(want == TlsStream::Want::Writable ? POLLOUT : POLLIN), 0};
  for (;;) {
    // Rounding up keeps a remainder such as 0.3 ms as a 1 ms poll instead of giving up early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The wait is clamped to INT_MAX because poll takes an int timeout.
    const int ready = ::poll(&p, 1, int(std::min<long long>(left.count(), INT_MAX)));
    // An error of the socket itself is the next SSL_connect's to report.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

}  // namespace

const value::Error& ErrEndOfStream() {
  static const value::Error e("end of stream");
  return e;
}

const value::Error& ErrConnectionClosed() {
  static const value::Error e("connection closed");
  return e;
}

TlsStream::~TlsStream() {
  SSL_free(ssl_);
  SSL_CTX_free(ctx_);
}

value::Result<void> TlsStream::Handshake(int fd, const CertificateProvider& provider,
                                         std::chrono::steady_clock::time_point deadline) {
  ERR_clear_error();
  // Non-blocking from the start, so that a daemon that never answers cannot outlast the deadline.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return value::fail(std::strerror(errno));
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (ctx_ == nullptr) return value::fail(openSslError());
  SSL_CTX_set_options(ctx_, SSL_OP_NO_COMPRESSION);
  // Partial writes let Write report fewer bytes than asked, and the moving buffer lets a retried
  // write pass a different pointer.
  SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  ssl_ = SSL_new(ctx_);
  BIO* bio = ssl_ != nullptr ? BIO_new(SocketBio::method()) : nullptr;
  if (bio == nullptr) return value::fail(openSslError());
  socket_.fd = fd;
  BIO_set_data(bio, &socket_);
  SSL_set_bio(ssl_, bio, bio);
  // One receive takes whatever has arrived rather than a record header first.
  SSL_set_read_ahead(ssl_, 1);
  // The daemon's certificate is not verified here; DaemonKeySha256 provides the key digest for the
  // caller to compare.
  SSL_set_verify(ssl_, SSL_VERIFY_NONE, nullptr);
  HandshakeState state{&provider, std::nullopt, {}};
  SSL_set_cert_cb(ssl_, provideCertificate, &state);
  value::Result<void> result;
  for (;;) {
    // A stale errno would otherwise be read by outcome as a socket error.
    errno = 0;
    const int connected = SSL_connect(ssl_);
    if (state.providerError) {
      result = value::fail(*state.providerError);
      break;
    }
    if (connected == 1) break;
    const Transfer step = outcome(connected, 0);
    if (step.want != Want::Nothing) {
      // Once the socket is ready, SSL_connect is simply called again.
      if (awaitSocket(fd, step.want, deadline)) continue;
      result = value::fail(value::ErrDeadlineExceeded());
    } else if (step.ended) {
      result = value::fail(ErrEndOfStream());
    } else {
      result = value::fail(step.failure ? *step.failure : value::Error(openSslError()));
    }
    break;
  }
  // The callback is cleared before state goes out of scope, so OpenSSL never keeps a pointer into
  // this stack frame.
  SSL_set_cert_cb(ssl_, nullptr, nullptr);
  if (!result) return result;
  // The daemon may already have sent more (session tickets, a first message): look before waiting.
  socket_.drained = false;
  return {};
}

value::Result<std::string> TlsStream::DaemonKeySha256() const {
  X509* certificate = ssl_ != nullptr ? SSL_get0_peer_certificate(ssl_) : nullptr;
  if (certificate == nullptr) return value::fail("tls: the daemon presented no certificate");
  unsigned char* der = nullptr;
  // The digest covers the DER of the SubjectPublicKeyInfo, not the whole certificate, and comes
  // back as raw bytes: 32 for SHA-256.
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
  if (length <= 0) return value::fail("tls: " + openSslError());
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int size = 0;
  const int hashed = EVP_Digest(der, std::size_t(length), reinterpret_cast<unsigned char*>(digest.data()), &size,
                                EVP_sha256(), nullptr);
  OPENSSL_free(der);
  if (hashed != 1) return value::fail("tls: " + openSslError());
  digest.resize(size);
  return digest;
}

// outcome maps OpenSSL's result to a Transfer. For example, SSL_ERROR_SYSCALL with an empty error
// queue and errno 0 (set by the BIO at end of stream) becomes ended.
TlsStream::Transfer TlsStream::outcome(int result, std::size_t moved) {
  if (result == 1) return Transfer{moved};
  // errno is saved first, since SSL_get_error and the error-queue calls may change it.
  const int savedErrno = errno;
  switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ: return Transfer{0, Want::Readable};
    case SSL_ERROR_WANT_WRITE: return Transfer{0, Want::Writable};
    case SSL_ERROR_ZERO_RETURN: return Transfer{0, Want::Nothing, true};
    case SSL_ERROR_SYSCALL:
      if (ERR_peek_error() != 0) break;
      if (savedErrno == 0) return Transfer{0, Want::Nothing, true};
      return Transfer{0, Want::Nothing, false, value::Error(std::strerror(savedErrno))};
    case SSL_ERROR_SSL:
      // A daemon that closes without a TLS close_notify is treated as an ordinary end of stream.
      if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        ERR_clear_error();
        return Transfer{0, Want::Nothing, true};
      }
      break;
    default: break;
  }
  return Transfer{0, Want::Nothing, false, value::Error(openSslError())};
}

TlsStream::Transfer TlsStream::Read(char* data, std::size_t size) {
  // After Detach the session is never touched again.
  if (socket_.fd < 0) return Transfer{0, Want::Nothing, false, ErrConnectionClosed()};
  // The error queue is empty here: every failure path below takes what it queued.
  errno = 0;
  std::size_t got = 0;
  const int result = SSL_read_ex(ssl_, data, size, &got);
  return outcome(result, got);
}

TlsStream::Transfer TlsStream::Write(const char* data, std::size_t size) {
  if (socket_.fd < 0) return Transfer{0, Want::Nothing, false, ErrConnectionClosed()};
  errno = 0;
  std::size_t sent = 0;
  const int result = SSL_write_ex(ssl_, data, size, &sent);
  return outcome(result, sent);
}

bool TlsStream::ReadMayProceed() const {
  // Reading may proceed when the last receive filled its buffer or OpenSSL already holds bytes;
  // otherwise the caller should wait for the socket.
  return socket_.fd >= 0 && (!socket_.drained || SSL_has_pending(ssl_) == 1);
}

void TlsStream::Detach() { socket_.fd = -1; }

}  // namespace lv
