#pragma once
// The command-line option parser: one or two dashes, joined or separate values, and the usage
// listing that goes with it. Scripts depend on every rule and text here.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "value/error.h"

namespace cli {

struct ParsedCommandLine {
  Options options;
  // The words after the options, for the request notation.
  std::vector<std::string> words;
};

// Parses the arguments after the program name. The error text is the one-line option error
// (without line feed) that precedes the usage listing.
value::Result<ParsedCommandLine> parseOptions(std::span<char* const> arguments);

// The usage listing, "Usage of <program>:" then one entry per option in byte order of names.
std::string usage(std::string_view program);

}  // namespace cli
