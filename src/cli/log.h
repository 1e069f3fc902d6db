#pragma once
// The progress log: discarded unless -verbose, then standard error with a local date-time prefix.
#include <string_view>
#include <initializer_list>

namespace cli {

// Chooses the log's output once, at the log set-up of the dispatch.
void setLogEnabled(bool enabled);
bool logEnabled();

// One line: operands joined by single spaces, a line feed added when the text lacks one.
void log(std::initializer_list<std::string_view> operands);
inline void log(std::string_view message) { log({message}); }

// A fatal error: one log line, then exit status 1 at once, with no clean-up.
[[noreturn]] void fatal(std::string_view message);
// The same for a message made of a fixed prefix and a detail ("invalid URL: " and the reason).
[[noreturn]] void fatal(std::string_view prefix, std::string_view detail);

}  // namespace cli
