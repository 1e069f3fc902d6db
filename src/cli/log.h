#pragma once
// The progress log: discarded unless -verbose, then standard error with a local date-time prefix.
#include <initializer_list>
#include <string_view>

#include "cli/reasons.h"

namespace cli {

// Chooses the log's output once, at the log set-up of the dispatch.
void setLogEnabled(bool enabled);
bool logEnabled();

// One line: operands joined by single spaces, a line feed added when the text lacks one.
void log(std::initializer_list<std::string_view> operands);
inline void log(std::string_view message) { log({message}); }

// A fatal error: one log line, the reason's prefix and the detail ("invalid URL: " + why), then
// exit status 1 at once, with no clean-up but what was registered with std::at_quick_exit (a
// temporary file's removal). Like every log line it is silent without -verbose: then the exit
// status alone tells of the failure. The modes that must show their failure
// whatever -verbose says write it to standard error themselves.
[[noreturn]] void fatal(Reason reason, std::string_view detail = {});

}  // namespace cli
