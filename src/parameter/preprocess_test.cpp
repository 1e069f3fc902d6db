/*
 * Tests Preprocess and getLink against temporary files and a local HTTP server. File cases write
 * into a TempDir that is removed when the test ends. HTTP cases share one Python server started
 * once per suite, whose port is read from its first line of output. The fixture sets a user agent
 * before each test and clears it afterwards. Two standalone tests bind loopback sockets themselves
 * to get a refused connection and a server that never answers.
 */
#include "parameter/preprocess.h"

#include <gtest/gtest.h>

#include "value/integer_literal.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "json/json.h"
#include "parameter/coerce.h"
#include "parameter/http_fetch.h"

// The environment is passed to posix_spawn, so the server inherits it after the proxy variables
// are removed.
extern char** environ;

namespace parameter {
namespace {

using value::Map;
using value::Value;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lvparamXXXXXX").string();
    // mkdtemp replaces the XXXXXX in place inside pattern's buffer and creates the directory,
    // whose name path_ then copies.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string write(const std::string& name, const std::string& content) const {
    std::string file = path_ + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, before any test
    // reads the file. Binary mode keeps "42\n" at exactly three bytes.
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(Preprocess, TextsThatAreNoSource) {
  // Each text breaks the (word:location) shape: a missing parenthesis, no colon inside, or
  // characters outside the parentheses.
  const char* cases[] = {"plain", "", "(", ")", "()", "(abc)", "(raw", "raw:x)", "x(raw:y)", "(raw:y) "};
  for (const char* text : cases) EXPECT_EQ(Preprocess(text), Value(text)) << text;
}

TEST(Preprocess, RawSourceIsTheLocation) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {{"(raw:a:b)", "a:b"}, {"(raw:(x:y))", "(x:y)"}, {"(raw:10:30)", "10:30"}, {"(raw:)", ""}};
  for (const auto& c : cases) EXPECT_EQ(Preprocess(c.text), Value(c.want)) << c.text;
}

TEST(Preprocess, FileSources) {
  TempDir dir;
  // The leading space and trailing newline test that the JSON reader accepts surrounding
  // whitespace.
  std::string json = dir.write("a.json", " {\"n\": 5, \"l\": [true, null]}\n");
  std::string text = dir.write("n", "42\n");
  // The space in this file name is written as %20 in the URL and decoded back before the file is
  // opened.
  std::string spaced = dir.write("with space.json", "5");
  std::string plist = dir.write("p.plist",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                "<dict><key>n</key><integer>5</integer></dict></plist>");
  // JSON numbers come back as doubles, so 5 is compared as 5.0. An uppercase scheme, an ignored
  // host, a query and fragment, and "file:" without slashes all still reach the same file.
  struct {
    std::string text;
    Value want;
  } cases[] = {
      {"(json:file://" + json + ")", Value(Map{{"l", value::Array{true, value::Null{}}}, {"n", 5.0}})},
      {"(text:file://" + text + ")", Value("42\n")},
      {"(text:FILE://ignored-host" + text + ")", Value("42\n")},
      {"(text:file://" + text + "?query#fragment)", Value("42\n")},
      {"(json:file://" + dir.path() + "/with%20space.json)", Value(5.0)},
      {"(text:file:" + text + ")", Value("42\n")},
      // Source words are case-sensitive: the file is read, then the typed text is kept.
      {"(JSON:file://" + json + ")", Value("(JSON:file://" + json + ")")},
      {"(other:file://" + text + ")", Value("(other:file://" + text + ")")},
  };
  for (const auto& c : cases) {
    auto got = Preprocess(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
  // The property-list reader picks the integer kind; either converts the same.
  auto fromPlist = Preprocess("(plist:file://" + plist + ")");
  ASSERT_TRUE(fromPlist.has_value()) << fromPlist.error().text();
  ASSERT_TRUE(fromPlist->is<Map>());
  // castToInt accepts the map entry whichever integer or real kind the plist reader chose.
  EXPECT_EQ(value::castToInt(fromPlist->get<Map>()->at("n")), 5);
}

TEST(Preprocess, Failures) {
  TempDir dir;
  std::string bad = dir.write("bad.json", "{\"a\": 1} 2");
  std::string missing = dir.path() + "/missing";
  struct {
    std::string text;
    // Each row's message is compared as a prefix. "(10:30)" has the unknown word "10", so its
    // location "30" is still fetched and fails for its empty scheme.
    std::string error;  // the start of the message
  } cases[] = {
      {"(json:file://" + missing + ")", "open " + missing + ": No such file or directory"},
      {"(JSON:file://" + missing + ")", "open " + missing + ": No such file or directory"},
      {"(text:file://" + dir.path() + ")", "read " + dir.path() + ": Is a directory"},
      {"(text:file:relative)", "open : No such file or directory"},
      {"(json:file://" + bad + ")", "json: "},
      {"(text:file:///tmp/%zz)", "parse \"file:///tmp/%zz\": invalid URL escape \"%zz\""},
      {"(text:file:///tmp/a%00b)", "open \"/tmp/a\\x00b\": invalid path"},
      {"(10:30)", "unsupported protocol scheme \"\""},
      {"(text:/tmp/p.json)", "unsupported protocol scheme \"\""},
      {"(text:ftp://127.0.0.1/x)", "unsupported protocol scheme \"ftp\""},
      {"(text::x)", "parse \":x\": missing protocol scheme"},
      {"(text:http://a\tb)", "parse \"http://a\\tb\": invalid control character in URL"},
  };
  // Every row must fail; a value coming back means a fetch or parse error was swallowed.
  for (const auto& c : cases) {
    auto got = Preprocess(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_TRUE(got.error().text().starts_with(c.error)) << c.text << ": " << got.error().text();
  }
}

// A real HTTP server on 127.0.0.1 that answers every GET with the request headers it received
// as JSON, redirects /hop/N through N more hops, and serves a few fixed replies.
constexpr const char* serverScript = R"PY(
import http.server, json, os, sys, threading
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def reply(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path.startswith("/hop/"):
            n = int(self.path[5:])
            target = "/headers" if n == 0 else "/hop/%d" % (n - 1)
            return self.reply(302, b"", [("Location", target)])
        if self.path == "/to-file":
            return self.reply(302, b"", [("Location", "file:///etc/hostname")])
        if self.path == "/missing":
            return self.reply(404, b"<html>not found</html>", [("Content-Type", "text/html")])
        if self.path == "/text":
            return self.reply(200, b"42\n")
        if self.path == "/headers":
            seen = {k.lower(): v for k, v in self.headers.items()}
            return self.reply(200, json.dumps(seen).encode())
        return self.reply(500, b"unexpected path")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Timer(60, lambda: os._exit(0)).start()
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class HttpFetch : public ::testing::Test {
 protected:
  // One server for the whole suite: starting Python costs more than all the fetches.
  static void SetUpTestSuite() {
    // libcurl honours these proxy variables. Removing them from this process and from the child
    // keeps every fetch direct to 127.0.0.1.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
    // The child's stdout becomes the write end of this pipe, so the port the script prints arrives
    // on out[0].
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child closes its copy of the read end, which it never uses.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"/usr/bin/python3", "-c", serverScript, nullptr};
    ASSERT_EQ(posix_spawn(&server_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Once the parent closes its write end, the child holds the only one. If the server dies
    // before printing, fscanf sees end of file and fails instead of waiting.
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    // The script binds port 0, so the kernel picks a free port, and it prints that port first.
    ASSERT_EQ(std::fscanf(lines, "%d", &port_), 1);
    // fclose also closes out[0]; the script prints nothing after the port.
    std::fclose(lines);
    base_ = "http://127.0.0.1:" + std::to_string(port_);
  }
  static void TearDownTestSuite() {
    // server_ stays 0 when the spawn failed, so nothing is killed. waitpid reaps the killed child.
    // The script also exits by itself after 60 seconds.
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
  }
  void SetUp() override {
    // A zero port means the suite setup failed, so every test stops here.
    ASSERT_NE(port_, 0);
    setUserAgent("tarnwick.lumivane.lvctl/5.10.0");
  }
  // The agent lives in one static, so clearing it keeps it from leaking into later tests.
  void TearDown() override { setUserAgent(""); }
  // The headers the server saw for a fetch of /headers with this source word.
  Map headersSeen(const std::string& source, const std::string& path = "/headers") {
    // getLink is called directly, so the source word changes only the Accept header, never how the
    // body is read.
    auto body = getLink(base_ + path, source);
    EXPECT_TRUE(body.has_value()) << (body ? "" : body.error().text());
    if (!body) return {};
    auto parsed = json::Read(*body);
    EXPECT_TRUE(parsed.has_value());
    // A failed fetch or a non-map reply gives an empty map; the tests treat an empty map or
    // missing key as a failure.
    return parsed && parsed->is<Map>() ? *parsed->get<Map>() : Map{};
  }

  // The static inline members are shared by every test of the suite and set once in
  // SetUpTestSuite.
  static inline pid_t server_ = 0;
  static inline int port_ = 0;
  static inline std::string base_;
};

TEST_F(HttpFetch, AcceptOnlyForPlistAndTheUserAgent) {
  // The unknown word "other" gets the same treatment as json and text.
  for (const char* source : {"plist", "json", "text", "other"}) {
    Map seen = headersSeen(source);
    EXPECT_EQ(seen["user-agent"], Value("tarnwick.lumivane.lvctl/5.10.0")) << source;
    if (std::string(source) == "plist")
      EXPECT_EQ(seen["accept"], Value("application/xml, application/x-plist"));
    else
      EXPECT_FALSE(seen.contains("accept")) << source;
  }
  setUserAgent("");
  EXPECT_FALSE(headersSeen("json").contains("user-agent"));
}

TEST_F(HttpFetch, ThroughPreprocess) {
  EXPECT_EQ(Preprocess("(text:" + base_ + "/text)"), Value("42\n"));
  auto headers = Preprocess("(json:" + base_ + "/headers)");
  ASSERT_TRUE(headers.has_value());
  EXPECT_TRUE(headers->is<Map>());
}

TEST_F(HttpFetch, RedirectsUpToTen) {
  // /hop/9 passes through nine more hops and then /headers, making ten redirects, the most
  // allowed. /hop/10 needs eleven redirects and fails with an error that mentions redirects.
  EXPECT_FALSE(headersSeen("json", "/hop/9").empty());  // ten redirects in all
  auto tooMany = getLink(base_ + "/hop/10", "json");
  ASSERT_FALSE(tooMany.has_value());
  EXPECT_NE(tooMany.error().text().find("redirect"), std::string::npos) << tooMany.error().text();
}

TEST_F(HttpFetch, RedirectOnlyToHttp) {
  auto got = getLink(base_ + "/to-file", "text");
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().text().find("file"), std::string::npos) << got.error().text();
}

TEST_F(HttpFetch, ErrorStatusFailsTheFetch) {
  auto got = Preprocess("(text:" + base_ + "/missing)");
  ASSERT_FALSE(got.has_value());
  // The 404 page's HTML body never becomes content; only the status reaches the message.
  EXPECT_EQ(got.error().text(), "The requested URL returned error: 404");
}

// The limit counts the body's bytes: exactly the limit is content, one byte more fails, naming
// the URL.
TEST_F(HttpFetch, BodyOverTheLimitFails) {
  const std::string url = base_ + "/text";  // "42\n"
  // The body "42\n" is three bytes: a limit of 3 lets it through, a limit of 2 fails. The message
  // names the URL and the limit.
  EXPECT_EQ(httpGet(url, {}, 3), "42\n");
  auto over = httpGet(url, {}, 2);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().text(), "read " + url + ": larger than the limit of 2 bytes");
}

// A TCP socket bound to a free port of 127.0.0.1, not listening; -1 when binding failed.
int bindLoopback(unsigned short& port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 in the address lets the kernel choose, and getsockname reads the chosen port back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(s);
    return -1;
  }
  // The port comes back in network byte order.
  port = ntohs(address.sin_port);
  return s;
}

TEST(HttpFetchRefused, ConnectionRefusedFails) {
  // A port that was just free: nothing listens there.
  unsigned short port = 0;
  const int s = bindLoopback(port);
  ASSERT_GE(s, 0);
  // Closing the bound, non-listening socket leaves its port free with no listener. Only a
  // non-empty error is checked, since the wording comes from libcurl.
  close(s);
  auto got = getLink("http://127.0.0.1:" + std::to_string(port) + "/x", "text");
  ASSERT_FALSE(got.has_value());
  EXPECT_FALSE(got.error().text().empty());
}

// The stall limit of the program's fetches, shortened: a server that accepts and never answers.
TEST(HttpFetchStalled, TransferThatMovesNothingEndsAtTheStallLimit) {
  unsigned short port = 0;
  const int s = bindLoopback(port);
  ASSERT_GE(s, 0);
  // With a listening socket the kernel completes the connection, so the connect timeout never
  // applies and only the stall limit can end the transfer.
  ASSERT_EQ(listen(s, 4), 0);  // the kernel accepts; nobody reads or answers
  const auto start = std::chrono::steady_clock::now();
  // A one-second stall limit keeps the test short; the 100-byte limit is never reached because no
  // byte arrives.
  auto got = httpGet("http://127.0.0.1:" + std::to_string(port) + "/events", {}, 100,
                     std::chrono::seconds(1));
  const auto took = std::chrono::steady_clock::now() - start;
  close(s);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().text().starts_with("Operation too slow.")) << got.error().text();
  EXPECT_GE(took, std::chrono::seconds(1));
  // Twenty seconds is below both the 30-second connect timeout and the 600-second total timeout,
  // so an ending before it must come from the stall limit.
  EXPECT_LT(took, std::chrono::seconds(20));  // the stall limit ended it, not the others
}

}  // namespace
}  // namespace parameter
