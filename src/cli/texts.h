#pragma once
// The tool's fixed texts: its identity, the help's request-notation text and the legal notices.
// All are constants in read-only data, so printing them costs no start-up work.
#include <span>
#include <string_view>

#include "cli/build_settings.h"

namespace cli {

inline constexpr std::string_view versionLine = "tarnwick.lumivane.lvctl v" LV_TOOL_VERSION "\n";
// Sent with parameter fetches over the network.
inline constexpr std::string_view userAgent = "tarnwick.lumivane.lvctl/" LV_TOOL_VERSION;

// Printed on standard output by -help, after the usage listing on standard error.
extern const std::string_view requestNotationHelp;
// Printed by -legal, the pieces written in order: our notice, then one section per library
// the program uses.
std::span<const std::string_view> legalNotices();

}  // namespace cli
