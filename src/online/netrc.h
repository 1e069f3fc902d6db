#pragma once
// The netrc file of ftp clients: machine entries with login, password and account.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "value/error.h"

namespace online {

struct NetrcEntry {
  std::string machine;  // empty for the default entry
  std::string login;
  std::string password;
  std::string account;
};

struct Netrc {
  std::vector<NetrcEntry> entries;

  // The first entry named exactly `host` (case and port count), else the default entry.
  const NetrcEntry* find(std::string_view host) const;
};

// Syntax errors read "line N: message".
value::Result<Netrc> parseNetrc(std::string_view text);

}  // namespace online
