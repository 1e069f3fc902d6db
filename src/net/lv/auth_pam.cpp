/*
 * Runs the credentials sign-in as a stage machine kept in expect. Start asks for the methods; each
 * daemon message then passes through Next into step, which picks the next message to send and
 * advances expect. A failing step is stored in complete and ends the conversation with no further
 * message. complete is set to success once the certificate method is answered, or once the daemon
 * sends a converse request with no items. Prompts are answered either by matching words in the
 * prompt against the stored username and password, or by reading from input after writing the
 * prompt to output.
 */
#include "net/lv/auth_pam.h"

#include "net/lv/client.h"
#include "net/lv/terminal.h"
#include "value/ascii.h"

namespace lv {

namespace {

const value::Value* find(const value::Map& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// Integers arrive signed or unsigned; anything else is no integer.
std::optional<std::int64_t> integerOf(const value::Value& v) {
  if (const auto* i = v.get<std::int64_t>()) return *i;
  if (const auto* u = v.get<std::uint64_t>()) {
    // An unsigned value too large for int64 clamps to INT64_MAX, which is still nonzero, so such a
    // status fails like any other nonzero one.
    if (*u > static_cast<std::uint64_t>(INT64_MAX)) return INT64_MAX;
    return static_cast<std::int64_t>(*u);
  }
  return std::nullopt;
}

Message authenticateRequest(std::string_view token) {
  return NewRequestMessage("authenticator.authenticate", value::Map{{"token", value::Value(std::string(token))}});
}

// Every failure of a step is the one error of the conversation, whatever its cause.
std::unexpected<value::Error> malformed() { return std::unexpected(ErrMalformedAuthReply()); }

}  // namespace

pamCredentialsAuth PAMCredentialsAuth(std::string username, std::string password) {
  pamCredentialsAuth auth;
  // Only this factory sets autofill; the interactive one leaves it false with empty credentials.
  auth.autofill = true;
  auth.username = std::move(username);
  auth.password = std::move(password);
  return auth;
}

pamCredentialsAuth PAMCredentialsInteractiveAuth() { return pamCredentialsAuth{}; }

// The methods request carries no parameters, and its reply is judged in stageMethods.
std::optional<Message> pamCredentialsAuth::Start(Client&) { return NewRequestMessage("authenticator.methods", std::nullopt); }

std::optional<Message> pamCredentialsAuth::Next(const Message& message) {
  auto next = step(message);
  if (!next) {
    // Once complete holds a failure, Completion reports it and Client::converse returns before
    // waiting again.
    complete = std::unexpected(next.error());
    return std::nullopt;
  }
  return std::move(*next);
}

value::Result<std::optional<Message>> pamCredentialsAuth::step(const Message& message) {
  const auto* contents = message.Contents.get<value::Map>();
  if (contents == nullptr) return malformed();
  if (message.Reply) {
    // A missing status passes; a status that is nonzero or not an integer fails, e.g. a real 0.0
    // gives nullopt, which is unequal to 0.
    if (const value::Value* status = find(*contents, "status"); status && integerOf(*status) != 0) return malformed();
  }

  switch (expect) {
    case pamstage::stageMethods: {
      const value::Value* response = find(*contents, "response");
      const auto* methods = response ? response->get<value::Array>() : nullptr;
      if (methods == nullptr) return malformed();
      bool certificate = false, pam = false;
      // Non-string entries are skipped, and both flags are gathered over the whole list, so
      // certificate wins even when PAM is listed first.
      for (const value::Value& method : *methods) {
        if (const auto* name = method.get<std::string>()) {
          certificate = certificate || *name == "certificate";
          pam = pam || *name == "PAM";
        }
      }
      if (certificate) {
        expect = pamstage::stageCertificate;
        return authenticateRequest("certificate");
      }
      if (pam) {
        expect = pamstage::stageAuthenticate;
        return authenticateRequest("PAM");
      }
      return malformed();
    }
    case pamstage::stageAuthenticate:
      // The authenticate reply sends nothing; the daemon's converse requests drive the rest.
      expect = pamstage::stageConverse;
      return std::optional<Message>();
    case pamstage::stageConverse: {
      // A reply here answers the items just sent, and nothing follows until the next converse
      // request.
      if (message.Reply) return std::optional<Message>();
      const value::Value* name = find(*contents, "request");
      if (name == nullptr || *name != value::Value("authenticator.converse")) return malformed();
      const value::Value* parameters = find(*contents, "parameters");
      const auto* parameterMap = parameters ? parameters->get<value::Map>() : nullptr;
      if (parameterMap == nullptr) return malformed();
      const value::Value* items = find(*parameterMap, "items");
      const auto* itemList = items ? items->get<value::Array>() : nullptr;
      if (itemList == nullptr) return malformed();
      // An empty item list is the daemon's sign of success.
      if (itemList->empty()) {
        complete = value::Result<void>{};
        return std::optional<Message>();
      }
      auto answers = converse(*itemList);
      if (!answers) return std::unexpected(answers.error());
      return NewRequestMessage("authenticator.converse", value::Map{{"items", value::Value(std::move(*answers))}});
    }
    case pamstage::stageCertificate:
      complete = value::Result<void>{};
      return std::optional<Message>();
  }
  // Only a value outside the four stages reaches this line.
  return malformed();
}

// Answers are kept in prompt order, and a prompt answered with none adds no entry, so the list can
// be shorter than the prompts.
value::Result<value::Array> pamCredentialsAuth::converse(const value::Array& items) {
  value::Array answers;
  for (const value::Value& item : items) {
    const auto* fields = item.get<value::Map>();
    if (fields == nullptr) return malformed();
    const value::Value* typeValue = find(*fields, "type");
    const auto type = typeValue ? integerOf(*typeValue) : std::nullopt;
    if (!type || *type < 0) return malformed();
    const value::Value* message = find(*fields, "message");
    const auto* text = message ? message->get<std::string>() : nullptr;
    // Type 1 is a prompt; 2 is a text to show, and an empty one prints nothing; 3 is an error,
    // shown and then turned into failure; any other nonnegative type is skipped.
    switch (*type) {
      case 1:
        if (auto reply = answer(*fields); !reply) {
          return std::unexpected(reply.error());
        } else if (*reply) {
          answers.push_back(value::Map{{"message", value::Value(std::move(**reply))}});
        }
        break;
      case 2:
        if (text == nullptr) return malformed();
        if (!text->empty()) WriteDaemonText(output, *text, true);
        break;
      case 3:
        if (text) WriteDaemonText(output, *text, true);
        return malformed();
      default:
        break;
    }
  }
  return answers;
}

value::Result<std::optional<std::string>> pamCredentialsAuth::answer(const value::Map& item) {
  const value::Value* message = find(item, "message");
  const auto* prompt = message ? message->get<std::string>() : nullptr;
  if (autofill) {
    if (prompt == nullptr) return malformed();
    const std::string asked = value::asciiLower(*prompt);
    // Matching is case-insensitive through asciiLower, and the username words are checked first,
    // so a prompt naming both login and password gets the username.
    if (asked.find("username") != std::string::npos || asked.find("login") != std::string::npos) return username;
    if (asked.find("password") != std::string::npos) return password;
    return std::optional<std::string>();
  }
  if (prompt == nullptr) return malformed();
  const value::Value* echoValue = find(item, "echo");
  const bool* echo = echoValue ? echoValue->get<bool>() : nullptr;
  // A missing echo flag counts as echo on: the prompt is written and a whole line is read.
  if (echo == nullptr || *echo) {
    WriteDaemonText(output, *prompt, false);
    auto line = ReadLine(input);
    if (!line) return malformed();
    return std::optional<std::string>(std::move(*line));
  }
  // With echo off, ReadPassword writes the prompt through the callback, and a newline is written
  // after the hidden input succeeds.
  auto typed = ReadPassword(input, [&] { WriteDaemonText(output, *prompt, false); });
  if (!typed) return malformed();
  WriteDaemonText(output, "", true);
  return std::optional<std::string>(std::move(*typed));
}

}  // namespace lv
