#include "net/lv/client.h"

#include <algorithm>
#include <string>

#include "net/lv/connection.h"
#include "net/lv/tls_stream.h"
#include "platform/sockets.h"
#include "value/format.h"

namespace lv {

// Who touches what. There is one lock, replyMutex_, and the driving role it hands out (one
// thread at a time runs the I/O, between takeDriving and leaveDriving, without holding the lock):
//
//   state                                                   touched
//   reply_, request_, observer_, observersWaiting_,         under replyMutex_; changed_ tells
//   arrivals_, failure_, authenticated_, sendID_,           the sleepers
//   writtenID_, writtenBytes_, requestTakers_,
//   outbox_, flushPosted_, driving_, driver_
//   conn_ (socket and TLS stream), frame_, frameLength_,    by the driving thread only; other
//   readPaused_, readerWaits_, readEnded_, outFrame_,       threads reach them through loop_.Post
//   outOffset_, outID_, writerWaits_, writerEnded_
//   loop_'s list of posted handlers                         under SocketLoop's own lock; the
//                                                           handlers run on the driving thread
//
// Failing is one way: error() records the first failure and has the driver close the connection;
// closeConnection() closes the socket and records "connection closed" only if nothing failed yet.

namespace {

// Bodies are read in pieces of at most this size, so memory follows the bytes that arrive and
// not what a header declares.
constexpr std::size_t readChunk = 64 * 1024;

// The writer's frame buffer keeps at most this much memory between frames.
constexpr std::size_t keptFrameCapacity = 64 * 1024;

value::Error transferError(const TlsStream::Transfer& t) { return t.ended ? ErrEndOfStream() : *t.failure; }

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
  static const value::Error e("frame length above " + std::to_string(maxFrameLength) + " bytes");
  return e;
}

Client::Client(std::unique_ptr<Connection> connection, Log log)
    : conn_(std::move(connection)), log_(std::move(log)) {}

// Handlers still posted are destroyed unrun with the loop.
Client::~Client() = default;

void Client::start() {
  loop_.Post([this] { listen(); });
}

void Client::driveOnce(Clock::time_point deadline) {
  using Want = TlsStream::Want;
  const bool read = readerWaits_ == Want::Readable || writerWaits_ == Want::Readable;
  const bool write = readerWaits_ == Want::Writable || writerWaits_ == Want::Writable;
  const SocketLoop::Readiness ready = loop_.RunOnce(conn_->fd(), read, write, deadline);
  if (conn_->fd() < 0) return;  // closed by a posted handler
  const auto met = [&](Want want) {
    return (want == Want::Readable && ready.readable) || (want == Want::Writable && ready.writable);
  };
  // Bytes may be waiting although the last receive emptied the socket.
  if (ready.readable) conn_->tls.Recheck();
  if (met(readerWaits_)) {
    readerWaits_ = Want::Nothing;
    listen();
  }
  if (met(writerWaits_)) {
    writerWaits_ = Want::Nothing;
    writeNext();
  }
}

template <class Ready>
bool Client::await(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Ready ready) {
  for (;;) {
    if (ready()) return true;
    if (Clock::now() >= deadline) return false;
    if (!takeDriving()) {
      changed_.wait_until(lock, deadline);
      continue;
    }
    lock.unlock();
    driveOnce(deadline);
    leaveDriving();
    lock.lock();
  }
}

bool Client::takeDriving() {
  if (driving_) return false;
  driving_ = true;
  driver_ = std::this_thread::get_id();
  return true;
}

void Client::leaveDriving() {
  {
    std::lock_guard lock(replyMutex_);
    driving_ = false;
  }
  // A waiter that slept while this thread drove may now have to drive for itself.
  changed_.notify_all();
}

bool Client::recordFailure(const value::Error& failure) {
  {
    std::lock_guard lock(replyMutex_);
    if (failure_) return false;
    failure_ = failure;
  }
  changed_.notify_all();
  return true;
}

bool Client::drivingHere() {
  std::lock_guard lock(replyMutex_);
  return driving_ && driver_ == std::this_thread::get_id();
}

void Client::error(const value::Error& failure) {
  // A later failure follows from the first, whose close is done or posted already.
  if (!recordFailure(failure)) return;
  // Only the driving thread may touch the connection; others leave it to the next drive.
  if (drivingHere()) {
    closeConnection();
  } else {
    loop_.Post([this] { closeConnection(); });
  }
}

std::error_code Client::closeConnection() {
  std::error_code ec;
  if (conn_->fd() < 0) return ec;
  conn_->close(ec);
  readerWaits_ = writerWaits_ = TlsStream::Want::Nothing;
  recordFailure(ErrConnectionClosed());
  return ec;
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
  // Shared with the handler, which may outlive this call only if the wait below gives up.
  auto closed = std::make_shared<std::optional<asio::error_code>>();
  loop_.Post([this, closed] {
    const std::error_code ec = closeConnection();
    {
      std::lock_guard lock(replyMutex_);
      *closed = ec;
    }
    changed_.notify_all();
  });
  std::unique_lock lock(replyMutex_);
  if (!await(lock, Clock::now() + std::chrono::hours(24), [&] { return closed->has_value(); }))
    return value::fail(ErrConnectionClosed());
  if (**closed) return value::fail((*closed)->message());
  return {};
}

// Reader ---------------------------------------------------------------------------------------

// Reads frames while bytes are at hand, then waits for the socket; stops while a daemon request
// waits to be taken.
void Client::listen() {
  while (!readPaused_ && readerWaits_ == TlsStream::Want::Nothing && !readEnded_) {
    if (!conn_->tls.ReadMayProceed()) {
      readerWaits_ = TlsStream::Want::Readable;
      return;
    }
    const std::size_t have = frame_.size();
    const std::size_t want =
        frameLength_ == 0 ? headerLength - have : std::min(std::size_t(frameLength_) - have, readChunk);
    frame_.resize(have + want);
    const TlsStream::Transfer got = conn_->tls.Read(frame_.data() + have, want);
    frame_.resize(have + got.bytes);
    if (got.bytes == 0) {
      if (got.want != TlsStream::Want::Nothing) {
        readerWaits_ = got.want;
        return;
      }
      return endReading(transferError(got));
    }
    if (frameLength_ == 0) {
      if (frame_.size() < headerLength) continue;
      const std::int64_t length = *MessageSize(frame_);
      if (length < std::int64_t(headerLength)) return endReading(ErrFrameLength());
      if (length > maxFrameLength) return endReading(ErrFrameTooLarge());
      frameLength_ = length;
    }
    if (frame_.size() < std::size_t(frameLength_)) continue;
    auto message = NewMessageBytes(frame_);
    frame_.clear();
    frameLength_ = 0;
    if (!message) return endReading(message.error());
    route(std::move(*message));
  }
}

void Client::endReading(const value::Error& failure) {
  readEnded_ = true;
  error(failure);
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

  // Outside a sign-in nobody answers the daemon: holding its message would stop the reader, and
  // with it every reply, until the run's time limit. A well-formed request, or a message without
  // a request name, is dropped then; one of the wrong shape is the daemon's fault at any time.
  const bool taken = requestTakers_ > 0;
  const auto* contents = message.Contents.get<value::Map>();
  if (contents == nullptr) {
    lock.unlock();
    return error(ErrMalformedAuthReply());
  }
  const std::string* name = nullptr;
  if (auto it = contents->find("request"); it != contents->end()) {
    name = it->second.get<std::string>();
    if (name == nullptr) {
      lock.unlock();
      return error(ErrMalformedAuthReply());
    }
  }
  if (name != nullptr && *name == "observer.observe") {
    const std::string* variable = nullptr;
    if (auto p = contents->find("parameters"); p != contents->end()) {
      if (const auto* parameters = p->second.get<value::Map>()) {
        if (auto v = parameters->find("variable"); v != parameters->end()) variable = v->second.get<std::string>();
      }
    }
    if (variable == nullptr) {
      lock.unlock();
      return error(ErrMalformedAuthReply());
    }
    // Nobody listening: drop the name rather than stall every reply behind it.
    if (std::size_t(observersWaiting_) > observer_.size()) {
      observer_.push_back(*variable);
      lock.unlock();
      changed_.notify_all();
    }
    return;
  }
  if (!taken) {
    lock.unlock();
    logDropped(name);
    return;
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

void Client::flushOutbox() {
  {
    std::lock_guard lock(replyMutex_);
    flushPosted_ = false;
  }
  writeNext();
}

void Client::writeNext() {
  while (writerWaits_ == TlsStream::Want::Nothing && !writerEnded_) {
    if (outOffset_ == outFrame_.size()) {
      Outgoing next;
      {
        std::lock_guard lock(replyMutex_);
        if (outbox_.empty()) return;
        next = std::move(outbox_.front());
        outbox_.pop_front();
      }
      outOffset_ = 0;
      outID_ = next.message.ID;
      if (!next.frame.empty()) {
        outFrame_ = std::move(next.frame);
      } else {
        outFrame_.clear();
        if (auto encoded = next.message.AppendBytes(outFrame_); !encoded) {
          writerEnded_ = true;
          return error(encoded.error());
        }
      }
    }
    const TlsStream::Transfer put = conn_->tls.Write(outFrame_.data() + outOffset_, outFrame_.size() - outOffset_);
    if (put.bytes == 0) {
      if (put.want != TlsStream::Want::Nothing) {
        writerWaits_ = put.want;
        return;
      }
      writerEnded_ = true;
      // Nothing moved and nothing went wrong: the connection took less than the frame.
      return error(put.ended || put.failure ? transferError(put) : ErrMismatchedByteLength());
    }
    outOffset_ += put.bytes;
    const bool whole = outOffset_ == outFrame_.size();
    // The frame's buffer is reused, unless a big frame would keep memory for nothing while the
    // run waits for its reply.
    if (whole && outFrame_.capacity() > keptFrameCapacity) {
      std::string().swap(outFrame_);
      outOffset_ = 0;
    }
    {
      std::lock_guard lock(replyMutex_);
      writtenBytes_ += put.bytes;
      if (whole) writtenID_ = outID_;
    }
    changed_.notify_all();
  }
}

// Callers --------------------------------------------------------------------------------------

value::Result<Message> Client::SendMessage(Message message, const std::shared_ptr<ReplyChannel>& reply) {
  Message sent = message;
  auto id = enqueue(Outgoing{std::move(message), {}}, reply);
  if (!id) return std::unexpected(id.error());
  sent.ID = *id;
  return sent;
}

value::Result<std::int64_t> Client::enqueue(Outgoing outgoing, const std::shared_ptr<ReplyChannel>& reply) {
  std::unique_lock sending(sendMutex_, std::defer_lock);
  // A sender that encoded its frame already holds sendMutex_ and numbered it sendID_ + 1.
  if (outgoing.frame.empty()) sending.lock();
  bool drive = false;
  std::int64_t id;
  Message& message = outgoing.message;
  {
    std::unique_lock lock(replyMutex_);
    if (failure_) return value::fail(*failure_);
    id = message.ID = ++sendID_;
    if (reply) {
      if (reply_.contains(id)) {
        lock.unlock();
        error(ErrDuplicateMessageID());
        return value::fail(ErrDuplicateMessageID());
      }
      reply_.emplace(id, reply);
    }
    // The outbox keeps ID order whichever thread writes.
    outbox_.push_back(std::move(outgoing));
    drive = takeDriving();
    if (!drive) {
      if (flushPosted_) return id;
      flushPosted_ = true;
    }
  }
  if (!drive) {
    // The driving thread writes it.
    loop_.Post([this] { flushOutbox(); });
    return id;
  }
  // Nobody drives: write at once on this thread rather than wake another.
  writeNext();
  leaveDriving();
  return id;
}

value::Result<void> Client::Send(std::string_view name, const std::optional<value::Map>& parameters,
                                 const std::shared_ptr<ReplyChannel>& reply) {
  // Straight to the outbox: nobody needs the sent message back.
  auto sent = enqueue(Outgoing{NewRequestMessage(name, parameters), {}}, reply);
  if (!sent) return std::unexpected(sent.error());
  return {};
}

value::Result<void> Client::SendLending(std::string_view name, std::optional<value::Map>& parameters,
                                        const std::shared_ptr<ReplyChannel>& reply) {
  const std::lock_guard sending(sendMutex_);
  // The map moves in; `parameters` stays engaged, emptied, until it gets the map back below.
  Outgoing outgoing{NewRequestMessage(name, std::move(parameters)), {}};
  {
    std::lock_guard lock(replyMutex_);
    // Every sender holds sendMutex_, so this is the ID enqueue gives.
    outgoing.message.ID = sendID_ + 1;
  }
  auto encoded = outgoing.message.AppendBytes(outgoing.frame);
  if (parameters) {
    value::Value& lent = outgoing.message.Contents.get<value::Map>()->find("parameters")->second;
    *parameters = std::move(*lent.get<value::Map>());
  }
  if (!encoded) {
    // As when the writer fails to encode: the client fails, and the waiters learn why.
    error(encoded.error());
    return {};
  }
  auto sent = enqueue(std::move(outgoing), reply);
  if (!sent) return std::unexpected(sent.error());
  return {};
}

value::Result<void> Client::Flush(Clock::duration stallLimit) {
  std::unique_lock lock(replyMutex_);
  const std::int64_t last = sendID_;
  for (;;) {
    const std::uint64_t before = writtenBytes_;
    await(lock, Clock::now() + stallLimit,
          [&] { return writtenID_ >= last || failure_.has_value() || writtenBytes_ != before; });
    if (writtenID_ >= last) return drainSendQueue(lock, stallLimit);
    if (failure_) return value::fail(*failure_);
    if (writtenBytes_ == before) return value::fail(value::ErrDeadlineExceeded());
  }
}

// Handed to the connection is not yet sent: on a slow link the kernel's send queue can hold
// megabytes, seconds of sending, after the last write. Polled, since no readiness tells of an
// empty queue, first often (a short request's queue empties at once, or with the reply that
// acknowledges it, which ends a wait) and then every 10 ms; the connection is served meanwhile.
// Where the system cannot tell, handed over is as far as we know.
value::Result<void> Client::drainSendQueue(std::unique_lock<std::mutex>& lock, Clock::duration stallLimit) {
  constexpr Clock::duration longestPoll = std::chrono::milliseconds(10);
  Clock::duration pollInterval = std::chrono::microseconds(250);
  std::optional<std::size_t> fewest;
  Clock::time_point progressed = Clock::now();
  for (;;) {
    if (failure_) return value::fail(*failure_);
    // The connection is the driving thread's: only while this thread drives may it ask.
    if (!takeDriving()) {
      changed_.wait_until(lock, Clock::now() + longestPoll);
      continue;
    }
    lock.unlock();
    const int fd = conn_->fd();
    const std::optional<std::size_t> unsent = fd < 0 ? std::nullopt : platform::UnsentBytes(fd);
    leaveDriving();
    lock.lock();
    if (failure_) return value::fail(*failure_);
    if (!unsent || *unsent == 0) return {};
    const Clock::time_point now = Clock::now();
    if (!fewest || *unsent < *fewest) {
      fewest = unsent;
      progressed = now;
    } else if (now - progressed >= stallLimit) {
      return value::fail(value::ErrDeadlineExceeded());
    }
    const std::uint64_t arrived = arrivals_;
    await(lock, std::min(now + pollInterval, progressed + stallLimit),
          [&] { return failure_.has_value() || arrivals_ != arrived; });
    pollInterval = std::min(pollInterval * 2, longestPoll);
  }
}

Event Client::Wait(const std::shared_ptr<ReplyChannel>& reply, Clock::time_point deadline, bool takeRequests) {
  const RequestTaker taker(*this, takeRequests);
  std::unique_lock lock(replyMutex_);
  const bool ready = await(lock, deadline, [&] {
    return (reply && !reply->queue_.empty()) || (takeRequests && !request_.empty()) || failure_.has_value();
  });
  if (!ready) return Event{};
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
    resumeReading();
    return event;
  }
  return Event{Event::Kind::Failure, {}, failure_};
}

void Client::resumeReading() {
  loop_.Post([this] {
    readPaused_ = false;
    // Whatever arrived while reading paused raised no readiness anybody saw.
    conn_->tls.Recheck();
    listen();
  });
}

void Client::logDropped(const std::string* name) const {
  if (!log_) return;
  log_(name != nullptr ? "dropped daemon request: " + value::quote(*name)
                       : std::string("dropped daemon message without a request name"));
}

void Client::dropUntakenRequests() {
  std::deque<std::pair<std::uint64_t, Message>> untaken;
  {
    std::lock_guard lock(replyMutex_);
    if (requestTakers_ > 0 || request_.empty()) return;
    untaken.swap(request_);
  }
  for (const auto& [arrival, message] : untaken) logDropped(message.Contents.get<value::Map>()->at("request").get<std::string>());
  resumeReading();
}

std::optional<std::string> Client::Observe(Clock::time_point deadline) {
  std::unique_lock lock(replyMutex_);
  ++observersWaiting_;
  const bool got = await(lock, deadline, [this] { return !observer_.empty() || failure_.has_value(); }) &&
                   !observer_.empty();
  --observersWaiting_;
  if (!got) return std::nullopt;
  std::string name = std::move(observer_.front());
  observer_.pop_front();
  return name;
}

// Session start --------------------------------------------------------------------------------

value::Result<std::unique_ptr<Client>> NewClient(std::unique_ptr<Connection> connection,
                                                 const CertificateProvider& provider,
                                                 const DaemonKeyCheck& checkDaemonKey,
                                                 Client::Clock::time_point deadline, Log log) {
  TlsStream& tls = connection->tls;
  if (auto shaken = tls.Handshake(connection->socket.native_handle(), provider, deadline); !shaken)
    return std::unexpected(shaken.error());
  if (checkDaemonKey) {
    auto key = tls.DaemonKeySha256();
    if (!key) return std::unexpected(key.error());
    if (auto accepted = checkDaemonKey(*key); !accepted) return std::unexpected(accepted.error());
  }
  std::unique_ptr<Client> client(new Client(std::move(connection), std::move(log)));
  if (client->loop_.Failure()) return std::unexpected(*client->loop_.Failure());
  client->start();
  return client;
}

}  // namespace lv
