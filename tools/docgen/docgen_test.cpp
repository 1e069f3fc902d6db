/*
 * Tests the documentation generator on small hand-built option and reason tables and on the
 * program's own tables. The cases cover option gaps reported by name, the manual page's generated
 * regions and its .TH version rewritten as roff, and rewriting a written page leaving it
 * unchanged. They also cover pages missing a marker being refused, completion templates and the
 * fuzz dictionary filled from the parameter module's word lists, and unknown @NAME@ words rejected
 * with a message naming them.
 */
#include "docgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "parameter/coerce.h"
#include "parameter/preprocess.h"

namespace docgen {
namespace {

using cli::OptionDefinition;
using cli::ValueKind;

// Begin and end lines of the reasons region around a "stale" body; tests append it so a page
// passes the marker check, and the expected output shows that body replaced, by nothing when no
// reasons are given.
const std::string reasonMarkers =
    ".\\\" Reasons: written by tools/docgen from the reason table in src/cli/reasons.cpp.\n"
    "stale\n.\\\" End of the generated reasons.\n";

// The generator tool refuses to write anything while this list is non-empty, so a gap in the real
// table shows up here first.
TEST(Docgen, EveryOptionOfTheTableIsDocumented) {
  EXPECT_EQ(documentationGaps(cli::optionDefinitions()), std::vector<std::string>{});
}

TEST(Docgen, GapsNameTheOption) {
  // Each entry breaks at least one rule, and the expected gaps follow table order, with "key"
  // giving two lines; "a" points at a missing option, and "x" points at "quiet", which sets a
  // different field.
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
      "option -mode: has choices only if its value is a choice or a URL",
      "option -quiet: is a flag with a value kind",
      "option -x: is a shorthand of no long option with the same value",
  }));
}

// Besides the rewrite, this shows the roff rules: <host> in manual text becomes italic, the
// hyphens in -u-x become \- and the backslash becomes \e. The word -url becomes bold, and a line
// starting with "." is guarded by \&. The shorthand "u" is listed beside "url" on its .TP line,
// not as its own entry.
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
      "stale\n.\\\" End of the generated options.\n.SH FILES\n" + reasonMarkers;
  // An empty reason span still needs the reasons markers, and leaves that region empty.
  auto written = manualPage(page, "9.8.7", options, {});
  ASSERT_TRUE(written.has_value()) << written.error().text();
  EXPECT_EQ(*written,
            ".TH LVCTL 1 \"May\" \"lvctl 9.8.7\" \"User Commands\"\n.SH OPTIONS\n"
            ".\\\" Options: written by tools/docgen from the option table in src/cli/option_parser.cpp.\n"
            ".TP\n\\fB\\-url\\fR, \\fB\\-u\\fR \\fIURL\\fR\n"
            "Like lv://\\fIhost\\fR:\\fIport\\fR, not with \\-u\\-x or \\en; see \\fB\\-url\\fR.\n"
            ".TP\n\\fB\\-verbose\\fR\n\\&.Log.\n"
            ".\\\" End of the generated options.\n.SH FILES\n"
            ".\\\" Reasons: written by tools/docgen from the reason table in src/cli/reasons.cpp.\n"
            ".\\\" End of the generated reasons.\n");
  // Writing again gives the same page: the committed page is its own template.
  EXPECT_EQ(manualPage(*written, "9.8.7", options, {}).value(), *written);
}

TEST(Docgen, ManualPageWithoutItsMarkersIsRefused) {
  const std::string options = ".\\\" Options: written by tools/docgen from the option table in "
                              "src/cli/option_parser.cpp.\n.\\\" End of the generated options.\n";
  // The four pages are: no markers at all, a .TH line without a version field, options markers
  // only, and reasons markers only.
  for (const std::string& page : {std::string(".TH X 1 \"lvctl 1\"\n"), ".TH X 1\n" + options + reasonMarkers,
                                   ".TH X 1 \"lvctl 1\"\n" + options, ".TH X 1 \"lvctl 1\"\n" + reasonMarkers}) {
    EXPECT_FALSE(manualPage(page, "1", cli::optionDefinitions(), cli::reasonTable()).has_value()) << page;
  }
}

// Each reason by its first words in bold, without the separator; the one without a prefix says so.
TEST(Docgen, ManualReasonsComeFromTheTable) {
  // The first prefix loses its trailing ": " in bold, the empty prefix prints "(no prefix)", and
  // the backslash in the first sentence is written as \e.
  const std::array<cli::ReasonEntry, 3> reasons{{
      {cli::Reason::invalidUrl, "invalid URL: ", "a URL (lv://<host>) -format cannot \\ parse."},
      {cli::Reason::unreadableFileConfiguration, "", "the reader's message."},
      {cli::Reason::outOfMemory, "out of memory", "memory ran out."},
  }};
  const std::string page = ".TH X 1 \"lvctl 1\"\n.\\\" Options: written by tools/docgen from the option table "
                           "in src/cli/option_parser.cpp.\n.\\\" End of the generated options.\n.SH DIAGNOSTICS\n"
                           "Reasons:\n" + reasonMarkers + ".SH EXIT STATUS\n";
  auto written = manualPage(page, "1", cli::optionDefinitions(), reasons);
  ASSERT_TRUE(written.has_value()) << written.error().text();
  const std::size_t at = written->find(".SH DIAGNOSTICS\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(written->substr(at),
            ".SH DIAGNOSTICS\nReasons:\n"
            ".\\\" Reasons: written by tools/docgen from the reason table in src/cli/reasons.cpp.\n"
            ".TP\n.B invalid URL:\na URL (lv://\\fIhost\\fR) \\fB\\-format\\fR cannot \\e parse.\n"
            ".TP\n(no prefix)\nthe reader's message.\n"
            ".TP\n.B out of memory\nmemory ran out.\n"
            ".\\\" End of the generated reasons.\n.SH EXIT STATUS\n");
}

// Every reason the program can give is in the table once, with its manual sentence.
TEST(Docgen, EveryReasonIsDocumented) {
  std::vector<std::string_view> prefixes;
  for (const cli::ReasonEntry& reason : cli::reasonTable()) {
    EXPECT_FALSE(reason.manual.empty()) << reason.prefix;
    // The count is taken before the push, so a match means an earlier entry already has this
    // prefix.
    EXPECT_EQ(std::ranges::count(prefixes, reason.prefix), 0) << reason.prefix;
    prefixes.push_back(reason.prefix);
  }
  // The results that cannot be encoded, and a malformed reply, are reported under these.
  for (std::string_view named : {"illegal format: ", "invalid send: ", "invalid format: "}) {
    EXPECT_EQ(std::ranges::count(prefixes, named), 1) << named;
  }
}

using Writer = value::Result<std::string> (*)(std::string_view, std::span<const OptionDefinition>);
// The three completion writers share one signature, so each test below runs every shell's writer
// on the same input.
constexpr std::array<Writer, 3> writers{bashCompletion, zshCompletion, fishCompletion};

// The notes for the template's readers go; the words come from the tables the program runs on.
TEST(Docgen, CompletionTemplatesAreFilledFromTheProgramsTables) {
  const std::array<OptionDefinition, 1> options{{
      {.name = "url", .help = "U.", .text = &cli::Options::url, .manual = "U.", .valueName = "URL",
       .valueKind = ValueKind::url, .choices = "lv:// x://"},
  }};
  // Types are joined first, then sources; pinning this string keeps the expected completions below
  // in step with the parameter module's lists.
  const std::string words = [] {
    std::string out;
    for (auto list : {parameter::coercionTypes(), parameter::sourceWords()}) {
      for (std::string_view word : list) out += std::string(word) + ' ';
    }
    return out;
  }();
  EXPECT_EQ(words, "string boolean integer date real raw text json plist ");
  // The "##" line names an unknown word yet passes, because notes are dropped before names are
  // checked; @TYPES@ inside a single "#" comment is still filled.
  const std::string templateText = "# head\n## a note, @NOT_FILLED@ here\ntypes=(@TYPES@)\n"
                                   "sources=(@SOURCES@) # @TYPES@\n";
  for (Writer writer : writers) {
    auto written = writer(templateText, options);
    ASSERT_TRUE(written.has_value()) << written.error().text();
    EXPECT_EQ(*written, "# head\ntypes=(string boolean integer date real)\n"
                        "sources=(raw text json plist) # string boolean integer date real\n");
  }
  // @URL_SCHEMES@ is filled with the url option's choices as given, here checked for zsh alone.
  auto zsh = zshCompletion("@URL_SCHEMES@\n", options);
  ASSERT_TRUE(zsh.has_value());
  EXPECT_EQ(*zsh, "lv:// x://\n");
}

TEST(Docgen, FuzzDictionaryHasEveryOptionValueTypeAndSource) {
  // "plist" is offered by both options and the url's last choice holds a quote, a backslash and a
  // control byte, to exercise removing duplicates and escaping.
  const std::array<OptionDefinition, 2> options{{
      {.name = "format", .help = "F.", .text = &cli::Options::format, .manual = "F.", .valueName = "f",
       .valueKind = ValueKind::choice, .choices = "json plist"},
      {.name = "url", .help = "U.", .text = &cli::Options::url, .manual = "U.", .valueName = "URL",
       .valueKind = ValueKind::url, .choices = "lv:// plist \"q\\\x01"},
  }};
  // "## note" is dropped and "# head" kept; each filled word becomes its own quoted line, in table
  // order.
  auto written = fuzzDictionary("## note\n# head\n@OPTIONS@\n@VALUES@\n@TYPES@\n@SOURCES@\n", options);
  ASSERT_TRUE(written.has_value()) << written.error().text();
  // A value two options offer is listed once; quotes, backslashes and control bytes are escaped.
  EXPECT_EQ(*written,
            "# head\n\"-format\"\n\"-url\"\n"
            "\"json\"\n\"plist\"\n\"lv://\"\n\"\\x22q\\x5C\\x01\"\n"
            "\":string=\"\n\":boolean=\"\n\":integer=\"\n\":date=\"\n\":real=\"\n"
            "\"(raw:\"\n\"(text:\"\n\"(json:\"\n\"(plist:\"\n");
  // @NAMES@ is not one of the four words the dictionary fills, so the whole template is refused.
  EXPECT_FALSE(fuzzDictionary("@NAMES@\n", options).has_value());
}

TEST(Docgen, ATemplateNamingAnUnknownWordIsRefused) {
  for (Writer writer : writers) {
    // The message names the word exactly as the template spells it, at-signs included.
    auto written = writer("a\nb @VALUE@ c\n", cli::optionDefinitions());
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text(), "the template names @VALUE@, which is not filled in");
  }
  // An at-sign of the shell's own is no name.
  EXPECT_TRUE(bashCompletion("\"${COMPREPLY[@]}\" \"$@\" a@b.c @\n", cli::optionDefinitions()));
}

}  // namespace
}  // namespace docgen
