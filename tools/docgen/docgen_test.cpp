#include "docgen.h"

#include <gtest/gtest.h>

#include <array>

namespace docgen {
namespace {

using cli::OptionDefinition;
using cli::ValueKind;

TEST(Docgen, EveryOptionOfTheTableIsDocumented) {
  EXPECT_EQ(documentationGaps(cli::optionDefinitions()), std::vector<std::string>{});
}

TEST(Docgen, GapsNameTheOption) {
  const std::array<OptionDefinition, 5> options{{
      {.name = "a", .help = "A.", .shorthandOf = "b"},
      {.name = "key", .help = "Key.", .text = &cli::Options::netrc},
      {.name = "mode", .help = "Mode.", .text = &cli::Options::format, .manual = "M.",
       .valueName = "mode", .valueKind = ValueKind::choice},
      {.name = "quiet", .help = "Quiet.", .flag = &cli::Options::verbose, .manual = "Q.",
       .valueKind = ValueKind::path},
      {.name = "x", .help = "X.", .flag = &cli::Options::help, .shorthandOf = "quiet"},
  }};
  EXPECT_EQ(documentationGaps(options), (std::vector<std::string>{
      "option -a: is a shorthand of no long option with the same value",
      "option -key: has no manual text",
      "option -key: names no value",
      "option -mode: has choices only if its value is a choice",
      "option -quiet: is a flag with a value kind",
      "option -x: is a shorthand of no long option with the same value",
  }));
}

TEST(Docgen, ManualOptionsAreRoffWithShorthandsBeside) {
  const std::array<OptionDefinition, 3> options{{
      {.name = "u", .help = "U.", .text = &cli::Options::url, .shorthandOf = "url"},
      {.name = "url", .help = "U.", .text = &cli::Options::url,
       .manual = "Like lv://<host>:<port>, not with -u-x or \\n; see -url.", .valueName = "URL",
       .valueKind = ValueKind::url},
      {.name = "verbose", .help = "V.", .flag = &cli::Options::verbose, .manual = ".Log."},
  }};
  const std::string page = ".TH LVCTL 1 \"May\" \"lvctl 0.1\" \"User Commands\"\n.SH OPTIONS\n"
      ".\\\" Options: written by tools/docgen from the option table in src/cli/option_parser.cpp.\n"
      "stale\n.\\\" End of the generated options.\n.SH FILES\n";
  auto written = manualPage(page, "9.8.7", options);
  ASSERT_TRUE(written.has_value()) << written.error().text();
  EXPECT_EQ(*written,
            ".TH LVCTL 1 \"May\" \"lvctl 9.8.7\" \"User Commands\"\n.SH OPTIONS\n"
            ".\\\" Options: written by tools/docgen from the option table in src/cli/option_parser.cpp.\n"
            ".TP\n\\fB\\-url\\fR, \\fB\\-u\\fR \\fIURL\\fR\n"
            "Like lv://\\fIhost\\fR:\\fIport\\fR, not with \\-u\\-x or \\en; see \\fB\\-url\\fR.\n"
            ".TP\n\\fB\\-verbose\\fR\n\\&.Log.\n"
            ".\\\" End of the generated options.\n.SH FILES\n");
  // Writing again gives the same page: the committed page is its own template.
  EXPECT_EQ(manualPage(*written, "9.8.7", options).value(), *written);
}

TEST(Docgen, ManualPageWithoutItsMarkersIsRefused) {
  for (const char* page : {".TH X 1 \"lvctl 1\"\n", ".TH X 1\n.\\\" Options: written by tools/docgen "
                           "from the option table in src/cli/option_parser.cpp.\n"
                           ".\\\" End of the generated options.\n"}) {
    EXPECT_FALSE(manualPage(page, "1", cli::optionDefinitions()).has_value()) << page;
  }
}

}  // namespace
}  // namespace docgen
