#include "net/lv/client.h"

#include <algorithm>
#include <future>

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/generic/stream_protocol.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>

namespace lv {

struct Connection {
  asio::io_context io{1};
  asio::ssl::context tls{asio::ssl::context::tls_client};
  asio::ssl::stream<asio::generic::stream_protocol::socket> stream{io, tls};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
};

namespace {

// Bodies are read in pieces of at most this size, so memory follows the bytes that arrive and
// not what a header declares.
constexpr std::size_t readChunk = 64 * 1024;

value::Error readError(const asio::error_code& ec) {
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return ErrEndOfStream();
  if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor)
    return value::Error("connection closed");
  return value::Error(ec.message());
}

}  // namespace

const value::Error& ErrMismatchedByteLength() {
  static const value::Error e("mismatched byte length sent");
  return e;
}
const value::Error& ErrDuplicateMessageID() {
  static const value::Error e("duplicate sending message ID");
  return e;
}
const value::Error& ErrMalformedAuthReply() {
  static const value::Error e("malformed auth reply");
  return e;
}
const value::Error& ErrFrameLength() {
  static const value::Error e("frame length below header length");
  return e;
}
const value::Error& ErrFrameTooLarge() {
  static const value::Error e("frame length above 268435456 bytes");
  return e;
}
const value::Error& ErrEndOfStream() {
  static const value::Error e("end of stream");
  return e;
}

Client::Client(std::unique_ptr<Connection> connection) : conn_(std::move(connection)) {}

Client::~Client() {
  conn_->keepRunning.reset();
  conn_->io.stop();
  if (thread_.joinable()) thread_.join();
}

void Client::start() {
  conn_->keepRunning.emplace(conn_->io.get_executor());
  asio::post(conn_->io, [this] { listen(); });
  thread_ = std::thread([this] { conn_->io.run(); });
}

void Client::error(const value::Error& failure) {
  {
    std::lock_guard lock(replyMutex_);
    if (failure_) return;  // the connection is closed already; later failures follow from it
    failure_ = failure;
  }
  changed_.notify_all();
  asio::post(conn_->io, [this] {
    asio::error_code ignored;
    conn_->stream.next_layer().close(ignored);
  });
}

std::optional<value::Error> Client::Failure() const {
  std::lock_guard lock(replyMutex_);
  return failure_;
}

bool Client::Authenticated() const {
  std::lock_guard lock(replyMutex_);
  return authenticated_;
}

value::Result<void> Client::Close() {
  std::promise<asio::error_code> closed;
  auto result = closed.get_future();
  asio::post(conn_->io, [this, &closed] {
    asio::error_code ec;
    conn_->stream.next_layer().close(ec);
    closed.set_value(ec);
  });
  if (auto ec = result.get()) return value::fail(ec.message());
  return {};
}

// Reader ---------------------------------------------------------------------------------------

void Client::listen() {
  frame_.resize(headerLength);
  asio::async_read(conn_->stream, asio::buffer(frame_.data(), headerLength),
                   [this](const asio::error_code& ec, std::size_t) {
                     if (ec) return error(readError(ec));
                     const std::int64_t length = *MessageSize(frame_);
                     if (length < std::int64_t(headerLength)) return error(ErrFrameLength());
                     if (length > maxFrameLength) return error(ErrFrameTooLarge());
                     readBody(length);
                   });
}

void Client::readBody(std::int64_t length) {
  const std::size_t have = frame_.size();
  const std::size_t remaining = std::size_t(length) - have;
  if (remaining == 0) {
    auto message = NewMessageBytes(frame_);
    if (!message) return error(message.error());
    route(std::move(*message));
    if (!readPaused_) listen();
    return;
  }
  const std::size_t chunk = std::min(remaining, readChunk);
  frame_.resize(have + chunk);
  asio::async_read(conn_->stream, asio::buffer(frame_.data() + have, chunk),
                   [this, length](const asio::error_code& ec, std::size_t) {
                     if (ec) return error(readError(ec));
                     readBody(length);
                   });
}

// Router ---------------------------------------------------------------------------------------

void Client::route(Message message) {
  std::unique_lock lock(replyMutex_);
  if (message.Reply) {
    // A registration receives at most one reply; anything else under its ID is discarded.
    if (auto it = reply_.find(message.ID); it != reply_.end()) {
      it->second->queue_.emplace_back(++arrivals_, std::move(message));
      reply_.erase(it);
      lock.unlock();
      changed_.notify_all();
    }
    return;
  }

  const auto* contents = message.Contents.get<value::Map>();
  const std::string* name = nullptr;
  if (contents != nullptr) {
    if (auto it = contents->find("request"); it != contents->end()) name = it->second.get<std::string>();
  }
  if (name != nullptr && *name == "observer.observe") {
    const std::string* variable = nullptr;
    if (auto p = contents->find("parameters"); p != contents->end()) {
      if (const auto* parameters = p->second.get<value::Map>()) {
        if (auto v = parameters->find("variable"); v != parameters->end()) variable = v->second.get<std::string>();
      }
    }
    if (variable != nullptr) {
      // Nobody listening: drop the name rather than stall every reply behind it.
      if (std::size_t(observersWaiting_) > observer_.size()) {
        observer_.push_back(*variable);
        lock.unlock();
        changed_.notify_all();
      }
      return;
    }
    name = nullptr;
  }
  if (name == nullptr) {
    lock.unlock();
    return error(ErrMalformedAuthReply());
  }
  // A daemon request holds up routing until someone takes it, which keeps the daemon's order
  // for the sign-in conversation.
  request_.emplace_back(++arrivals_, std::move(message));
  readPaused_ = true;
  lock.unlock();
  changed_.notify_all();
}

// Writer ---------------------------------------------------------------------------------------

void Client::broadcast() { writeNext(); }

void Client::writeNext() {
  if (writing_ || writerEnded_ || out_.empty()) return;
  Message message = std::move(out_.front());
  out_.pop_front();
  auto frame = message.Bytes();
  if (!frame) {
    writerEnded_ = true;
    return error(frame.error());
  }
  auto bytes = std::make_shared<std::string>(std::move(*frame));
  writing_ = true;
  asio::async_write(conn_->stream, asio::buffer(*bytes), [this, bytes](const asio::error_code& ec, std::size_t n) {
    writing_ = false;
    if (ec) {
      writerEnded_ = true;
      return error(readError(ec));
    }
    if (n != bytes->size()) {
      writerEnded_ = true;
      return error(ErrMismatchedByteLength());
    }
    writeNext();
  });
}

// Callers --------------------------------------------------------------------------------------

value::Result<Message> Client::SendMessage(Message message, const std::shared_ptr<ReplyChannel>& reply) {
  std::lock_guard sendLock(sendMutex_);
  {
    std::unique_lock lock(replyMutex_);
    if (failure_) return value::fail(*failure_);
    message.ID = ++sendID_;
    if (reply) {
      if (reply_.contains(message.ID)) {
        lock.unlock();
        error(ErrDuplicateMessageID());
        return value::fail(ErrDuplicateMessageID());
      }
      reply_.emplace(message.ID, reply);
    }
  }
  // Posted under sendMutex: frames leave in ID order.
  asio::post(conn_->io, [this, m = message]() mutable {
    out_.push_back(std::move(m));
    broadcast();
  });
  return message;
}

value::Result<void> Client::Send(std::string_view name, const std::optional<value::Map>& parameters,
                                 const std::shared_ptr<ReplyChannel>& reply) {
  value::Map contents;
  contents.emplace("request", std::string(name));
  if (parameters) contents.emplace("parameters", *parameters);
  auto sent = SendMessage(NewMessage(value::Value(std::move(contents))), reply);
  if (!sent) return std::unexpected(sent.error());
  return {};
}

Event Client::Wait(const std::shared_ptr<ReplyChannel>& reply, Clock::time_point deadline, bool takeRequests) {
  std::unique_lock lock(replyMutex_);
  for (;;) {
    const bool haveReply = reply && !reply->queue_.empty();
    const bool haveRequest = takeRequests && !request_.empty();
    if (haveReply && (!haveRequest || reply->queue_.front().first < request_.front().first)) {
      Event event{Event::Kind::Reply, std::move(reply->queue_.front().second), std::nullopt};
      reply->queue_.pop_front();
      return event;
    }
    if (haveRequest) {
      Event event{Event::Kind::Request, std::move(request_.front().second), std::nullopt};
      request_.pop_front();
      asio::post(conn_->io, [this] {
        readPaused_ = false;
        listen();
      });
      return event;
    }
    if (failure_) return Event{Event::Kind::Failure, {}, failure_};
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
      if ((reply && !reply->queue_.empty()) || (takeRequests && !request_.empty()) || failure_) continue;
      return Event{};
    }
  }
}

std::optional<std::string> Client::Observe(Clock::time_point deadline) {
  std::unique_lock lock(replyMutex_);
  ++observersWaiting_;
  const bool got =
      changed_.wait_until(lock, deadline, [this] { return !observer_.empty() || failure_.has_value(); }) &&
      !observer_.empty();
  --observersWaiting_;
  if (!got) return std::nullopt;
  std::string name = std::move(observer_.front());
  observer_.pop_front();
  return name;
}

// Transport ------------------------------------------------------------------------------------

namespace {

struct Handshake {
  const CertificateProvider* provider = nullptr;
  std::optional<value::Error> providerError;
  Identity identity;  // kept alive until the handshake is over
};

std::string openSslError() {
  char text[256] = "unknown error";
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// OpenSSL calls this on the client only when the daemon sends a certificate request.
int provideCertificate(SSL* ssl, void* arg) {
  auto* state = static_cast<Handshake*>(arg);
  if (state->provider == nullptr || !*state->provider) return 1;
  CertificateRequest request;
  if (const STACK_OF(X509_NAME)* names = SSL_get0_peer_CA_list(ssl)) {
    for (int i = 0; i < sk_X509_NAME_num(names); ++i) {
      char text[512];
      X509_NAME_oneline(sk_X509_NAME_value(names, i), text, sizeof text);
      request.authorities.emplace_back(text);
    }
  }
  auto identity = (*state->provider)(request);
  if (!identity) {
    state->providerError = identity.error();
    return 0;
  }
  state->identity = std::move(*identity);
  if (state->identity.empty()) return 1;
  if (SSL_use_certificate(ssl, state->identity.chain.front().get()) != 1 ||
      SSL_use_PrivateKey(ssl, state->identity.key.get()) != 1) {
    state->providerError = value::Error("tls: " + openSslError());
    return 0;
  }
  for (std::size_t i = 1; i < state->identity.chain.size(); ++i) SSL_add1_chain_cert(ssl, state->identity.chain[i].get());
  return 1;
}

}  // namespace

value::Result<std::unique_ptr<Client>> NewClient(std::unique_ptr<Connection> connection,
                                                 const CertificateProvider& provider) {
  SSL* ssl = connection->stream.native_handle();
  // The daemon's certificate is not verified and no server name is sent.
  SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
  Handshake state{&provider, std::nullopt, {}};
  SSL_set_cert_cb(ssl, provideCertificate, &state);

  asio::error_code ec;
  connection->stream.handshake(asio::ssl::stream_base::client, ec);
  SSL_set_cert_cb(ssl, nullptr, nullptr);
  if (state.providerError) return value::fail(*state.providerError);
  if (ec) return value::fail(ec.message());

  std::unique_ptr<Client> client(new Client(std::move(connection)));
  client->start();
  return client;
}

value::Result<std::unique_ptr<Client>> DialUnix(std::string_view path, const CertificateProvider& provider) {
  auto connection = std::make_unique<Connection>();
  const std::string prefix = "dial unix " + std::string(path) + ": ";
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return value::fail(prefix + "file name too long");
  asio::error_code ec;
  connection->stream.next_layer().connect(
      asio::generic::stream_protocol::endpoint(asio::local::stream_protocol::endpoint(path)), ec);
  if (ec) return value::fail(prefix + "connect: " + ec.message());
  return NewClient(std::move(connection), provider);
}

value::Result<std::unique_ptr<Client>> DialTCP(std::string_view address, const CertificateProvider& provider) {
  const std::string prefix = "dial tcp " + std::string(address) + ": ";
  // host:port, with an IPv6 literal in brackets; the port is never defaulted.
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return value::fail(prefix + "address " + std::string(address) + ": missing port in address");
  std::string_view host = address.substr(0, colon);
  const std::string_view port = address.substr(colon + 1);
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return value::fail(prefix + "address " + std::string(address) + ": missing ']' in address");
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return value::fail(prefix + "address " + std::string(address) + ": too many colons in address");
  }

  auto connection = std::make_unique<Connection>();
  asio::ip::tcp::resolver resolver(connection->io);
  asio::error_code ec;
  auto endpoints = resolver.resolve(host, port, asio::ip::resolver_base::numeric_service, ec);
  if (ec) return value::fail(prefix + "lookup " + std::string(host) + ": " + ec.message());
  auto& socket = connection->stream.next_layer();
  ec = asio::error::host_not_found;
  for (const auto& entry : endpoints) {
    asio::error_code ignored;
    socket.close(ignored);
    socket.connect(asio::generic::stream_protocol::endpoint(entry.endpoint()), ec);
    if (!ec) break;
  }
  if (ec) return value::fail(prefix + "connect: " + ec.message());
  asio::error_code ignored;
  socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  return NewClient(std::move(connection), provider);
}

value::Result<std::unique_ptr<Client>> Dial(std::string_view address, const CertificateProvider& provider) {
  if (address.empty()) return DialUnix(defaultSocketPath, provider);
  if (address.starts_with('/')) return DialUnix(address, provider);
  return DialTCP(address, provider);
}

}  // namespace lv
