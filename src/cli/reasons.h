#pragma once
// The reasons a failed run gives, by the words its log line begins with. Every fatal failure
// names one, so the table is every prefix the program prints; the manual's DIAGNOSTICS list is
// written from it (tools/docgen), so the two cannot drift apart.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#ifdef LV_OWN_EXPECTED
#include "value/expected.h"
#endif

namespace cli {

enum class Reason {
  invalidArguments,
  unreadableFileConfiguration,
  invalidFormat,
  moduleUnavailable,
  localServiceUnavailable,
  invalidUrl,
  networkServiceUnavailable,
  invalidPinnedKey,
  invalidConnection,
  invalidClientCertificate,
  invalidSend,
  invalidReply,
  responseError,
  authorizationRequired,
  authenticationFailed,
  invalidNetrc,
  illegalFormat,
  invalidOutput,
  invalidBrowse,
  encodingRequests,
  fileConfiguration,
  noRequests,
  macosRequired,
  user,
  rootRequired,
  outOfMemory,
};

struct ReasonEntry {
  Reason reason;
  // What the message begins with, its separator included ("invalid URL: "); the detail follows.
  // Empty for the one failure that is its source's message alone.
  std::string_view prefix;
  // The manual's sentence: plain text, as the option table's (<word> a placeholder, -name an
  // option).
  std::string_view manual;
};

// In the order the manual lists them; one entry per Reason.
std::span<const ReasonEntry> reasonTable();

// The log line's message: the reason's prefix and the detail.
std::string reasonMessage(Reason reason, std::string_view detail = {});

// A failure that a function hands up with its reason, for a caller that ends the run with it.
struct ReasonedFailure {
  Reason reason;
  std::string detail;
  std::string text() const { return reasonMessage(reason, detail); }
};
#ifdef LV_OWN_EXPECTED
using ReasonedResult = value::Expected<void, ReasonedFailure>;
#else
using ReasonedResult = std::expected<void, ReasonedFailure>;
#endif

}  // namespace cli
