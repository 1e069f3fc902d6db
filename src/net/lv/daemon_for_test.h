#pragma once
// An in-process TLS daemon on a Unix socket for the session tests: it accepts one connection and
// runs a script against it. Every socket operation has a time limit, so a broken client cannot
// hang a test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/lv/message.h"
#include "platform/sockets.h"

namespace lv::testing {

// The address of the Unix socket at `path` (cut to fit, as the kernel would refuse it anyway).
inline sockaddr_un UnixSocketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

// A stream socket bound to the Unix socket `path`, not yet listening.
inline int BindUnixSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = UnixSocketAddress(path);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
  return fd;
}

// A stream socket bound to IPv4 `host` and `port` (0: any free port), not yet listening;
// `bound` gets the address it has.
inline int BindTcpSocket(const char* host, unsigned short port, sockaddr_in& bound) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bound = {};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(port);
  inet_pton(AF_INET, host, &bound.sin_addr);
  socklen_t size = sizeof bound;
  if (bind(fd, reinterpret_cast<sockaddr*>(&bound), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
    throw std::runtime_error("bind");
  return fd;
}

// A self-signed EC identity made fresh for each use.
struct TestIdentity {
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> certificate;

  explicit TestIdentity(const char* commonName) {
    key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
    certificate.reset(X509_new(), X509_free);
    X509* x = certificate.get();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_sign(x, key.get(), EVP_sha256());
  }

  void writePem(const std::string& certificatePath, const std::string& keyPath) const {
    FILE* c = std::fopen(certificatePath.c_str(), "w");
    PEM_write_X509(c, certificate.get());
    std::fclose(c);
    FILE* k = std::fopen(keyPath.c_str(), "w");
    PEM_write_PrivateKey(k, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(k);
  }
};

class TestDaemon {
 public:
  // The daemon's side of one connection.
  class Peer {
   public:
    explicit Peer(SSL* ssl) : ssl_(ssl) {}
    // The next frame as a message; throws when the client closes or sends garbage.
    Message read() {
      std::string frame(headerLength, '\0');
      readExactly(frame.data(), headerLength);
      const auto length = *MessageSize(frame);
      frame.resize(std::size_t(length));
      readExactly(frame.data() + headerLength, frame.size() - headerLength);
      auto m = NewMessageBytes(frame);
      if (!m) throw std::runtime_error(m.error().text());
      return *m;
    }
    // True when the client has closed its side (or nothing came within the socket's limit).
    bool closed() {
      char c;
      return SSL_read(ssl_, &c, 1) <= 0;
    }
    // The next frame, read in pieces of `piece` bytes with a pause before each: a daemon behind
    // a slow link.
    Message readSlowly(std::size_t piece, std::chrono::milliseconds pause) {
      std::string frame(headerLength, '\0');
      readExactly(frame.data(), headerLength);
      frame.resize(std::size_t(*MessageSize(frame)));
      for (std::size_t at = headerLength; at < frame.size();) {
        std::this_thread::sleep_for(pause);
        const std::size_t now = std::min(frame.size() - at, piece);
        readExactly(frame.data() + at, now);
        at += now;
      }
      auto m = NewMessageBytes(frame);
      if (!m) throw std::runtime_error(m.error().text());
      return *m;
    }
    void write(const Message& m) { writeRaw(*m.Bytes()); }
    void reply(std::int64_t id, value::Value contents) { write(Message{id, std::move(contents), true}); }
    void writeRaw(const std::string& bytes) {
      if (SSL_write(ssl_, bytes.data(), int(bytes.size())) != int(bytes.size())) throw std::runtime_error("write");
    }
    X509* clientCertificate() const { return SSL_get0_peer_certificate(ssl_); }
    // True once the client has read everything written to it so far: on a Unix socket the bytes
    // stay charged to the sender until the receiver takes them. Gives up after about 10 s.
    bool consumed() {
      const int fd = SSL_get_fd(ssl_);
      for (int i = 0; i < 10000; ++i) {
        const auto queued = platform::UnsentBytes(fd);
        if (!queued) return false;
        if (*queued == 0) return true;
        poll(nullptr, 0, 1);
      }
      return false;
    }

   private:
    void readExactly(char* p, std::size_t n) {
      while (n > 0) {
        const int got = SSL_read(ssl_, p, int(std::min<std::size_t>(n, 1 << 20)));
        if (got <= 0) throw std::runtime_error("read");
        p += got;
        n -= std::size_t(got);
      }
    }
    SSL* ssl_;
  };

  using Script = std::function<void(Peer&)>;

  // askForCertificate: the handshake sends a certificate request (any certificate is accepted).
  // tcpHost: listen on that IPv4 address and tcpPort (0: any free port) instead of a Unix
  // socket; path() is then "host:port".
  explicit TestDaemon(Script script, bool askForCertificate = false, const char* tcpHost = nullptr,
                      unsigned short tcpPort = 0)
      : identity_("lvd-test") {
    // A client that is gone must fail the script's write, not end the test process.
    signal(SIGPIPE, SIG_IGN);
    char dir[] = "/tmp/lvtestXXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = dir;
    if (tcpHost != nullptr) {
      sockaddr_in bound;
      listener_ = BindTcpSocket(tcpHost, tcpPort, bound);
      path_ = std::string(tcpHost) + ":" + std::to_string(ntohs(bound.sin_port));
    } else {
      path_ = dir_ + "/lvd";
      listener_ = BindUnixSocket(path_);
    }
    if (listen(listener_, 1) != 0) throw std::runtime_error("listen");
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, identity_.certificate.get());
    SSL_CTX_use_PrivateKey(ctx_, identity_.key.get());
    if (askForCertificate) SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
    thread_ = std::thread([this, script = std::move(script)] { serve(script); });
  }

  ~TestDaemon() {
    thread_.join();
    SSL_CTX_free(ctx_);
    close(listener_);
    std::filesystem::remove_all(dir_);
  }

  const std::string& path() const { return path_; }
  const TestIdentity& identity() const { return identity_; }
  const std::string& directory() const { return dir_; }
  // Set by the script's thread; read after join (the destructor) or through the test's own sync.
  std::string failure;

 private:
  void serve(const Script& script) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) {
      failure = "no connection";
      return;
    }
    const int fd = accept(listener_, nullptr, nullptr);
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      Peer peer(ssl);
      try {
        script(peer);
      } catch (const std::exception& e) {
        failure = e.what();
      }
    } else {
      failure = "handshake";
    }
    ERR_clear_error();
    SSL_free(ssl);
    close(fd);
  }

  TestIdentity identity_;
  std::string dir_;
  std::string path_;
  int listener_ = -1;
  SSL_CTX* ctx_ = nullptr;
  std::thread thread_;
};

}  // namespace lv::testing
