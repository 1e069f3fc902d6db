#include "net/lv/client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "net/lv/daemon_for_test.h"

namespace lv {
namespace {

using testing::TestDaemon;
using testing::TestIdentity;
using value::Map;
using value::Value;

constexpr auto patience = std::chrono::seconds(10);
Client::Clock::time_point later() { return Client::Clock::now() + patience; }

// As received: non-negative integers arrive unsigned.
Value status(std::int64_t code) {
  return Value(Map{{"status", code < 0 ? Value(code) : Value(std::uint64_t(code))}});
}

std::unique_ptr<Client> dial(const TestDaemon& daemon, const CertificateProvider& provider = {}) {
  auto client = Dial(daemon.path(), provider);
  if (!client) ADD_FAILURE() << client.error().text();
  return client ? std::move(*client) : nullptr;
}

TEST(Client, NumbersMessagesAndRoutesReplies) {
  std::vector<Message> seen;
  TestDaemon daemon([&](TestDaemon::Peer& peer) {
    seen.push_back(peer.read());
    seen.push_back(peer.read());
    seen.push_back(peer.read());
    peer.reply(99, status(1));  // never registered: discarded
    peer.reply(2, status(2));
    peer.reply(2, status(3));   // already answered: discarded
    peer.reply(1, status(4));
    peer.reply(3, status(5));   // sent without a reply channel: discarded
    Message fourth = peer.read();
    peer.reply(fourth.ID, status(7));
    peer.closed();
  });
  auto client = dial(daemon);
  ASSERT_TRUE(client);
  auto first = client->NewReplyChannel();
  auto second = client->NewReplyChannel();
  ASSERT_TRUE(client->Send("build.version", Map{}, first));
  auto sent = client->SendMessage(NewMessage(Value(Map{{"request", Value("build.revision")}})), second);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->ID, 2);
  ASSERT_TRUE(client->Send("scheduler.list", std::nullopt, nullptr));

  Event a = client->Wait(first, later());
  Event b = client->Wait(second, later());
  ASSERT_EQ(a.kind, Event::Kind::Reply);
  ASSERT_EQ(b.kind, Event::Kind::Reply);
  EXPECT_EQ(a.message.Contents, status(4));
  EXPECT_EQ(b.message.Contents, status(2));

  auto fourth = client->NewReplyChannel();
  ASSERT_TRUE(client->Send("scheduler.list", Map{{"n", Value(std::int64_t{1})}}, fourth));
  Event d = client->Wait(fourth, later());
  ASSERT_EQ(d.kind, Event::Kind::Reply);
  EXPECT_EQ(d.message.Contents, status(7));
  // Nothing else arrived on the answered channels.
  EXPECT_EQ(client->Wait(second, Client::Clock::now()).kind, Event::Kind::Timeout);
  client.reset();

  ASSERT_EQ(seen.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].ID, i + 1);
    EXPECT_FALSE(seen[i].Reply);
  }
  EXPECT_EQ(seen[0].Contents, Value(Map{{"request", Value("build.version")}, {"parameters", Value(Map{})}}));
  EXPECT_EQ(seen[2].Contents, Value(Map{{"request", Value("scheduler.list")}}));
}

TEST(Client, DaemonRequestsAndObservers) {
  std::atomic<bool> observed{false};
  TestDaemon daemon([&](TestDaemon::Peer& peer) {
    Message request = peer.read();
    // Nobody observes yet: the name is dropped and the reply behind it still arrives.
    peer.write(NewMessage(Value(Map{{"request", Value("observer.observe")},
                                    {"parameters", Value(Map{{"variable", Value("dropped")}})}})));
    peer.reply(request.ID, status(0));
    // Names reach an observer only while it waits: repeat until one got through.
    for (int i = 0; i < 2000 && !observed; ++i) {
      peer.write(NewMessage(Value(Map{{"request", Value("observer.observe")},
                                      {"parameters", Value(Map{{"variable", Value("scheduler.enabled")}})}})));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A daemon request comes before a reply that follows it.
    Message second = peer.read();
    peer.write(NewMessage(Value(Map{{"request", Value("authenticator.converse")}, {"parameters", Value(Map{})}})));
    peer.reply(second.ID, status(0));
    peer.closed();
  });
  auto client = dial(daemon);
  ASSERT_TRUE(client);
  auto reply = client->NewReplyChannel();
  ASSERT_TRUE(client->Send("build.version", Map{}, reply));
  ASSERT_EQ(client->Wait(reply, later()).kind, Event::Kind::Reply);

  std::optional<std::string> name = client->Observe(later());
  observed = true;
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "scheduler.enabled");

  ASSERT_TRUE(client->Send("build.revision", std::nullopt, reply));
  Event request = client->Wait(reply, later(), true);
  ASSERT_EQ(request.kind, Event::Kind::Request);
  EXPECT_EQ(*request.message.Contents.get<Map>()->at("request").get<std::string>(), "authenticator.converse");
  EXPECT_EQ(client->Wait(reply, later(), true).kind, Event::Kind::Reply);
}

// Every way the daemon can break the stream ends the reader; waiters and later senders learn it
// at once.
TEST(Client, DaemonFaultsFailTheClient) {
  auto header = [](std::uint32_t headerSize, std::uint64_t messageSize) {
    std::string h("\x00\x00\x07\xd5\x01", 5);
    for (int s = 24; s >= 0; s -= 8) h.push_back(char(headerSize >> s));
    for (int s = 56; s >= 0; s -= 8) h.push_back(char(messageSize >> s));
    return h;
  };
  const struct {
    std::string name;
    std::string bytes;
    const value::Error* want;
  } cases[] = {
      {"close", "", &ErrEndOfStream()},
      {"length 16", header(16, 0), &ErrFrameLength()},
      {"huge length", header(17, 0x7fffffffffffull), &ErrFrameTooLarge()},
      {"truncated", header(17, 1000) + "bplist00", &ErrEndOfStream()},
      {"garbage body", header(17, 8) + "bplist00", nullptr},
      {"not a dictionary", *Message{0, Value("x"), false}.Bytes(), &ErrMalformedAuthReply()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDaemon daemon([&](TestDaemon::Peer& peer) {
      peer.read();
      if (!c.bytes.empty()) peer.writeRaw(c.bytes);
      if (c.want == &ErrMalformedAuthReply()) peer.closed();
    });
    auto client = dial(daemon);
    ASSERT_TRUE(client);
    auto reply = client->NewReplyChannel();
    ASSERT_TRUE(client->Send("build.version", Map{}, reply));
    // Taking daemon requests, as a sign-in does: only then is a malformed one a fault.
    Event event = client->Wait(reply, later(), true);
    ASSERT_EQ(event.kind, Event::Kind::Failure);
    if (c.want != nullptr) {
      EXPECT_TRUE(event.failure->is(*c.want)) << event.failure->text();
    }
    auto again = client->Send("build.version", Map{}, reply);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(client->Wait(reply, later()).kind, Event::Kind::Failure);
  }
}

// A daemon that ends the stream during the handshake fails it with the same fixed error as one
// that ends it later, so callers can compare by identity.
TEST(Client, HandshakeEndOfStreamIsTheFixedError) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // The hello still fits in the peer's queue; the first read then finds the end.
  ASSERT_EQ(shutdown(ends[1], SHUT_WR), 0);
  TlsStream tls;
  auto shaken = tls.Handshake(ends[0], {}, std::chrono::steady_clock::now() + patience);
  close(ends[1]);
  close(ends[0]);
  ASSERT_FALSE(shaken.has_value());
  EXPECT_TRUE(shaken.error().is(ErrEndOfStream())) << shaken.error().text();
}

// Outside a sign-in nobody takes the daemon's requests: each is logged and dropped, and the
// reply behind them still arrives.
TEST(Client, DaemonMessagesOutsideASignInAreDropped) {
  TestDaemon daemon([&](TestDaemon::Peer& peer) {
    Message request = peer.read();
    peer.write(NewMessage(Value(Map{{"request", Value("authenticator.converse")}, {"parameters", Value(Map{})}})));
    peer.write(NewMessage(Value(Map{{"parameters", Value(Map{})}})));
    peer.reply(request.ID, status(0));
    peer.closed();
  });
  std::vector<std::string> lines;
  auto client = Dial(daemon.path(), {}, {}, dialTimeLimit, [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(client) << client.error().text();
  auto reply = (*client)->NewReplyChannel();
  ASSERT_TRUE((*client)->Send("build.version", Map{}, reply));
  Event event = (*client)->Wait(reply, later());
  ASSERT_EQ(event.kind, Event::Kind::Reply);
  EXPECT_EQ(event.message.Contents, status(0));
  EXPECT_EQ(lines, (std::vector<std::string>{"dropped daemon request: \"authenticator.converse\"",
                                             "dropped daemon message without a request name"}));
}

// A daemon request of the wrong shape is the daemon's fault, in a sign-in or not: the client
// fails with "malformed auth reply" and the waiter learns it.
TEST(Client, MalformedDaemonRequestsFailTheClient) {
  const struct {
    std::string name;
    Value contents;
  } cases[] = {
      {"not a dictionary", Value("x")},
      {"request name not text", Value(Map{{"request", Value(std::int64_t{7})}})},
      {"observe without parameters", Value(Map{{"request", Value("observer.observe")}})},
      {"observe parameters not a dictionary",
       Value(Map{{"request", Value("observer.observe")}, {"parameters", Value("v")}})},
      {"observe variable not text",
       Value(Map{{"request", Value("observer.observe")}, {"parameters", Value(Map{{"variable", Value(true)}})}})},
  };
  for (bool takeRequests : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (takeRequests ? ", taking requests" : ""));
      TestDaemon daemon([&](TestDaemon::Peer& peer) {
        Message request = peer.read();
        peer.write(NewMessage(c.contents));
        peer.reply(request.ID, status(0));
        peer.closed();
      });
      auto client = dial(daemon);
      ASSERT_TRUE(client);
      auto reply = client->NewReplyChannel();
      ASSERT_TRUE(client->Send("build.version", Map{}, reply));
      Event event = client->Wait(reply, later(), takeRequests);
      ASSERT_EQ(event.kind, Event::Kind::Failure);
      EXPECT_TRUE(event.failure->is(ErrMalformedAuthReply())) << event.failure->text();
    }
  }
}

// Frames far larger than the socket buffers: the write waits for room while the daemon is not
// yet reading, and the reply arrives in many pieces.
TEST(Client, LargeFramesBothWays) {
  const std::string payload(std::size_t{6} << 20, 'x');
  std::promise<void> writerWaited;
  TestDaemon daemon([&](TestDaemon::Peer& peer) {
    writerWaited.get_future().wait_for(patience);
    Message m = peer.read();
    const Map* parameters = m.Contents.get<Map>()->at("parameters").get<Map>();
    peer.reply(m.ID, Value(Map{{"status", Value(std::uint64_t{0})}, {"response", parameters->at("blob")}}));
    peer.closed();
  });
  auto client = dial(daemon);
  ASSERT_TRUE(client);
  auto reply = client->NewReplyChannel();
  ASSERT_TRUE(client->Send("eventstore.store", Map{{"blob", Value(value::Bytes{payload})}}, reply));
  // The daemon has not read a byte: the frame cannot have left whole, the writer must be waiting.
  auto left = client->Flush(std::chrono::seconds(0));
  writerWaited.set_value();
  ASSERT_FALSE(left.has_value());
  EXPECT_TRUE(left.error().is(value::ErrDeadlineExceeded())) << left.error().text();
  ASSERT_TRUE(client->Flush());
  Event event = client->Wait(reply, later());
  ASSERT_EQ(event.kind, Event::Kind::Reply);
  const value::Bytes* echoed = event.message.Contents.get<Map>()->at("response").get<value::Bytes>();
  ASSERT_NE(echoed, nullptr);
  EXPECT_TRUE(echoed->data == payload);
}

// Whoever waits drives the connection; a waiter on another thread takes over when the first
// leaves, and a send from a thread that does not drive still goes out.
TEST(Client, WaitersOnSeveralThreadsShareTheConnection) {
  std::promise<void> lateStarted;
  std::promise<bool> lateDrives;
  TestDaemon daemon([&](TestDaemon::Peer& peer) {
    Message first = peer.read();
    Message second = peer.read();
    peer.reply(second.ID, status(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.reply(first.ID, status(1));
    // Once only the late thread waits, whoever reads this (a name nobody observes, dropped) is
    // that thread driving the connection, and it goes on driving until its reply comes.
    lateStarted.get_future().wait_for(patience);
    peer.write(NewMessage(Value(Map{{"request", Value("observer.observe")},
                                    {"parameters", Value(Map{{"variable", Value("unobserved")}})}})));
    lateDrives.set_value(peer.consumed());
    Message third = peer.read();
    peer.reply(third.ID, status(3));
    peer.closed();
  });
  auto client = dial(daemon);
  ASSERT_TRUE(client);
  auto first = client->NewReplyChannel();
  auto second = client->NewReplyChannel();
  ASSERT_TRUE(client->Send("scheduler.list", std::nullopt, first));
  ASSERT_TRUE(client->Send("scheduler.list", std::nullopt, second));

  std::promise<Event> firstReply;
  std::thread waiter([&] { firstReply.set_value(client->Wait(first, later())); });
  Event b = client->Wait(second, later());
  EXPECT_EQ(b.message.Contents, status(2));
  Event a = firstReply.get_future().get();
  EXPECT_EQ(a.message.Contents, status(1));
  waiter.join();

  // Sent while another thread drives: the driver writes it.
  auto third = client->NewReplyChannel();
  std::promise<Event> thirdReply;
  std::thread late([&] { thirdReply.set_value(client->Wait(third, later())); });
  lateStarted.set_value();
  // EXPECT, not ASSERT: the thread must still be joined. A failed send ends its wait too.
  EXPECT_TRUE(lateDrives.get_future().get());
  EXPECT_TRUE(client->Send("build.version", std::nullopt, third));
  EXPECT_EQ(thirdReply.get_future().get().message.Contents, status(3));
  late.join();
}

// A flush waits for as long as bytes move, and fails only when none could be written for the
// stall limit.
TEST(Client, FlushIsBoundedByProgressNotByTotalTime) {
  const std::string payload(std::size_t{2} << 20, 'x');
  const auto stall = std::chrono::milliseconds(300);
  const struct {
    const char* what;
    bool reads;
  } cases[] = {{"a slow reader takes longer than the stall limit", true}, {"a daemon that never reads", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::promise<void> flushed;
    TestDaemon daemon([&](TestDaemon::Peer& peer) {
      if (c.reads) {
        // About 1.3 s in all, never more than 20 ms without a byte.
        peer.readSlowly(32 * 1024, std::chrono::milliseconds(20));
        Message m = peer.read();
        peer.reply(m.ID, status(0));
      }
      flushed.get_future().wait_for(patience);
    });
    auto client = dial(daemon);
    ASSERT_TRUE(client);
    auto reply = client->NewReplyChannel();
    // A large frame the daemon reads slowly, then a small one.
    ASSERT_TRUE(client->Send("eventstore.store", Map{{"blob", Value(value::Bytes{payload})}}, nullptr));
    const auto first = Client::Clock::now();
    auto big = client->Flush(stall);
    const auto took = Client::Clock::now() - first;
    if (c.reads) {
      EXPECT_TRUE(big.has_value()) << big.error().text();
      // Not a speed check: the point is that the whole write outlasted the stall limit.
      EXPECT_GT(took, stall);
      ASSERT_TRUE(client->Send("build.version", std::nullopt, reply));
      EXPECT_TRUE(client->Flush(stall));
      EXPECT_EQ(client->Wait(reply, later()).kind, Event::Kind::Reply);
    } else {
      ASSERT_FALSE(big.has_value());
      EXPECT_TRUE(big.error().is(value::ErrDeadlineExceeded())) << big.error().text();
    }
    flushed.set_value();
  }
}

TEST(Client, UnencodableParametersFailTheWriter) {
  for (bool lend : {false, true}) {
    SCOPED_TRACE(lend);
    TestDaemon daemon([](TestDaemon::Peer& peer) { peer.closed(); });
    auto client = dial(daemon);
    ASSERT_TRUE(client);
    auto reply = client->NewReplyChannel();
    std::optional<Map> parameters = Map{{"x", Value(value::Array{Value(value::Null{})})}};
    const std::optional<Map> original = parameters;
    ASSERT_TRUE(lend ? client->SendLending("eventstore.store", parameters, reply)
                     : client->Send("eventstore.store", parameters, reply));
    EXPECT_EQ(parameters, original);
    Event event = client->Wait(reply, later());
    EXPECT_EQ(event.kind, Event::Kind::Failure);
  }
}

// Lent parameters go out as Send's would, in ID order with the messages around them, and come
// back unchanged.
TEST(Client, LentParametersComeBackUnchanged) {
  std::vector<Message> seen;
  TestDaemon daemon([&](TestDaemon::Peer& peer) {
    for (int i = 0; i < 3; ++i) {
      seen.push_back(peer.read());
      peer.reply(seen.back().ID, status(0));
    }
    peer.closed();
  });
  auto client = dial(daemon);
  ASSERT_TRUE(client);
  auto reply = client->NewReplyChannel();
  std::optional<Map> parameters = Map{{"blob", Value(value::Bytes{std::string(300000, 'b')})}, {"n", Value(std::int64_t{7})}};
  std::optional<Map> none;
  const std::optional<Map> original = parameters;
  ASSERT_TRUE(client->SendLending("eventstore.store", parameters, reply));
  EXPECT_EQ(parameters, original);
  ASSERT_TRUE(client->Send("build.version", std::nullopt, reply));
  ASSERT_TRUE(client->SendLending("build.revision", none, reply));
  EXPECT_FALSE(none.has_value());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(client->Wait(reply, later()).kind, Event::Kind::Reply);
  client.reset();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].ID, 1);
  // As received: the non-negative integer arrives unsigned.
  const Map received{{"blob", original->at("blob")}, {"n", Value(std::uint64_t{7})}};
  EXPECT_EQ(seen[0].Contents, Value(Map{{"request", Value("eventstore.store")}, {"parameters", Value(received)}}));
  EXPECT_EQ(seen[1].ID, 2);
  EXPECT_EQ(seen[2].ID, 3);
  EXPECT_EQ(seen[2].Contents, Value(Map{{"request", Value("build.revision")}}));
}

TEST(Client, CloseEndsTheReader) {
  TestDaemon daemon([](TestDaemon::Peer& peer) { peer.closed(); });
  auto client = dial(daemon);
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->Close());
  EXPECT_EQ(client->Wait(nullptr, later()).kind, Event::Kind::Failure);
}

TEST(Client, CertificateOnlyWhenAsked) {
  const TestIdentity mine("lvctl-test");
  for (bool ask : {false, true}) {
    SCOPED_TRACE(ask);
    std::atomic<int> calls{0};
    std::string subject;
    TestDaemon daemon(
        [&](TestDaemon::Peer& peer) {
          Message m = peer.read();
          if (X509* x = peer.clientCertificate()) {
            char text[256];
            X509_NAME_oneline(X509_get_subject_name(x), text, sizeof text);
            subject = text;
          }
          peer.reply(m.ID, status(0));
          peer.closed();
        },
        ask);
    auto client = dial(daemon, [&](const CertificateRequest&) -> value::Result<Identity> {
      ++calls;
      return Identity{{mine.certificate}, mine.key};
    });
    ASSERT_TRUE(client);
    auto reply = client->NewReplyChannel();
    ASSERT_TRUE(client->Send("build.version", Map{}, reply));
    EXPECT_EQ(client->Wait(reply, later()).kind, Event::Kind::Reply);
    client.reset();
    EXPECT_EQ(calls.load(), ask ? 1 : 0);
    EXPECT_EQ(subject, ask ? "/CN=lvctl-test" : "");
  }
}

TEST(Client, ProviderErrorFailsTheDial) {
  TestDaemon daemon([](TestDaemon::Peer&) {}, true);
  auto client = Dial(daemon.path(), [](const CertificateRequest&) -> value::Result<Identity> {
    return value::fail("no identity today");
  });
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().text(), "no identity today");
}

TEST(Client, LoadIdentity) {
  const TestIdentity mine("lvctl-test");
  const TestIdentity other("other");
  char dir[] = "/tmp/lvidXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  mine.writePem(d + "/cert.pem", d + "/key.pem");
  other.writePem(d + "/other.pem", d + "/otherkey.pem");

  auto ok = LoadIdentity(d + "/cert.pem", d + "/key.pem");
  ASSERT_TRUE(ok.has_value()) << ok.error().text();
  EXPECT_EQ(ok->chain.size(), 1u);

  const struct {
    std::string certificate, key, want;
  } failures[] = {
      {d + "/missing.pem", d + "/key.pem", "open " + d + "/missing.pem: No such file or directory"},
      {d + "/key.pem", d + "/key.pem", "tls: failed to find any PEM data in certificate input"},
      {d + "/cert.pem", d + "/cert.pem", "tls: failed to find any PEM data in key input"},
      {d + "/cert.pem", d + "/otherkey.pem", "tls: private key does not match public key"},
  };
  for (const auto& f : failures) {
    auto r = LoadIdentity(f.certificate, f.key);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), f.want);
  }
  std::filesystem::remove_all(d);
}

TEST(Client, DialErrors) {
  const struct {
    std::string address, want;
  } cases[] = {
      {"", "dial unix /var/tmp/tarnwick.lumivane/lvd: connect: "},
      {"/nonexistent/lvd.sock", "dial unix /nonexistent/lvd.sock: connect: "},
      {"localhost", "dial tcp localhost: address localhost: missing port in address"},
      {"[::1]", "dial tcp [::1]: address [::1]: missing port in address"},
      {"::1:4242", "dial tcp ::1:4242: address ::1:4242: too many colons in address"},
  };
  for (const auto& c : cases) {
    auto client = Dial(c.address, {});
    ASSERT_FALSE(client.has_value()) << c.address;
    EXPECT_TRUE(client.error().text().starts_with(c.want)) << client.error().text();
  }
}

}  // namespace
}  // namespace lv
