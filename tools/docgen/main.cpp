// lvctl-docgen KIND OUTPUT TEMPLATE [VERSION]: writes the manual page (KIND "manual", from the
// page TEMPLATE with the version VERSION), the bash, zsh or fish completion or the command line's
// fuzz dictionary (KIND "dict") from its template, with lvctl's tables filled in. It refuses to write anything while an option lacks its
// documentation.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "docgen.h"

namespace {

int failed(const std::string& message) {
  std::cerr << "lvctl-docgen: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view kind = argc > 1 ? argv[1] : "";
  const bool manual = kind == "manual";
  if (argc != (manual ? 5 : 4)) {
    return failed("usage: lvctl-docgen manual|bash|zsh|fish|dict OUTPUT TEMPLATE [VERSION]");
  }
  const auto options = cli::optionDefinitions();
  if (auto gaps = docgen::documentationGaps(options); !gaps.empty()) {
    for (const std::string& gap : gaps) std::cerr << "lvctl-docgen: " << gap << '\n';
    return failed("document every option in src/cli/option_parser.cpp");
  }

  std::ifstream in(argv[3], std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  if (!in) return failed(std::string("cannot read ") + argv[3]);
  const std::string input = read.str();

  value::Result<std::string> generated;
  if (manual) {
    generated = docgen::manualPage(input, argv[4], options, cli::reasonTable());
  } else if (kind == "bash") {
    generated = docgen::bashCompletion(input, options);
  } else if (kind == "zsh") {
    generated = docgen::zshCompletion(input, options);
  } else if (kind == "fish") {
    generated = docgen::fishCompletion(input, options);
  } else if (kind == "dict") {
    generated = docgen::fuzzDictionary(input, options);
  } else {
    return failed("unknown kind: " + std::string(kind));
  }
  if (!generated) return failed(std::string(argv[3]) + ": " + generated.error().text());
  const std::string& text = *generated;

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return failed(std::string("cannot write ") + argv[2]);
  return 0;
}
