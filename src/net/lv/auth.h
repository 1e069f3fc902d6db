#pragma once
// A sign-in conversation run over a client (Client::Auth): the client sends what the
// conversation gives and hands it what the daemon answers, until the conversation completes.
#include <optional>

#include "net/lv/message.h"
#include "value/error.h"

namespace lv {

class Client;

class Auth {
 public:
  virtual ~Auth() = default;

  // The first message to send, or none when there is nothing to do.
  virtual std::optional<Message> Start(Client& client) = 0;
  // One step: the daemon's message in, the next message to send (if any) out.
  virtual std::optional<Message> Next(const Message& message) = 0;
  // Set once a step has ended the conversation: success, or the conversation's failure.
  virtual std::optional<value::Result<void>> Completion() const = 0;
};

}  // namespace lv
