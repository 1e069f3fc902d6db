#pragma once
// The credentials conversation: asks for the daemon's sign-in methods, prefers the
// certificate method, and otherwise answers the PAM prompts from stored credentials or at the
// terminal.
#include <optional>
#include <string>

#include "net/lv/auth.h"

namespace lv {

enum class pamstage { stageMethods = 0, stageAuthenticate = 1, stageConverse = 2, stageCertificate = 3 };

class pamCredentialsAuth final : public Auth {
 public:
  std::optional<Message> Start(Client& client) override;
  std::optional<Message> Next(const Message& message) override;
  std::optional<value::Result<void>> Completion() const override { return complete; }

  bool autofill = false;
  std::string username;
  std::string password;
  pamstage expect = pamstage::stageMethods;
  // Answers come from standard input; prompts and daemon texts go to standard error, so that
  // standard output carries only results (and the person at a redirected terminal sees them).
  // Tests may set others.
  int input = 0;
  int output = 2;

 private:
  friend pamCredentialsAuth PAMCredentialsAuth(std::string, std::string);
  std::optional<value::Result<void>> complete;

  value::Result<std::optional<Message>> step(const Message& message);
  value::Result<value::Array> converse(const value::Array& items);
  // A prompt's answer, or none for a prompt that stored credentials cannot answer.
  value::Result<std::optional<std::string>> answer(const value::Map& item);
};

pamCredentialsAuth PAMCredentialsAuth(std::string username, std::string password);
pamCredentialsAuth PAMCredentialsInteractiveAuth();

}  // namespace lv
