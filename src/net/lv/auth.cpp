#include "net/lv/auth.h"

#include "net/lv/client.h"

namespace lv {

// The sign-in loop. Messages reach the conversation in the order the daemon sent them (Wait
// keeps arrival order across replies and daemon requests), and each wait for the daemon has
// the request time limit, so a daemon that stops answering cannot hold the run forever; the
// time a person spends typing at a prompt is not counted.
value::Result<void> Client::Auth(lv::Auth& conversation) {
  value::Result<void> outcome;
  {
    const RequestTaker taker(*this);
    outcome = converse(conversation);
  }
  dropUntakenRequests();
  return outcome;
}

value::Result<void> Client::converse(lv::Auth& conversation) {
  std::optional<Message> next = conversation.Start(*this);
  if (!next) return {};
  auto replies = NewReplyChannel();
  bool awaitReply = true;
  for (;;) {
    if (next) {
      auto sent = SendMessage(std::move(*next), awaitReply ? replies : nullptr);
      if (!sent) {
        error(sent.error());
        return std::unexpected(sent.error());
      }
      next.reset();
    }
    if (auto completion = conversation.Completion()) {
      if (!*completion) return std::unexpected(completion->error());
      std::lock_guard lock(replyMutex_);
      authenticated_ = true;
      return {};
    }
    Event event = Wait(replies, Clock::now() + replyTimeLimit, true);
    switch (event.kind) {
      case Event::Kind::Failure: return std::unexpected(*event.failure);
      case Event::Kind::Timeout: return std::unexpected(value::ErrDeadlineExceeded());
      case Event::Kind::Reply:
      case Event::Kind::Request:
        next = conversation.Next(event.message);
        // An answer to a daemon request that is itself a reply awaits nothing.
        awaitReply = !(next && next->Reply);
        break;
    }
  }
}

}  // namespace lv
