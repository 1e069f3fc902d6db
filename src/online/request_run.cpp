#include "online/request_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "api/response.h"
#include "cli/log.h"
#include "cli/standard_streams.h"
#include "json/json.h"
#include "online/connection.h"
#include "online/sign_in.h"
#include "plist/plist.h"

namespace online {

using cli::Format, cli::Options, cli::Reason, cli::fatal, cli::finishOutput, cli::formatNamed, cli::log, cli::writeOutput;

namespace {

// Waits for the reply to the request just sent, the time limit or the client's failure,
// whichever comes first.
lv::Message awaitReply(lv::Client& client, const std::shared_ptr<lv::ReplyChannel>& reply,
                       lv::Client::Clock::time_point deadline) {
  lv::Event event = client.Wait(reply, deadline);
  switch (event.kind) {
    case lv::Event::Kind::Reply: return std::move(event.message);
    case lv::Event::Kind::Failure: fatal(Reason::invalidSend, event.failure->text());
    default: fatal(Reason::invalidSend, value::ErrDeadlineExceeded().text());
  }
}

// Sends the request and gives the daemon's successful response. When the daemon answers that
// authentication is required, signs in and sends the same request again; asked again once
// signed in, the run ends. Any other failure ends the run too.
api::Response sendWithSignIn(Connection& connection, const Options& options,
                             const std::shared_ptr<lv::ReplyChannel>& reply, api::Request& request) {
  lv::Client& client = *connection.client;
  for (;;) {
    // Lent, not copied: a parameter may be as large as a gibibyte.
    if (auto sent = client.SendLending(request.Request, request.Parameters, reply); !sent)
      fatal(Reason::invalidSend, sent.error().text());
    // The limit is the reply's: a large request over a slow link takes what it takes to write,
    // bounded only by the progress it makes.
    if (auto flushed = client.Flush(); !flushed) fatal(Reason::invalidSend, flushed.error().text());
    const lv::Message message = awaitReply(client, reply, lv::Client::Clock::now() + lv::replyTimeLimit);

    auto response = api::NewResponse(message.Contents);
    if (!response) fatal(Reason::invalidReply, response.error().text());
    if (response->Status == api::StatusAuthenticationRequired) {
      if (client.Authenticated()) fatal(Reason::authorizationRequired, response->Status.String());
      log({"authentication required for", request.Request});
      signIn(connection, options);
      continue;
    }
    if (response->Status != api::StatusSuccess) fatal(Reason::responseError, response->Status.String());
    return std::move(*response);
  }
}

// Prints the results: a single one bare, several as one dictionary by request name. Output
// that never reached standard output ends the run as a failure.
void printResults(Format format, std::vector<value::Map::value_type> results) {
  const value::Value output = results.size() == 1 ? std::move(results.front().second)
                                                  : value::Value(value::Map::FromEntries(std::move(results)));
  auto encoded = format == Format::json ? json::Write(output) : plist::WriteXml(output);
  if (!encoded) fatal(Reason::illegalFormat, encoded.error().text());
  encoded->push_back('\n');
  writeOutput(*encoded);
  if (auto finished = finishOutput(); !finished) fatal(Reason::invalidOutput, finished.error().text());
}

}  // namespace

void runRequests(const Options& options, std::vector<api::Request>& requests) {
  // The dispatch has checked the word before reading any request; this only keeps a caller
  // that did not from printing in a format nobody asked for.
  const std::optional<Format> format = formatNamed(options.format);
  if (!format) fatal(Reason::invalidFormat, options.format);

  Connection connection = connect(options);
  if (options.authenticateOnConnect) signIn(connection, options);

  auto reply = connection.client->NewReplyChannel();
  // Results in arrival order, sorted once at the end: names in any order cost no shifting.
  std::vector<value::Map::value_type> results;
  std::unordered_map<std::string_view, std::size_t> resultOf;  // name -> its place in results
  for (api::Request& request : requests) {
    api::Response response = sendWithSignIn(connection, options, reply, request);
    if (response.Response.isNull()) continue;
    const auto [known, fresh] = resultOf.try_emplace(request.Request, results.size());
    if (fresh) {
      results.emplace_back(request.Request, std::move(response.Response));
    } else {
      log("duplicate request: " + request.Request);
      results[known->second].second = std::move(response.Response);
    }
  }

  printResults(*format, std::move(results));
  // The connection ends with the process; the session needs no orderly teardown.
  std::_Exit(0);
}

}  // namespace online
