#include "online/sign_in.h"

#include "cli/log.h"
#include "net/lv/auth_pam.h"
#include "online/netrc.h"
#include "value/format.h"
#include "value/whole_file.h"

namespace online {

using cli::Options, cli::Reason, cli::fatal, cli::log;

void signIn(Connection& connection, const Options& options) {
  const Url& url = connection.url;
  lv::pamCredentialsAuth conversation = lv::PAMCredentialsInteractiveAuth();

  if (url.password) {
    log("using authentication from url; see RFC 2396 why this is not recommended. use -netrc");
    conversation = lv::PAMCredentialsAuth(url.username.value_or(""), *url.password);
  }

  if (!options.netrc.empty()) {
    // Read anew on every sign-in.
    auto text = value::ReadFile(options.netrc, value::credentialLimit);
    auto netrc = text ? parseNetrc(*text) : std::unexpected(text.error());
    if (!netrc) fatal(Reason::invalidNetrc, value::quote(options.netrc) + ": " + netrc.error().text());
    log({"searching netrc for machine:", url.host});
    if (const NetrcEntry* entry = netrc->find(url.host)) {
      log({"using credentials from netrc file:", options.netrc});
      conversation = lv::PAMCredentialsAuth(entry->login, entry->password);
    } else {
      log({"netrc empty for machine:", url.host});
    }
  }

  if (auto signedIn = connection.client->Auth(conversation); !signedIn) {
    fatal(Reason::authenticationFailed, signedIn.error().text());
  }
}

}  // namespace online
