#pragma once
// One connection to a daemon: IDs for outgoing messages, replies routed to the channel their
// sender registered, and the daemon's own requests handed to whoever takes them.
//
// The connection's I/O runs on whichever thread waits (Wait, Observe, Close): one waiter at a
// time drives it and the others sleep until it leaves. A run sends a request and waits for its
// reply over and over, so a separate I/O thread would cost two thread hand-overs per request.
// A sender writes at once when nobody drives, and otherwise leaves the writing to the driver.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "net/lv/message.h"
#include "net/lv/socket_loop.h"
#include "net/lv/tls.h"
#include "net/lv/tls_stream.h"
#include "value/error.h"
#include "value/value.h"

namespace lv {

class Auth;
class Client;
struct Connection;

// Where the client's diagnostic lines go (the addresses a dial tries, daemon messages it drops);
// none are made when it is empty. Called on the thread that drives the connection.
using Log = std::function<void(std::string_view)>;

// How long a send may go without moving a single byte before it fails: a large request over a
// slow link takes as long as it takes, a daemon that stops reading does not hold the run.
inline constexpr std::chrono::seconds sendStallLimit{30};

// How long a request waits for its reply once sent, and a sign-in for each message of the daemon.
inline constexpr std::chrono::seconds replyTimeLimit{5};

// A reply channel: where the router puts the reply to a message sent with it. Made by
// Client::NewReplyChannel and read through Client::Wait.
class ReplyChannel {
 private:
  friend class Client;
  std::deque<std::pair<std::uint64_t, Message>> queue_;  // arrival number, message
};

// What a waiting task receives, whichever came first.
struct Event {
  enum class Kind { Reply, Request, Failure, Timeout };
  Kind kind = Kind::Timeout;
  Message message;                     // Reply, Request
  std::optional<value::Error> failure; // Failure
};

class Client {
 public:
  using Clock = std::chrono::steady_clock;

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::shared_ptr<ReplyChannel> NewReplyChannel() const { return std::make_shared<ReplyChannel>(); }

  // Gives the message the next ID, registers `reply` (when given) under it and hands the message
  // to the writer. Fails at once when the client has already failed.
  value::Result<Message> SendMessage(Message message, const std::shared_ptr<ReplyChannel>& reply);

  // A request {"request": name, "parameters": parameters}; no map, no "parameters" key.
  value::Result<void> Send(std::string_view name, const std::optional<value::Map>& parameters,
                           const std::shared_ptr<ReplyChannel>& reply);

  // As Send, but the parameters are lent instead of copied: they are moved into the message,
  // which is encoded at once on this thread, and given back unchanged before this returns. A
  // large parameter then lives once as a value and once as its frame, never twice as a value.
  value::Result<void> SendLending(std::string_view name, std::optional<value::Map>& parameters,
                                  const std::shared_ptr<ReplyChannel>& reply);

  // Waits until every message sent so far has been handed to the connection whole and, where
  // the system tells, the socket's send queue is empty, so that a time limit for the reply can
  // start after the last byte left. Fails with value::ErrDeadlineExceeded() when no byte could be
  // written, or the queue did not shrink, for `stallLimit`, or with the client's failure when it
  // fails first.
  value::Result<void> Flush(Clock::duration stallLimit = sendStallLimit);

  // Waits for the first of: a message on `reply` (when given), a daemon request (when
  // `takeRequests`), the client's failure, the deadline. Messages come in arrival order; a
  // failure comes only after the messages that arrived before it. Once the client has failed,
  // every wait learns it at once.
  Event Wait(const std::shared_ptr<ReplyChannel>& reply, Clock::time_point deadline, bool takeRequests = false);

  // Takes one "variable" name of an observer.observe request of the daemon. Names that arrive
  // while nobody waits here are dropped, so that they never hold up routing.
  std::optional<std::string> Observe(Clock::time_point deadline);

  // Runs a sign-in conversation on this connection; on success Authenticated() becomes true.
  // Daemon requests are taken only during a sign-in or a Wait that takes them; any other daemon
  // message that is not a reply is logged and dropped, so that it cannot hold up the replies.
  value::Result<void> Auth(lv::Auth& conversation);
  bool Authenticated() const;

  // Closes the connection; the reader then fails and every waiter learns it.
  value::Result<void> Close();

  // The first failure, if the client has failed.
  std::optional<value::Error> Failure() const;

 private:
  friend value::Result<std::unique_ptr<Client>> NewClient(std::unique_ptr<Connection> connection,
                                                          const CertificateProvider& provider,
                                                          const DaemonKeyCheck& checkDaemonKey,
                                                          std::chrono::steady_clock::time_point deadline,
                                                          Log log);
  Client(std::unique_ptr<Connection> connection, Log log);
  // Counts a task that takes daemon requests for as long as it lives.
  class RequestTaker {
   public:
    explicit RequestTaker(Client& client, bool active = true) : client_(active ? &client : nullptr) {
      if (client_ == nullptr) return;
      std::lock_guard lock(client_->replyMutex_);
      ++client_->requestTakers_;
    }
    ~RequestTaker() {
      if (client_ == nullptr) return;
      std::lock_guard lock(client_->replyMutex_);
      --client_->requestTakers_;
    }
    RequestTaker(const RequestTaker&) = delete;
    RequestTaker& operator=(const RequestTaker&) = delete;

   private:
    Client* client_;
  };

  void start();
  // Auth's conversation, while daemon requests are taken.
  value::Result<void> converse(lv::Auth& conversation);
  // SendMessage's work: numbers the message, registers `reply` and hands the message to the
  // writer; returns its ID.
  // A message on its way to the writer, with its frame when the sender encoded it already.
  struct Outgoing {
    Message message;
    std::string frame;  // empty: the writer encodes the message
  };
  value::Result<std::int64_t> enqueue(Outgoing outgoing, const std::shared_ptr<ReplyChannel>& reply);
  // One step of the I/O on the driving thread: what was posted, or what the socket is ready for.
  void driveOnce(Clock::time_point deadline);
  // The common failure path: records the first failure, wakes every waiter and has the driving
  // thread close the connection.
  void error(const value::Error& failure);
  // Records `failure` unless the client has failed already, and wakes every waiter; true when it
  // was the first.
  bool recordFailure(const value::Error& failure);
  // Whether the calling thread is the one driving the I/O.
  bool drivingHere();
  // Drives the I/O on the calling thread, or sleeps while another thread drives it, until
  // `ready()` holds or the deadline passes; returns ready(). `lock` holds replyMutex_.
  template <class Ready>
  bool await(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Ready ready);
  // Under replyMutex_: makes the calling thread the driver, unless another thread drives.
  bool takeDriving();
  // Ends the calling thread's driving and wakes whoever may drive next.
  void leaveDriving();

  // Driving thread only.
  void listen();
  void endReading(const value::Error& failure);
  // Closes the socket (once); waiters learn of it as "connection closed" unless the client had
  // failed already. Returns what closing the socket reported. Never calls error().
  std::error_code closeConnection();
  void route(Message message);
  // Lets the reader go on once the daemon request that paused it has been taken.
  void resumeReading();
  // When nothing takes daemon requests any more, drops those still queued (a sign-in that ended
  // before taking them) and lets the reader go on.
  void dropUntakenRequests();
  // Logs a daemon message that nobody takes: a request by its name, or one without a name.
  void logDropped(const std::string* name) const;
  // Posted by a sender while another thread drives: writes what the outbox holds.
  void flushOutbox();
  value::Result<void> drainSendQueue(std::unique_lock<std::mutex>& lock, Clock::duration stallLimit);
  // Writes the outbox's messages in order until it is empty or the socket is full.
  void writeNext();

  std::unique_ptr<Connection> conn_;
  SocketLoop loop_;
  const Log log_;

  // Held by each sender from its ID to its place in the outbox, so a sender that encodes before
  // handing over still leaves the outbox in ID order. Taken before replyMutex_, never by the
  // driving thread.
  std::mutex sendMutex_;

  // replyMutex_ guards everything below (client.cpp has the table of who touches what).
  mutable std::mutex replyMutex_;
  std::condition_variable changed_;
  std::map<std::int64_t, std::shared_ptr<ReplyChannel>> reply_;
  std::deque<std::pair<std::uint64_t, Message>> request_;
  std::deque<std::string> observer_;
  int observersWaiting_ = 0;
  std::uint64_t arrivals_ = 0;
  std::optional<value::Error> failure_;
  bool authenticated_ = false;
  std::int64_t sendID_ = 0;
  std::int64_t writtenID_ = 0;     // the last message handed to the connection whole
  std::uint64_t writtenBytes_ = 0;  // bytes handed to the connection: a flush's progress
  int requestTakers_ = 0;          // sign-ins and waits that take daemon requests
  std::deque<Outgoing> outbox_;  // sent, not yet being written
  bool flushPosted_ = false;
  bool driving_ = false;  // a thread runs the I/O
  std::thread::id driver_;

  // Driving thread only.
  std::string frame_;
  std::int64_t frameLength_ = 0;  // 0 until the header is in
  bool readPaused_ = false;
  TlsStream::Want readerWaits_ = TlsStream::Want::Nothing;  // the socket state the reader needs
  bool readEnded_ = false;
  std::string outFrame_;  // the frame being written
  std::size_t outOffset_ = 0;
  std::int64_t outID_ = 0;  // its message's ID
  TlsStream::Want writerWaits_ = TlsStream::Want::Nothing;
  bool writerEnded_ = false;
};

// Makes `connection` the client side of a TLS connection (no verification of the daemon's
// certificate; `provider` answers a certificate request), runs the handshake, lets
// `checkDaemonKey` (when given) accept or refuse the daemon's key, and starts the session.
// Nothing is sent to a refused daemon.
value::Result<std::unique_ptr<Client>> NewClient(std::unique_ptr<Connection> connection,
                                                 const CertificateProvider& provider,
                                                 const DaemonKeyCheck& checkDaemonKey,
                                                 std::chrono::steady_clock::time_point deadline,
                                                 Log log = {});

// Connecting and the handshake together: a host that accepts and then stays silent, or an
// address that swallows packets, must not hold the run for ever.
inline constexpr std::chrono::seconds dialTimeLimit{30};

// A host name with several addresses: the next address is tried this long after the previous
// attempt started, or at once when that attempt has failed sooner.
inline constexpr std::chrono::milliseconds connectionAttemptDelay{250};

// "" is the local daemon's socket, a path beginning with "/" another Unix socket, anything
// else a TCP address in host:port form. Connecting and the handshake must end within
// `timeLimit`, else the dial fails with value::ErrDeadlineExceeded(). `log` receives each
// address a host name gave as it is tried (an address written as such is not repeated) and,
// once connected, the client's own diagnostic lines.
//
// A TCP host name's addresses are tried in turn, alternating between IPv6 and IPv4 (starting with
// the family of the first address the resolver gave), each attempt started
// connectionAttemptDelay after the previous one unless that one failed sooner; the first
// connection made wins and the others are abandoned. All of it falls within `timeLimit`.
value::Result<std::unique_ptr<Client>> Dial(std::string_view address, const CertificateProvider& provider,
                                            const DaemonKeyCheck& checkDaemonKey = {},
                                            std::chrono::steady_clock::duration timeLimit = dialTimeLimit,
                                            const Log& log = {});
value::Result<std::unique_ptr<Client>> DialUnix(std::string_view path, const CertificateProvider& provider,
                                                const DaemonKeyCheck& checkDaemonKey = {},
                                                std::chrono::steady_clock::duration timeLimit = dialTimeLimit,
                                                const Log& log = {});
value::Result<std::unique_ptr<Client>> DialTCP(std::string_view address, const CertificateProvider& provider,
                                               const DaemonKeyCheck& checkDaemonKey = {},
                                               std::chrono::steady_clock::duration timeLimit = dialTimeLimit,
                                               const Log& log = {});

inline constexpr std::string_view defaultSocketPath = "/var/tmp/tarnwick.lumivane/lvd";

// A declared frame length beyond this ends the reader: nothing the daemon sends comes near it.
inline constexpr std::int64_t maxFrameLength = std::int64_t{256} << 20;

const value::Error& ErrMismatchedByteLength();
const value::Error& ErrDuplicateMessageID();
const value::Error& ErrMalformedAuthReply();
const value::Error& ErrFrameLength();
const value::Error& ErrFrameTooLarge();
// ErrEndOfStream, the daemon's end of the stream, is the TLS stream's (tls_stream.h).

}  // namespace lv
