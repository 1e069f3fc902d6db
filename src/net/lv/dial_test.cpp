// Dial's time limit and the daemon key check, with short limits and in-process peers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "net/lv/client.h"
#include "net/lv/daemon_for_test.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using testing::TestDaemon;

// A listening socket that never accepts: the kernel completes connections into its backlog,
// and nobody ever speaks on them. Closed at the end of the test.
class SilentListener {
 public:
  // A Unix socket with room for `backlog` pending connections beyond the first, or TCP on
  // 127.0.0.1 when `unixSocket` is false.
  SilentListener(bool unixSocket, int backlog) {
    if (unixSocket) {
      char dir[] = "/tmp/lvdialXXXXXX";
      if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
      dir_ = dir;
      address_ = dir_ + "/lvd";
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      address_.copy(a.sun_path, sizeof a.sun_path - 1);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
    } else {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof a;
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
          getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        throw std::runtime_error("bind");
      address_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    }
    if (listen(fd_, backlog) != 0) throw std::runtime_error("listen");
  }
  ~SilentListener() {
    for (int fd : pending_) close(fd);
    close(fd_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Fills the backlog of a Unix socket with a connection of our own.
  void occupy() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    address_.copy(a.sun_path, sizeof a.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
    pending_.push_back(fd);
  }

  const std::string& address() const { return address_; }

 private:
  int fd_ = -1;
  std::string dir_;
  std::string address_;
  std::vector<int> pending_;
};

TEST(Dial, SilentPeersEndAtTheTimeLimit) {
  const struct {
    const char* what;
    bool unixSocket;
    int backlog;
    bool occupied;
  } cases[] = {
      {"unix socket: accepted, never answers the handshake", true, 4, false},
      {"tcp: accepted, never answers the handshake", false, 4, false},
      // Backlog 0 holds one pending connection: ours makes it full, so connecting itself waits.
      {"unix socket: backlog full, the connect waits", true, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SilentListener listener(c.unixSocket, c.backlog);
    if (c.occupied) listener.occupy();
    auto client = Dial(listener.address(), {}, {}, 200ms);
    ASSERT_FALSE(client.has_value());
    EXPECT_TRUE(client.error().is(value::ErrDeadlineExceeded())) << client.error().text();
  }
}

std::string spkiSha256(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(der, std::size_t(length), digest, &size, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  return std::string(reinterpret_cast<char*>(digest), size);
}

TEST(Dial, DaemonKeyCheckSeesTheKeyBeforeAnythingIsSent) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    bool sawBytes = true;
    std::string seen;
    {
      TestDaemon daemon([&](TestDaemon::Peer& peer) { sawBytes = !peer.closed(); });
      auto client = Dial(daemon.path(), {}, [&](std::string_view key) -> value::Result<void> {
        seen = key;
        if (accept) return {};
        return value::fail("refused");
      });
      EXPECT_EQ(seen, spkiSha256(daemon.identity().certificate.get()));
      if (accept) {
        ASSERT_TRUE(client.has_value()) << client.error().text();
        ASSERT_TRUE((*client)->Close());
      } else {
        ASSERT_FALSE(client.has_value());
        EXPECT_EQ(client.error().text(), "refused");
      }
    }  // joins the daemon
    EXPECT_FALSE(sawBytes);
  }
}

}  // namespace
}  // namespace lv
