#pragma once
// Writes the manual page's OPTIONS section and DIAGNOSTICS list, the bash, zsh and fish
// completions and the command line's fuzz dictionary from the option table, the reason table and
// the request notation's tables, so the usage listing, the manual, the completions, the fuzzer's
// words, what the program accepts and what it reports cannot drift apart.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_parser.h"
#include "cli/reasons.h"
#include "value/error.h"

namespace docgen {

// One line per option whose documentation is missing or inconsistent; empty when all is well.
std::vector<std::string> documentationGaps(std::span<const cli::OptionDefinition> options);

// The page with its generated regions (each between its begin and end comment lines: the
// options, and DIAGNOSTICS' reasons of a failed run) replaced and the version field of its .TH
// line set; fails when the page lacks any of them.
value::Result<std::string> manualPage(std::string_view page, std::string_view version,
                                      std::span<const cli::OptionDefinition> options,
                                      std::span<const cli::ReasonEntry> reasons);

// A completion script: its template (completions/*.in) without the template's "##" notes and
// with each @NAME@ filled from the options and from the request notation's types and sources as
// the parameter module runs them; fails when the template names something unknown.
value::Result<std::string> bashCompletion(std::string_view templateText,
                                          std::span<const cli::OptionDefinition> options);
value::Result<std::string> zshCompletion(std::string_view templateText,
                                         std::span<const cli::OptionDefinition> options);
value::Result<std::string> fishCompletion(std::string_view templateText,
                                          std::span<const cli::OptionDefinition> options);

// The fuzz dictionary of the command line (fuzz/command_line.dict) from its template: @OPTIONS@,
// @VALUES@ (the choices and URL beginnings the options offer), @TYPES@ (":type=") and @SOURCES@
// ("(source:") become one dictionary entry a line.
value::Result<std::string> fuzzDictionary(std::string_view templateText,
                                          std::span<const cli::OptionDefinition> options);

}  // namespace docgen
