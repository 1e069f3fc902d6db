#include "cli/run.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "cli/file_configuration.h"
#include "cli/file_configuration_install.h"
#include "cli/log.h"
#include "cli/online_modes.h"
#include "cli/option_parser.h"
#include "cli/request_notation.h"
#include "cli/standard_streams.h"
#include "cli/texts.h"
#include "debug/debug.h"
#include "parameter/coerce.h"
#include "parameter/preprocess.h"
#include "suntrigger/next_time.h"
#include "value/whole_file.h"

namespace cli {

namespace {

void print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// The reserved modes report failures bare: the text alone on standard error, no line feed.
int failBare(const value::Error& error, int status) {
  print(stderr, error.text());
  return status;
}

// The end of the offline modes that print before the log exists: lost output is status 1 with
// its reason on standard error, bare in the reserved modes, else as a line like an option error.
enum class ErrorForm { Bare, Line };
int finishMode(ErrorForm form) {
  auto finished = finishOutput();
  if (finished) return 0;
  if (form == ErrorForm::Bare) return failBare(finished.error(), 1);
  print(stderr, finished.error().text() + "\n");
  return 1;
}

int sunTrigger() {
  auto input = value::ReadAll(STDIN_FILENO, "/dev/stdin", value::sunTriggerLimit);
  if (!input) return failBare(input.error(), 1);
  auto next = suntrigger::NextTime(*input);
  if (!next) return failBare(next.error(), 2);
  writeOutput(*next);
  writeOutput("\n");
  return finishMode(ErrorForm::Bare);
}

// Set once the log is: from then on a failure is a fatal log line.
std::atomic<bool> logIsSetUp = false;
// Freed when memory runs out, so that the message about it can still be made.
char* memoryReserve = nullptr;

// Whatever runs out of memory, on whichever thread, ends the process as an ordinary failure
// ("out of memory", status 1), never as an abort by an uncaught exception.
[[noreturn]] void outOfMemory() {
  static std::atomic_flag entered = ATOMIC_FLAG_INIT;
  if (entered.test_and_set()) std::_Exit(1);  // a second thread, or the message itself failed
  delete[] memoryReserve;
  if (logIsSetUp) fatal(Reason::outOfMemory);
  print(stderr, "out of memory");
  std::fflush(stderr);
  std::quick_exit(1);
}

}  // namespace

void handleOutOfMemory() { std::set_new_handler(outOfMemory); }

namespace {

// For the modes after the log set-up: a module that cannot be loaded is a fatal log line.
const OnlineModes& onlineModesOrFatal() {
  auto modes = loadOnlineModes();
  if (!modes) fatal(Reason::moduleUnavailable, modes.error().text());
  return **modes;
}

}  // namespace

int run(int argc, char** argv) {
  // The handler comes before the first allocation, the reserve's own included.
  handleOutOfMemory();
  memoryReserve = new char[64 << 10];
  occupyClosedStandardDescriptors();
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
    writeOutput(requestNotationHelp);
    return finishMode(ErrorForm::Line);
  }
  if (options.version) {
    writeOutput(versionLine);
    return finishMode(ErrorForm::Line);
  }
  if (options.legal) {
    for (std::string_view part : legalNotices()) writeOutput(part);
    return finishMode(ErrorForm::Line);
  }
  if (!options.debug.empty()) {
    // The path is only meaningful where debugging is supported.
    if (auto done = debug::Debug(options.debug); !done) return failBare(done.error(), 1);
    return 0;
  }
  if (options.certCreate) {
    auto modes = loadOnlineModes();
    if (!modes) return failBare(value::Error(reasonMessage(Reason::moduleUnavailable, modes.error().text())), 1);
    auto bundle = (*modes)->createIdentity();
    if (!bundle) return failBare(bundle.error(), 1);
    writeOutput(*bundle);
    return finishMode(ErrorForm::Bare);
  }
  if (options.sunTrigger) return sunTrigger();

  setLogEnabled(options.verbose);
  logIsSetUp = true;

  if (options.browse) {
    onlineModesOrFatal().browse();
    std::abort();  // browsing ends the process itself
  }

  // The request run's options are checked before any request or parameter source is read: a
  // mistyped -format must not fetch, read or apply anything whose results are then lost.
  if (options.toFileConfiguration.empty() && !options.asFileConfiguration) {
    if (auto checked = checkRequestRunOptions(options); !checked) fatal(checked.error().reason, checked.error().detail);
  }
  std::vector<api::Request> requests;
  if (!options.fromFileConfiguration.empty()) {
    requests = readFileConfiguration(options.fromFileConfiguration);
  } else {
    auto fromWords =
        requestsFromArguments(parsed->words, {parameter::Preprocess, parameter::CoerceForKey});
    if (!fromWords) fatal(Reason::invalidArguments, fromWords.error().text());
    requests = std::move(*fromWords);
  }
  if (!options.toFileConfiguration.empty()) writeFileConfiguration(options.toFileConfiguration, requests);
  if (options.asFileConfiguration) applyFileConfiguration(requests);
  onlineModesOrFatal().runRequests(options, requests);
  std::abort();  // the request run ends the process itself
}

}  // namespace cli
