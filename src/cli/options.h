#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The result formats: -format's words, in the order of Format, and its default. The option
// table and the request run both read them here.
enum class Format { plist, json };
inline constexpr std::string_view formatChoices = "plist json";
inline constexpr std::string_view defaultFormat = "plist";
// The format a -format word names, or none.
std::optional<Format> formatNamed(std::string_view word);

// Every option value of the command line; set only by the option parser.
struct Options {
  bool help = false;
  bool version = false;
  std::string url;
  bool verbose = false;
  std::string netrc;
  bool legal = false;
  bool browse = false;
  std::string format{defaultFormat};
  bool authenticateOnConnect = false;
  std::string clientCertificate;
  std::string clientKey;
  std::string pinnedKey;
  std::string debug;
  std::string toFileConfiguration;
  std::string fromFileConfiguration;
  bool asFileConfiguration = false;
  bool certCreate = false;
  bool sunTrigger = false;
};

}  // namespace cli
