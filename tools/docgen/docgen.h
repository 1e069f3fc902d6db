#pragma once
// Writes the manual page's OPTIONS section and the bash, zsh and fish completions from the option
// table, so the usage listing, the manual and the completions cannot drift apart.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_parser.h"
#include "value/error.h"

namespace docgen {

// One line per option whose documentation is missing or inconsistent; empty when all is well.
std::vector<std::string> documentationGaps(std::span<const cli::OptionDefinition> options);

// The page with its generated region (between the begin and end comment lines) replaced and the
// version field of its .TH line set; fails when the page lacks either.
value::Result<std::string> manualPage(std::string_view page, std::string_view version,
                                      std::span<const cli::OptionDefinition> options);

std::string bashCompletion(std::span<const cli::OptionDefinition> options);
std::string zshCompletion(std::span<const cli::OptionDefinition> options);
std::string fishCompletion(std::span<const cli::OptionDefinition> options);

}  // namespace docgen
