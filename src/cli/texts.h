#pragma once
// The tool's fixed texts: its identity, the help's request-notation text and the legal notices.
// All are constants in read-only data, so printing them costs no start-up work.
#include <span>
#include <string_view>

namespace cli {

inline constexpr std::string_view toolVersion = "5.10.0";
inline constexpr std::string_view versionLine = "tarnwick.lumivane.lvctl v5.10.0\n";
// Sent with parameter fetches over the network.
inline constexpr std::string_view userAgent = "tarnwick.lumivane.lvctl/5.10.0";

// Printed on standard output by -help, after the usage listing on standard error.
extern const std::string_view requestNotationHelp;
// Printed by -legal, the pieces written in order: our notice, then one section per library
// the program uses.
std::span<const std::string_view> legalNotices();

}  // namespace cli
