/*
 * Runs the credentials conversation through Client::Auth against a TestDaemon, whose scripted peer
 * reads and answers frames on its own thread, while Pipe stands in for the terminal. The tests
 * capture what the daemon receives and what the conversation prints, then reset the daemon to join
 * its thread before checking them. They cover stored credentials answering prompts in the daemon's
 * order, certificate preferred over PAM, each bad reply shape ending in the malformed-reply error,
 * interactive prompts read from a pipe, and a connection that ends mid-conversation.
 */
#include "net/lv/auth_pam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "net/lv/client.h"
#include "net/lv/daemon_for_test.h"

namespace lv {
namespace {

using testing::TestDaemon;
using value::Array;
using value::Map;
using value::Value;

// Nonnegative codes are sent unsigned and negative ones signed, so both integer kinds the
// conversation accepts are exercised.
Value reply(std::int64_t code, std::optional<Value> response = std::nullopt) {
  Map m{{"status", code < 0 ? Value(code) : Value(std::uint64_t(code))}};
  if (response) m.emplace("response", *response);
  return Value(std::move(m));
}

// Type 1 is a prompt, 2 a text to show and 3 an error; echo is left out unless given.
Value item(std::uint64_t type, std::string message, std::optional<bool> echo = std::nullopt) {
  Map m{{"type", Value(type)}, {"message", Value(std::move(message))}};
  if (echo) m.emplace("echo", Value(*echo));
  return Value(std::move(m));
}

Message converse(Array items) {
  return NewMessage(Value(Map{{"request", Value("authenticator.converse")},
                              {"parameters", Value(Map{{"items", Value(std::move(items))}})}}));
}

// at() throws when the message lacks parameters or the key, which fails the test.
const Value* parameter(const Message& m, std::string_view key) {
  const auto& parameters = m.Contents.get<Map>()->at("parameters");
  return &parameters.get<Map>()->at(std::string(key));
}

std::string requestName(const Message& m) { return *m.Contents.get<Map>()->at("request").get<std::string>(); }

// A pipe standing in for the terminal; what the conversation writes is read back after it.
struct Pipe {
  // fds[0] reads and fds[1] writes; fds[1] becomes -1 once closed, so the destructor closes it
  // only once.
  int fds[2];
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  // Closing the write end first lets read reach end of file after the buffered bytes, so drain
  // returns everything written; it must run after the conversation is done writing.
  std::string drain() {
    ::close(fds[1]);
    fds[1] = -1;
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
    return out;
  }
};

// A failed dial is recorded as a test failure and gives nullptr, on which the callers' ASSERT_TRUE
// stops.
std::unique_ptr<Client> dial(const TestDaemon& daemon) {
  auto client = Dial(daemon.path(), {});
  if (!client) ADD_FAILURE() << client.error().text();
  return client ? std::move(*client) : nullptr;
}

TEST(SignIn, PamWithStoredCredentialsKeepsTheDaemonsOrder) {
  std::vector<Message> seen;
  std::optional<TestDaemon> daemon(std::in_place, [&](TestDaemon::Peer& peer) {
    seen.push_back(peer.read());  // methods
    // The methods list also holds an integer, which the conversation skips.
    peer.reply(seen.back().ID, reply(0, Value(Array{Value("PAM"), Value(std::int64_t{7})})));
    seen.push_back(peer.read());  // authenticate
    // The converse request right behind the reply must not be taken in its place.
    peer.reply(seen.back().ID, reply(0));
    // Expected answers: Login gets the username and Password the password; One-time code matches
    // neither and gets no entry; Welcome is printed with a newline; the empty text prints nothing;
    // and type 9 is ignored.
    peer.write(converse({item(1, "Login:"), item(2, "Welcome"), item(1, "Password:"), item(1, "One-time code:"),
                         item(2, ""), item(9, "ignored")}));
    seen.push_back(peer.read());  // answer
    peer.reply(seen.back().ID, reply(0));
    // An empty converse request completes the sign-in.
    peer.write(converse({}));
    peer.closed();
  });
  auto client = dial(*daemon);
  ASSERT_TRUE(client);
  Pipe out;
  auto auth = PAMCredentialsAuth("ann", "s3cret");
  auth.output = out.fds[1];
  ASSERT_TRUE(client->Auth(auth));
  EXPECT_TRUE(client->Authenticated());
  // Only the one nonempty text reaches the output.
  EXPECT_EQ(out.drain(), "Welcome\n");
  client->Close();
  daemon.reset();  // joins the daemon's thread: `seen` is complete
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(requestName(seen[0]), "authenticator.methods");
  EXPECT_FALSE(seen[0].Contents.get<Map>()->contains("parameters"));
  EXPECT_EQ(*parameter(seen[1], "token"), Value("PAM"));
  EXPECT_EQ(*parameter(seen[2], "items"),
            Value(Array{Value(Map{{"message", Value("ann")}}), Value(Map{{"message", Value("s3cret")}})}));
  // The three messages were numbered 1, 2 and 3 in the order sent.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].ID, std::int64_t(i + 1));
}

TEST(SignIn, CertificateWinsOverPam) {
  Message authenticate;
  std::optional<TestDaemon> daemon(std::in_place, [&](TestDaemon::Peer& peer) {
    Message methods = peer.read();
    // PAM is listed first, yet the certificate token is sent.
    peer.reply(methods.ID, reply(0, Value(Array{Value("PAM"), Value("certificate")})));
    authenticate = peer.read();
    peer.write(Message{authenticate.ID, Value(Map{}), true});  // no status: success
    peer.closed();
  });
  auto client = dial(*daemon);
  ASSERT_TRUE(client);
  // The credentials go unused, since the certificate path raises no prompt.
  auto auth = PAMCredentialsAuth("", "");
  ASSERT_TRUE(client->Auth(auth));
  EXPECT_TRUE(client->Authenticated());
  client->Close();
  daemon.reset();
  EXPECT_EQ(*parameter(authenticate, "token"), Value("certificate"));
}

// Conversations that fail: each ends with the one conversation error and no sign-in.
TEST(SignIn, FailuresAreMalformedAuthReplies) {
  // Status -500 arrives signed, 1 arrives unsigned and 0.0 as a real, which is no integer; the
  // error item prints the earlier text and its own before failing; a string item is no map.
  const struct {
    const char* name;
    Value methodsReply;
    std::optional<Message> afterAuthenticate;
    std::string printed;
  } cases[] = {
      {"no method offered", reply(0, Value(Array{})), std::nullopt, ""},
      {"no response list", reply(0, Value("PAM")), std::nullopt, ""},
      {"signed status", reply(-500, Value(Array{Value("PAM")})), std::nullopt, ""},
      {"status one", reply(1, Value(Array{Value("PAM")})), std::nullopt, ""},
      {"real status", Value(Map{{"status", Value(0.0)}, {"response", Value(Array{Value("PAM")})}}), std::nullopt, ""},
      {"error item", reply(0, Value(Array{Value("PAM")})), converse({item(2, "hello"), item(3, "denied")}),
       "hello\ndenied\n"},
      {"other request", reply(0, Value(Array{Value("PAM")})),
       NewMessage(Value(Map{{"request", Value("authenticator.other")}})), ""},
      {"item of wrong kind", reply(0, Value(Array{Value("PAM")})), converse({Value("x")}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDaemon daemon([&](TestDaemon::Peer& peer) {
      Message methods = peer.read();
      peer.reply(methods.ID, c.methodsReply);
      // Only cases that get past the methods stage need the authenticate exchange and a follow-up
      // message.
      if (c.afterAuthenticate) {
        Message authenticate = peer.read();
        peer.reply(authenticate.ID, reply(0));
        peer.write(*c.afterAuthenticate);
      }
      peer.closed();
    });
    auto client = dial(daemon);
    ASSERT_TRUE(client);
    Pipe out;
    auto auth = PAMCredentialsAuth("ann", "pw");
    auth.output = out.fds[1];
    auto result = client->Auth(auth);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is(ErrMalformedAuthReply()));
    EXPECT_FALSE(client->Authenticated());
    // Texts written before the failure stay on the output.
    EXPECT_EQ(out.drain(), c.printed);
    client->Close();
  }
}

TEST(SignIn, InteractiveVisiblePromptsReadLines) {
  Message answer;
  std::optional<TestDaemon> daemon(std::in_place, [&](TestDaemon::Peer& peer) {
    Message methods = peer.read();
    peer.reply(methods.ID, reply(0, Value(Array{Value("PAM")})));
    Message authenticate = peer.read();
    peer.reply(authenticate.ID, reply(0));
    // The first item has no echo flag and the second echoes, so both read visible lines.
    peer.write(converse({item(1, "Login: "), item(1, "Code: ", true)}));
    answer = peer.read();
    peer.write(converse({}));
    peer.closed();
  });
  auto client = dial(*daemon);
  ASSERT_TRUE(client);
  Pipe in, out;
  // The answers come back as ann and 42: the carriage return before the newline is not part of the
  // first, and the last line needs no newline.
  ASSERT_EQ(::write(in.fds[1], "ann\r\n42", 7), 7);
  ::close(in.fds[1]);
  // The write end was closed above so that reads reach end of file, and the destructor must not
  // close it again.
  in.fds[1] = -1;
  auto auth = PAMCredentialsInteractiveAuth();
  auth.input = in.fds[0];
  auth.output = out.fds[1];
  ASSERT_TRUE(client->Auth(auth));
  // Prompts are written without a newline.
  EXPECT_EQ(out.drain(), "Login: Code: ");
  client->Close();
  daemon.reset();
  EXPECT_EQ(*parameter(answer, "items"),
            Value(Array{Value(Map{{"message", Value("ann")}}), Value(Map{{"message", Value("42")}})}));
}

TEST(SignIn, ConnectionEndingDuringTheConversationIsTheFailure) {
  // The daemon reads the methods request and returns without replying.
  TestDaemon daemon([&](TestDaemon::Peer& peer) { peer.read(); });
  auto client = dial(daemon);
  ASSERT_TRUE(client);
  auto auth = PAMCredentialsAuth("ann", "pw");
  auto result = client->Auth(auth);
  ASSERT_FALSE(result);
  // The connection's own failure is reported, not the conversation's malformed-reply error.
  EXPECT_FALSE(result.error().is(ErrMalformedAuthReply()));
  EXPECT_FALSE(client->Authenticated());
}

}  // namespace
}  // namespace lv
