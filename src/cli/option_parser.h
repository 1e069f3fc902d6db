#pragma once
// The command-line option parser: one or two dashes, joined or separate values, and the usage
// listing that goes with it. Scripts depend on every rule and text here.
//
// The option table is also the one source of the manual page's OPTIONS section and of the shell
// completions (tools/docgen), so each entry carries their text and the kind of its value.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/reasons.h"
#include "value/error.h"

namespace cli {

// What a text option's value is, so a shell can offer candidates for it.
enum class ValueKind { none, path, url, choice };

struct OptionDefinition {
  std::string_view name;
  // The usage listing's line: fixed text that scripts and people read.
  std::string_view help;
  // A shorthand points at the same member as its long name, so the last one given wins.
  bool Options::*flag = nullptr;
  std::string Options::*text = nullptr;
  std::string_view defaultText = {};
  // For the manual and the completions. A shorthand names its long option and is documented
  // with it; every other option has a manual paragraph, and a text option names its value.
  std::string_view shorthandOf = {};
  std::string_view manual = {};
  std::string_view valueName = {};
  ValueKind valueKind = ValueKind::none;
  // What a shell offers for the value, separated by single spaces: the values of a choice, or
  // the beginnings (schemes) of a URL.
  std::string_view choices = {};
  // For a text option whose value has a syntax: refuses a malformed value as an option error.
  value::Result<void> (*check)(std::string_view value) = nullptr;
  // For an option that only the request run reads: refuses a value it cannot use with the run's
  // fatal failure (status 1), once the log is set up and before any request is read, so that the
  // modes that ignore the option still ignore its value.
  ReasonedResult (*runCheck)(std::string_view value) = nullptr;
};

// Every option, in byte order of the names: the order of the usage listing.
std::span<const OptionDefinition> optionDefinitions();

struct ParsedCommandLine {
  Options options;
  // The words after the options, for the request notation.
  std::vector<std::string> words;
};

// Parses the arguments after the program name. The error text is the one-line option error
// (without line feed) that precedes the usage listing.
value::Result<ParsedCommandLine> parseOptions(std::span<char* const> arguments);

// The option table's run checks (OptionDefinition::runCheck) on the final values.
ReasonedResult checkRequestRunOptions(const Options& options);

// The usage listing, "Usage of <program>:" then one entry per option in byte order of names.
std::string usage(std::string_view program);

}  // namespace cli
