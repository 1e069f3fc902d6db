#include "cli/option_parser.h"

#include <array>
#include <string_view>

#include "value/format.h"

namespace cli {

namespace {

// A shorthand points at the same member as its long name, so the last one given wins.
struct OptionDefinition {
  std::string_view name;
  std::string_view help;
  bool Options::*flag = nullptr;
  std::string Options::*text = nullptr;
  std::string_view defaultText = {};
};

constexpr auto flag(std::string_view name, bool Options::*member, std::string_view help) {
  return OptionDefinition{name, help, member, nullptr};
}
constexpr auto text(std::string_view name, std::string Options::*member, std::string_view help,
                    std::string_view defaultText = {}) {
  return OptionDefinition{name, help, nullptr, member, defaultText};
}

// Kept in byte order of the names: the usage listing is printed in this order.
constexpr std::array optionDefinitions{
    flag("as-file-configuration", &Options::asFileConfiguration,
         "Use file configuration to apply requests without responses (macOS only)."),
    flag("authenticate-on-connect", &Options::authenticateOnConnect,
         "Authenticate after connecting before requests."),
    flag("browse", &Options::browse,
         "List clients in the local DNS Service Discovery (dnssd://) domain."),
    flag("cert-create", &Options::certCreate, "Reserved for Tarnwick."),
    text("client-certificate", &Options::clientCertificate,
         "Path to client PEM encoded X.509 certificate"),
    text("client-key", &Options::clientKey, "Path to client PEM encoded X.509 key"),
    text("debug", &Options::debug, "Path to write debugging information for Tarnwick and exit."),
    text("file-configuration", &Options::toFileConfiguration,
         "Path to write requests for file configuration then exit; dash (-) for stdout. "
         "Deprecated, prefer 'to-file-configuration'."),
    text("format", &Options::format, "Output format (plist, json).", "plist"),
    text("from-file-configuration", &Options::fromFileConfiguration,
         "Path to read requests from file configuration then exit; dash (-) for stdin"),
    flag("h", &Options::help, "Show this help message and exit. (shorthand)"),
    flag("help", &Options::help, "Show this help message and exit."),
    flag("legal", &Options::legal, "Show legal notices and exit."),
    text("netrc", &Options::netrc, "Path to netrc file for authentication"),
    flag("sun-trigger", &Options::sunTrigger, "Reserved for Tarnwick."),
    text("to-file-configuration", &Options::toFileConfiguration,
         "Path to write requests for file configuration then exit; dash (-) for stdout"),
    text("u", &Options::url, "URL to connect to (lv://, dnssd://). (shorthand)"),
    text("url", &Options::url, "URL to connect to (lv://, dnssd://)."),
    flag("v", &Options::version, "Show version details and exit. (shorthand)"),
    flag("verbose", &Options::verbose, "Show progress and debugging information."),
    flag("version", &Options::version, "Show version details and exit."),
};

consteval bool sortedByName() {
  for (std::size_t i = 1; i < optionDefinitions.size(); ++i) {
    if (!(optionDefinitions[i - 1].name < optionDefinitions[i].name)) return false;
  }
  return true;
}
static_assert(sortedByName());

const OptionDefinition* findOption(std::string_view name) {
  for (const OptionDefinition& option : optionDefinitions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool parseBoolean(std::string_view text, bool& result) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return result = true, true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return result = false, true;
  }
  return false;
}

}  // namespace

value::Result<ParsedCommandLine> parseOptions(std::span<char* const> arguments) {
  ParsedCommandLine parsed;
  std::size_t i = 0;
  while (i < arguments.size()) {
    const std::string_view argument = arguments[i];
    if (argument.size() < 2 || argument[0] != '-') break;  // a word, or a lone "-"
    std::size_t dashes = 1;
    if (argument[1] == '-') {
      dashes = 2;
      if (argument.size() == 2) {  // "--" ends the options and is dropped
        ++i;
        break;
      }
    }
    std::string_view name = argument.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return value::fail("bad flag syntax: " + std::string(argument));
    }
    ++i;
    bool joined = false;
    std::string_view joinedValue;
    if (std::size_t equals = name.find('='); equals != std::string_view::npos) {
      joined = true;
      joinedValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionDefinition* option = findOption(name);
    if (option == nullptr) {
      return value::fail("flag provided but not defined: -" + std::string(name));
    }
    if (option->flag) {
      bool on = true;
      if (joined && !parseBoolean(joinedValue, on)) {
        return value::fail("invalid boolean value " + value::quote(joinedValue) + " for -" +
                           std::string(name) + ": parse error");
      }
      parsed.options.*option->flag = on;
      continue;
    }
    if (!joined) {
      // A separate value is taken as it is, even when it begins with a dash.
      if (i == arguments.size()) {
        return value::fail("flag needs an argument: -" + std::string(name));
      }
      joinedValue = arguments[i++];
    }
    parsed.options.*option->text = std::string(joinedValue);
  }
  parsed.words.assign(arguments.begin() + i, arguments.end());
  return parsed;
}

std::string usage(std::string_view program) {
  std::string out;
  out.reserve(2048);
  out += "Usage of ";
  out += program;
  out += ":\n";
  for (const OptionDefinition& option : optionDefinitions) {
    const std::size_t start = out.size();
    out += "  -";
    out += option.name;
    if (option.text) out += " string";
    // One-letter boolean names fit before the tab stop; every other entry takes two lines.
    out += out.size() - start <= 4 ? "\t" : "\n    \t";
    out += option.help;
    if (!option.defaultText.empty()) {
      out += " (default ";
      out += value::quote(option.defaultText);
      out += ')';
    }
    out += '\n';
  }
  return out;
}

}  // namespace cli
