// lvctl-docgen KIND OUTPUT [PAGE VERSION]: writes the manual page (KIND "manual", from the page
// PAGE with the version VERSION) or the bash, zsh or fish completion from the option table. It
// refuses to write anything while an option lacks its documentation.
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
  if (argc != (manual ? 5 : 3)) {
    return failed("usage: lvctl-docgen manual|bash|zsh|fish OUTPUT [PAGE VERSION]");
  }
  const auto options = cli::optionDefinitions();
  if (auto gaps = docgen::documentationGaps(options); !gaps.empty()) {
    for (const std::string& gap : gaps) std::cerr << "lvctl-docgen: " << gap << '\n';
    return failed("document every option in src/cli/option_parser.cpp");
  }

  std::string text;
  if (manual) {
    std::ifstream in(argv[3], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    if (!in) return failed(std::string("cannot read ") + argv[3]);
    auto generated = docgen::manualPage(page.str(), argv[4], options);
    if (!generated) return failed(std::string(argv[3]) + ": " + generated.error().text());
    text = *generated;
  } else if (kind == "bash") {
    text = docgen::bashCompletion(options);
  } else if (kind == "zsh") {
    text = docgen::zshCompletion(options);
  } else if (kind == "fish") {
    text = docgen::fishCompletion(options);
  } else {
    return failed("unknown kind: " + std::string(kind));
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return failed(std::string("cannot write ") + argv[2]);
  return 0;
}
