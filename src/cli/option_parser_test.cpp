/*
 * Tests parseOptions and usage against fixed texts that scripts depend on. Accepted command lines
 * are checked through the Options they give and the words left after the options. Refused command
 * lines are checked against the exact one-line error text. The usage listing is checked at its
 * start, its end and a few of its lines. Each test runs a table of rows in a loop, so a new rule
 * becomes one more row.
 */
#include "cli/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

// The vector is taken by value, so the strings the pointers refer to stay alive for the whole
// parseOptions call. data() gives the writable char* that the span type needs.
value::Result<ParsedCommandLine> parse(std::vector<std::string> arguments) {
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  return parseOptions(pointers);
}

// One accepted command line: its arguments, a check on the resulting Options (a lambda with no
// captures, converted to a plain function pointer) and the words expected after the options.
struct Accepted {
  std::vector<std::string> arguments;
  void (*check)(const Options&);
  std::vector<std::string> words;
};

// The rows pin these rules. A boolean option never takes a separate value, so in "-verbose false"
// the word "false" is left as a word. The first word that is not an option ends option parsing, so
// a later "-verbose" is a word too. A text option takes the next argument even when it starts with
// a dash. Only the first "=" splits, so "-url=a=b" gives "a=b". A lone "-" is a word. The first
// "--" is dropped and a later one is kept.
TEST(OptionParser, Accepts) {
  const Accepted cases[] = {
      {{}, [](const Options& o) { EXPECT_EQ(o.format, "plist"); EXPECT_FALSE(o.verbose); }, {}},
      {{"-verbose", "false", "build.version"}, [](const Options& o) { EXPECT_TRUE(o.verbose); },
       {"false", "build.version"}},
      {{"-verbose=false"}, [](const Options& o) { EXPECT_FALSE(o.verbose); }, {}},
      {{"--verbose=T", "-verbose=0", "--verbose"}, [](const Options& o) { EXPECT_TRUE(o.verbose); }, {}},
      {{"build.version", "-verbose"}, [](const Options& o) { EXPECT_FALSE(o.verbose); },
       {"build.version", "-verbose"}},
      {{"--url=lv://a", "-u", "lv://b"}, [](const Options& o) { EXPECT_EQ(o.url, "lv://b"); }, {}},
      {{"-u=lv://a", "-url", "lv://c"}, [](const Options& o) { EXPECT_EQ(o.url, "lv://c"); }, {}},
      {{"-url", "-verbose"}, [](const Options& o) { EXPECT_EQ(o.url, "-verbose"); EXPECT_FALSE(o.verbose); }, {}},
      {{"-url=a=b"}, [](const Options& o) { EXPECT_EQ(o.url, "a=b"); }, {}},
      {{"-format="}, [](const Options& o) { EXPECT_EQ(o.format, ""); }, {}},
      {{"-file-configuration", "out.plist"},
       [](const Options& o) { EXPECT_EQ(o.toFileConfiguration, "out.plist"); }, {}},
      {{"-to-file-configuration=a", "-file-configuration=b"},
       [](const Options& o) { EXPECT_EQ(o.toFileConfiguration, "b"); }, {}},
      {{"-h", "-v"}, [](const Options& o) { EXPECT_TRUE(o.help); EXPECT_TRUE(o.version); }, {}},
      {{"-debug=", "-debug=x"}, [](const Options& o) { EXPECT_EQ(o.debug, "x"); }, {}},  // the later value stands
      {{"-", "-verbose"}, [](const Options& o) { EXPECT_FALSE(o.verbose); }, {"-", "-verbose"}},
      {{"--", "-verbose", "--"}, [](const Options& o) { EXPECT_FALSE(o.verbose); }, {"-verbose", "--"}},
      {{"-legal", "", "x"}, [](const Options& o) { EXPECT_TRUE(o.legal); }, {"", "x"}},
  };
  // SCOPED_TRACE adds the row's arguments to any failure message. ASSERT_TRUE returns from the
  // whole test at the first refused row, because the lines after it would read a result that holds
  // no value.
  for (const Accepted& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    auto parsed = parse(c.arguments);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    c.check(parsed->options);
    EXPECT_EQ(parsed->words, c.words);
  }
}

// Exactly these six spellings are accepted for each side. The false loop sets -browse first, so a
// false result shows that the later value replaced true, not merely that the default stayed.
TEST(OptionParser, BooleanValues) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    auto parsed = parse({std::string("-browse=") + yes});
    ASSERT_TRUE(parsed.has_value()) << yes;
    EXPECT_TRUE(parsed->options.browse) << yes;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    auto parsed = parse({"-browse", std::string("-browse=") + no});
    ASSERT_TRUE(parsed.has_value()) << no;
    EXPECT_FALSE(parsed->options.browse) << no;
  }
}

TEST(OptionParser, Errors) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1", "-verbose"}, "flag provided but not defined: -nope"},
      {{"-Verbose"}, "flag provided but not defined: -Verbose"},
      {{"-format"}, "flag needs an argument: -format"},
      {{"-verbose", "--url"}, "flag needs an argument: -url"},
      {{"-verbose=yes"}, "invalid boolean value \"yes\" for -verbose: parse error"},
      {{"-h="}, "invalid boolean value \"\" for -h: parse error"},
      {{"--legal=\"\\\n"}, "invalid boolean value \"\\\"\\\\\\n\" for -legal: parse error"},
      {{"---verbose"}, "bad flag syntax: ---verbose"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-="}, "bad flag syntax: -="},
      {{"-pinned-key", "sha256//x"},
       "invalid value \"sha256//x\" for flag -pinned-key: pin \"sha256//x\" is not sha256// and the Base64 of 32 "
       "bytes"},
      // An empty pin would turn pinning off, also after a good one.
      {{"-pinned-key", ""}, "invalid value \"\" for flag -pinned-key: pin \"\" is not sha256// and the Base64 of 32 bytes"},
      {{"-pinned-key=sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=", "--pinned-key="},
       "invalid value \"\" for flag -pinned-key: pin \"\" is not sha256// and the Base64 of 32 bytes"},
      // An empty path, as an unset shell variable gives, is not "not given": the run would
      // send the requests a script meant to write, or drop the credentials it meant to use.
      {{"-to-file-configuration", ""}, "invalid value \"\" for flag -to-file-configuration: no path given"},
      {{"-file-configuration="}, "invalid value \"\" for flag -file-configuration: no path given"},
      {{"-from-file-configuration", "", "build.version"},
       "invalid value \"\" for flag -from-file-configuration: no path given"},
      {{"--debug="}, "invalid value \"\" for flag -debug: no path given"},
      {{"-netrc", ""}, "invalid value \"\" for flag -netrc: no path given"},
      {{"-client-certificate", ""}, "invalid value \"\" for flag -client-certificate: no path given"},
      {{"-client-key", ""}, "invalid value \"\" for flag -client-key: no path given"},
      // The value that stands is checked: a later empty one replaces a good one...
      {{"-to-file-configuration", "a.plist", "-file-configuration", ""},
       "invalid value \"\" for flag -file-configuration: no path given"},
      // ... and an unknown option is reported before any value.
      {{"-netrc=", "-nope"}, "flag provided but not defined: -nope"},
  };
  // Each row is unpacked into its arguments and the full error text expected from them.
  for (const auto& [arguments, message] : cases) {
    auto parsed = parse(arguments);
    ASSERT_FALSE(parsed.has_value()) << message;
    EXPECT_EQ(parsed.error().text(), message);
  }
}

// Both a single pin and two pins joined by ";" pass the check, and the value is stored exactly as
// given.
TEST(OptionParser, PinnedKeyIsCheckedWhenParsed) {
  const std::string pin = "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
  for (const std::string& value : {pin, pin + ";" + pin}) {
    auto parsed = parse({"-pinned-key=" + value});
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    EXPECT_EQ(parsed->options.pinnedKey, value);
  }
}

// An earlier empty value would be refused if it stood alone; here it passes because only the final
// value is checked. This holds across a shorthand and its long name as well, since both write the
// same member.
TEST(OptionParser, TheLastValueGivenStandsAndIsTheOneChecked) {
  const std::string pin = "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
  const std::pair<std::vector<std::string>, std::string Options::*> cases[] = {
      {{"-to-file-configuration", "", "-to-file-configuration", "out.plist"}, &Options::toFileConfiguration},
      {{"-to-file-configuration=", "-file-configuration=out.plist"}, &Options::toFileConfiguration},
      {{"-netrc", "", "--netrc", "out.plist"}, &Options::netrc},
      {{"-pinned-key=", "-pinned-key=" + pin}, &Options::pinnedKey},
  };
  for (const auto& [arguments, member] : cases) {
    auto parsed = parse(arguments);
    ASSERT_TRUE(parsed.has_value()) << arguments[0] << ": " << parsed.error().text();
    const std::string& last = arguments.back();
    // The expected value is the last argument after its first "=", or the whole argument when it
    // has none. For example, "-file-configuration=out.plist" gives "out.plist", and a bare
    // "out.plist" gives itself.
    EXPECT_EQ(parsed->options.*member, last.substr(last.find('=') == std::string::npos ? 0 : last.find('=') + 1));
  }
}

// A one-letter name such as -h shares its line with the help text, after a tab, and is marked
// "(shorthand)". Longer names put the help on the next line after four spaces and a tab. A text
// option shows "string" after its name, and a non-empty default is quoted at the end.
TEST(OptionParser, UsageShortNamesShareTheLine) {
  const std::string listing = usage("./lvctl");
  EXPECT_TRUE(listing.starts_with("Usage of ./lvctl:\n  -as-file-configuration\n    \tUse file"));
  EXPECT_NE(listing.find("\n  -h\tShow this help message and exit. (shorthand)\n"), std::string::npos);
  EXPECT_NE(listing.find("\n  -format string\n    \tOutput format (plist, json). (default \"plist\")\n"),
            std::string::npos);
  EXPECT_TRUE(listing.ends_with("  -version\n    \tShow version details and exit.\n"));
}

}  // namespace
}  // namespace cli
