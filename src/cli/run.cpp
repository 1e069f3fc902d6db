#include "cli/run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "cert/selfsigned/self_signed_certificate.h"
#include "cli/file_configuration.h"
#include "cli/log.h"
#include "cli/option_parser.h"
#include "cli/request_notation.h"
#include "cli/request_run.h"
#include "cli/texts.h"
#include "debug/debug.h"
#include "net/mdns/browse.h"
#include "parameter/coerce.h"
#include "parameter/preprocess.h"
#include "suntrigger/next_time.h"
#include "value/whole_file.h"

namespace cli {

namespace {

constexpr std::chrono::seconds browseTimeout{30};

void print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// The reserved modes report failures bare: the text alone on standard error, no line feed.
int failBare(const value::Error& error, int status) {
  print(stderr, error.text());
  return status;
}

int sunTrigger() {
  auto input = value::ReadAll(STDIN_FILENO, "/dev/stdin");
  if (!input) return failBare(input.error(), 1);
  auto next = suntrigger::NextTime(*input);
  if (!next) return failBare(next.error(), 2);
  print(stdout, *next);
  print(stdout, "\n");
  return 0;
}

[[noreturn]] void browse() {
  auto browsed = mdns::BrowseServices(browseTimeout, "", "_lv._tcp.", [](const std::string& host) {
    const std::string line = "dnssd://" + host + "\n";
    print(stdout, line);
    std::fflush(stdout);
  });
  if (!browsed) fatal("invalid: " + browsed.error().text());
  // Names still on their way are dropped: the time limit is the end of the mode.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int run(int argc, char** argv) {
  parameter::setUserAgent(std::string(userAgent));
  const std::string_view program = argc > 0 ? argv[0] : "lvctl";
  auto parsed = parseOptions(std::span<char* const>(argv, argc).subspan(argc > 0 ? 1 : 0));
  if (!parsed) {
    std::string text = parsed.error().text();
    text += '\n';
    text += usage(program);
    print(stderr, text);
    return 2;
  }
  const Options& options = parsed->options;

  if (options.help) {
    print(stderr, usage(program));
    print(stdout, requestNotationHelp);
    return 0;
  }
  if (options.version) {
    print(stdout, versionLine);
    return 0;
  }
  if (options.legal) {
    for (std::string_view part : legalNotices()) print(stdout, part);
    return 0;
  }
  if (!options.debug.empty()) {
    // The path is only meaningful where debugging is supported.
    if (auto done = debug::Debug(options.debug); !done) return failBare(done.error(), 1);
    return 0;
  }
  if (options.certCreate) {
    auto bundle = selfsigned::SelfSignedCertificate(10 * 365, selfsigned::BundlePassword());
    if (!bundle) return failBare(bundle.error(), 1);
    print(stdout, *bundle);
    return 0;
  }
  if (options.sunTrigger) return sunTrigger();

  setLogEnabled(options.verbose);

  if (options.browse) browse();

  std::vector<api::Request> requests;
  if (!options.fromFileConfiguration.empty()) {
    requests = readFileConfiguration(options.fromFileConfiguration);
  } else {
    auto fromWords =
        requestsFromArguments(parsed->words, {parameter::Preprocess, parameter::CoerceForKey});
    if (!fromWords) fatal("invalid arguments: " + fromWords.error().text());
    requests = std::move(*fromWords);
  }
  if (!options.toFileConfiguration.empty()) writeFileConfiguration(options.toFileConfiguration, requests);
  if (options.asFileConfiguration) applyFileConfiguration(requests);
  runRequests(options, requests);
}

}  // namespace cli
