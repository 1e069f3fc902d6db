#pragma once
#include <string>

namespace cli {

// Every option value of the command line; set only by the option parser.
struct Options {
  bool help = false;
  bool version = false;
  std::string url;
  bool verbose = false;
  std::string netrc;
  bool legal = false;
  bool browse = false;
  std::string format = "plist";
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
