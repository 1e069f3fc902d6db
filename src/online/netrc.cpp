#include "online/netrc.h"

#include <string>
#include <utility>

namespace online {

namespace {

// Stands for a word that may be part of a password.
constexpr std::string_view hiddenWord = "(hidden: it follows a password)";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Cuts the text into white-space-separated words, counting lines as it goes.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // The next word, or nothing at the end of the text.
  std::optional<std::string_view> word() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ == text_.size()) return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !isSpace(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  void skipLine() {
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  }

  // A macro body runs from the next line to the first empty line.
  void skipMacro() {
    skipLine();
    while (pos_ < text_.size()) {
      ++pos_;  // the line feed that ended the previous line
      ++line_;
      const std::size_t start = pos_;
      skipLine();
      if (pos_ == start) return;
    }
  }

  int line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

const NetrcEntry* Netrc::find(std::string_view host) const {
  const NetrcEntry* fallback = nullptr;
  for (const NetrcEntry& entry : entries) {
    if (entry.machine == host) return &entry;
    if (entry.machine.empty()) fallback = &entry;
  }
  return fallback;
}

value::Result<Netrc> parseNetrc(std::string_view text) {
  Netrc netrc;
  Scanner scanner(text);
  bool seenDefault = false;
  const auto error = [&](std::string_view message) {
    return value::fail("line " + std::to_string(scanner.line()) + ": " + std::string(message));
  };
  // A keyword's value: the next word, or empty text at the end of the file.
  const auto valueWord = [&] { return std::string(scanner.word().value_or(std::string_view())); };
  // A stray word right after a password is most likely the rest of a password with a space in
  // it, so the message must not quote it.
  bool afterPassword = false;

  while (const auto keyword = scanner.word()) {
    const bool followsPassword = std::exchange(afterPassword, false);
    if (keyword->starts_with('#')) {
      scanner.skipLine();
    } else if (*keyword == "machine") {
      if (seenDefault) return error("default token must appear after all machine tokens");
      netrc.entries.push_back({valueWord()});
    } else if (*keyword == "default") {
      if (seenDefault) return error("multiple default token");
      seenDefault = true;
      netrc.entries.push_back({});
    } else if (*keyword == "login" || *keyword == "password" || *keyword == "account") {
      NetrcEntry* entry = netrc.entries.empty() ? nullptr : &netrc.entries.back();
      std::string NetrcEntry::*field = *keyword == "login"      ? &NetrcEntry::login
                                       : *keyword == "password" ? &NetrcEntry::password
                                                                : &NetrcEntry::account;
      if (entry == nullptr || !(entry->*field).empty()) {
        // The login message ends with a space; the other two do not.
        return error(*keyword == "login" ? "unexpected token login "
                                         : "unexpected token " + std::string(*keyword));
      }
      entry->*field = valueWord();
      afterPassword = field == &NetrcEntry::password;
    } else if (*keyword == "macdef") {
      valueWord();
      scanner.skipMacro();
    } else {
      return error("keyword expected; got " + std::string(followsPassword ? hiddenWord : *keyword));
    }
  }
  return netrc;
}

}  // namespace online
