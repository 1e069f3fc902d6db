// Dial's time limit and the daemon key check, with short limits and in-process peers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
  // `tcpHost` and `tcpPort` (0: any free port) when `unixSocket` is false.
  SilentListener(bool unixSocket, int backlog, const char* tcpHost = "127.0.0.1", unsigned short tcpPort = 0) {
    if (unixSocket) {
      char dir[] = "/tmp/lvdialXXXXXX";
      if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
      dir_ = dir;
      address_ = dir_ + "/lvd";
      fd_ = testing::BindUnixSocket(address_);
    } else {
      fd_ = testing::BindTcpSocket(tcpHost, tcpPort, tcp_);
      port_ = ntohs(tcp_.sin_port);
      address_ = std::string(tcpHost) + ":" + std::to_string(port_);
    }
    if (listen(fd_, backlog) != 0) throw std::runtime_error("listen");
  }
  ~SilentListener() {
    for (int fd : pending_) close(fd);
    close(fd_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Fills the backlog with a connection of our own: further connects then wait (a Unix socket)
  // or have their SYNs dropped (TCP).
  void occupy() {
    if (port_ != 0) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&tcp_), sizeof tcp_) != 0) throw std::runtime_error("connect");
      pending_.push_back(fd);
      return;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = testing::UnixSocketAddress(address_);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
    pending_.push_back(fd);
  }

  const std::string& address() const { return address_; }
  unsigned short port() const { return port_; }

 private:
  sockaddr_in tcp_{};
  unsigned short port_ = 0;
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

// Runs `body` in a child process that sees `hosts` as /etc/hosts, in a private mount namespace;
// the child's failure text, "" for success, or none when no such namespace can be made here.
std::optional<std::string> withHosts(const std::string& hosts, const std::function<std::string()>& body) {
  char dir[] = "/tmp/lvhostsXXXXXX";
  if (mkdtemp(dir) == nullptr) return "mkdtemp";
  const std::string file = std::string(dir) + "/hosts";
  std::ofstream(file) << hosts;
  int report[2];
  if (pipe(report) != 0) return "pipe";
  // The child must not print again what the test runner has buffered.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
      _exit(77);
    std::string failure;
    try {
      failure = body();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty() && write(report[1], failure.data(), failure.size()) < 0) _exit(2);
    _exit(failure.empty() ? 0 : 1);
  }
  close(report[1]);
  std::string failure;
  char buffer[512];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, std::size_t(got));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::filesystem::remove_all(dir);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return failure.empty() ? "child failed" : failure;
  return "";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// One name, two addresses on one port: the first silent (its backlog full, so SYNs are
// dropped) or refusing, the second a daemon or silent too. The dial must not spend its whole
// limit on the first address.
TEST(Dial, SeveralAddressesRaceForTheConnection) {
  const struct {
    const char* what;
    bool firstListens;  // false: nothing listens there, the connect is refused at once
    bool secondAnswers;
    std::chrono::milliseconds limit;
    const char* wantLog;  // %1 and %2: the two addresses
  } cases[] = {
      {"silent first, daemon second", true, true, 20000ms, "trying address: %1\ntrying address: %2\n"},
      {"refused first, daemon second", false, true, 20000ms,
       "trying address: %1\naddress failed: %1: Connection refused\ntrying address: %2\n"},
      {"both silent: the limit covers the whole", true, false, 800ms, "trying address: %1\ntrying address: %2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto outcome = withHosts("127.0.0.1 lvdial.test\n127.0.0.2 lvdial.test\n", [&]() -> std::string {
      // The port is the first listener's, or one that a listener had a moment ago.
      unsigned short port;
      std::optional<SilentListener> first;
      {
        SilentListener probe(false, 0, "127.0.0.1");
        port = probe.port();
      }
      if (c.firstListens) {
        first.emplace(false, 0, "127.0.0.1", port);
        first->occupy();
      }
      std::optional<SilentListener> silentSecond;
      std::optional<TestDaemon> daemon;
      if (c.secondAnswers) {
        daemon.emplace([](TestDaemon::Peer& peer) { peer.closed(); }, false, "127.0.0.2", port);
      } else {
        silentSecond.emplace(false, 0, "127.0.0.2", port);
        silentSecond->occupy();
      }
      std::vector<std::string> lines;
      auto client = Dial("lvdial.test:" + std::to_string(port), {}, {}, c.limit,
                         [&](std::string_view line) { lines.emplace_back(line); });
      std::string want = c.wantLog;
      for (auto [mark, address] : {std::pair{"%1", "127.0.0.1:"}, std::pair{"%2", "127.0.0.2:"}}) {
        for (std::size_t at; (at = want.find(mark)) != std::string::npos;)
          want.replace(at, 2, address + std::to_string(port));
      }
      std::string failure;
      if (joined(lines) != want) failure += "log:\n" + joined(lines) + "wanted:\n" + want;
      if (c.secondAnswers && !client) failure += "dial failed: " + client.error().text();
      if (!c.secondAnswers && (client || !client.error().is(value::ErrDeadlineExceeded())))
        failure += "dial did not run into its limit";
      return failure;
    });
    if (!outcome) GTEST_SKIP() << "no private mount namespace here (unshare or bind mount refused)";
    EXPECT_EQ(*outcome, "");
  }
}

}  // namespace
}  // namespace lv
