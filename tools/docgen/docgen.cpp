// The generated texts are shell and roff programs, and the fuzz dictionary of the command line. The completions' fixed parts are templates in
// completions/*.in that shell people edit; the writers below only splice in the option table's
// names, texts and value kinds and the request notation's words from the tables lvctl runs on.
// Texts are appended piece by piece rather than as "[" + text: GCC 12 at -O3 takes the latter for
// an overlapping copy and warns (-Wrestrict).
#include "docgen.h"

#include <cstdio>
#include <initializer_list>
#include <set>
#include <utility>

#include "parameter/coerce.h"
#include "parameter/preprocess.h"

namespace docgen {

namespace {

using cli::OptionDefinition;
using cli::ValueKind;

// Marker lines in the manual page between which generated text is spliced; `.\"` starts a roff
// comment, so the markers never print.
constexpr std::string_view manualBegin =
    ".\\\" Options: written by tools/docgen from the option table in src/cli/option_parser.cpp.";
constexpr std::string_view manualEnd = ".\\\" End of the generated options.";
constexpr std::string_view reasonsBegin =
    ".\\\" Reasons: written by tools/docgen from the reason table in src/cli/reasons.cpp.";
constexpr std::string_view reasonsEnd = ".\\\" End of the generated reasons.";

// An option takes a value exactly when its text is set; documentationGaps, the completions and the
// manual all decide this way.
bool takesValue(const OptionDefinition& option) { return option.text != nullptr; }

// Linear search by exact name; null when no option has that name.
const OptionDefinition* find(std::span<const OptionDefinition> options, std::string_view name) {
  for (const OptionDefinition& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Characters that may continue an option name after its leading hyphen.
bool isNameCharacter(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }

// Plain sentences to roff: backslashes and hyphens escaped, <word> in italics, -name of a known
// option in bold.
std::string roff(std::string_view text, std::span<const OptionDefinition> options) {
  std::string out;
  // roff reads a line that starts with '.' or '\'' as a request; the zero-width \& in front makes
  // it plain text.
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      if (std::size_t close = text.find('>', i); close != std::string_view::npos) {
        out += "\\fI" + roff(text.substr(i + 1, close - i - 1), options) + "\\fR";
        i = close;
        continue;
      }
    }
    // A hyphen starts an option name only at the start of the text, after a space or after '(';
    // for example "(see -out)" turns "-out" bold if "out" is an option.
    if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(')) {
      std::size_t end = i + 1;
      while (end < text.size() && isNameCharacter(text[end])) ++end;
      // A name ends before a hyphen that closes it ("-name-" is not an option).
      std::string_view name = text.substr(i + 1, end - i - 1);
      // An unknown name falls through, and its hyphen is written as a plain \-.
      if (find(options, name) != nullptr) {
        out += "\\fB\\-" + roff(name, options) + "\\fR";
        // Setting i to the name's last character lets the loop's ++i resume right after the name.
        i = end - 1;
        continue;
      }
    }
    // A sentence ends a line, so roff spaces sentences as it should.
    if (c == ' ' && i > 0 && text[i - 1] == '.') {
      // The space after a period is dropped for the newline, and the \& guard is repeated, because
      // the next sentence now begins a line.
      out += '\n';
      if (i + 1 < text.size() && (text[i + 1] == '.' || text[i + 1] == '\'')) out += "\\&";
      continue;
    }
    if (c == '\\') {
      // roff prints \e as a literal backslash.
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Each long option becomes one .TP paragraph: a tag line with the bold name, its shorthands and
// its value notation, then a body line with the manual text and the default.
std::string manualOptions(std::span<const OptionDefinition> options) {
  std::string out;
  for (const OptionDefinition& option : options) {
    // Shorthands get no entry of their own; the inner loop lists each one after the long option it
    // stands for.
    if (!option.shorthandOf.empty()) continue;
    out += ".TP\n\\fB\\-" + roff(option.name, options) + "\\fR";
    for (const OptionDefinition& other : options) {
      if (other.shorthandOf == option.name) out += ", \\fB\\-" + roff(other.name, options) + "\\fR";
    }
    if (option.valueKind == ValueKind::choice) {
      std::string choices(option.choices);
      // Choices are separated by spaces, so "auto never" becomes \fBauto\fR|\fBnever\fR: bold
      // words with a roman bar between them.
      for (std::size_t space; (space = choices.find(' ')) != std::string::npos;) {
        choices.replace(space, 1, "\\fR|\\fB");
      }
      out += " \\fB" + choices + "\\fR";
    } else if (takesValue(option)) {
      out += " \\fI" + roff(option.valueName, options) + "\\fR";
    }
    out += '\n';
    out += roff(option.manual, options);
    if (!option.defaultText.empty()) {
      out += " The default is \\fB" + roff(option.defaultText, options) + "\\fR.";
    }
    out += '\n';
  }
  return out;
}

// Each reason a failed run gives, by its first words in bold and the manual's sentence.
std::string manualReasons(std::span<const cli::ReasonEntry> reasons, std::span<const OptionDefinition> options) {
  std::string out;
  for (const cli::ReasonEntry& reason : reasons) {
    // Trailing spaces of the prefix are trimmed, so "timeout: " is set in bold as "timeout:".
    std::string_view prefix = reason.prefix;
    while (prefix.ends_with(' ')) prefix.remove_suffix(1);
    out += ".TP\n";
    // An empty prefix still needs a .TP tag, so it prints "(no prefix)" instead of an empty .B
    // line.
    out += prefix.empty() ? std::string("(no prefix)") : ".B " + roff(prefix, options);
    out += '\n';
    out += roff(reason.manual, options);
    out += '\n';
  }
  return out;
}

// The page with the region between `begin` and `end` (lines of their own) holding `content`.
value::Result<std::string> withRegion(std::string_view page, std::string_view begin, std::string_view end,
                                      std::string_view content, std::string_view what) {
  // The begin marker must be followed by a newline, and the end marker must sit between two
  // newlines, so a marker that is only part of a line is not taken.
  const std::size_t from = page.find(std::string(begin) + "\n");
  std::string closing(1, '\n');
  closing += end;
  closing += '\n';
  const std::size_t to = page.find(closing);
  // Also refused when the end marker comes before the begin marker.
  if (from == std::string_view::npos || to == std::string_view::npos || to < from) {
    return value::fail("the page lacks the lines that enclose the generated " + std::string(what));
  }
  // Keeps everything through the begin line and its newline; the old region is dropped.
  std::string out(page.substr(0, from + begin.size() + 1));
  out += content;
  // Resumes at the end marker itself, skipping the newline before it, so content must end with its
  // own newline; manualOptions and manualReasons both do, and empty content leaves the two markers
  // on adjacent lines.
  out += page.substr(to + 1);
  return out;
}

// A single-quoted word of bash or zsh: a quote inside ends the quoting, adds \' and reopens it.
std::string shellQuoted(std::string_view text) {
  // For example it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Names of the options that `keep` accepts, joined by `separator`, which never comes before the
// first name.
std::string names(std::span<const OptionDefinition> options, bool (*keep)(const OptionDefinition&),
                  std::string_view separator) {
  std::string out;
  for (const OptionDefinition& option : options) {
    if (!keep(option)) continue;
    if (!out.empty()) out += separator;
    out += option.name;
  }
  return out;
}

std::string replaced(std::string text, std::string_view placeholder, std::string_view content) {
  // Each pass searches again from the start of the text, so every occurrence is replaced.
  for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
    text.replace(at, placeholder.size(), content);
  }
  return text;
}

// Words separated by single spaces.
std::string joined(const std::vector<std::string_view>& words) {
  std::string out;
  for (std::string_view word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// The beginnings a shell offers for a URL: those of the first URL option.
std::string urlSchemes(std::span<const OptionDefinition> options) {
  // Empty when no option takes a URL.
  for (const OptionDefinition& option : options) {
    if (option.valueKind == ValueKind::url) return std::string(option.choices);
  }
  return {};
}

// A template's lines that begin with "##" are notes for its readers and are left out; every
// @NAME@ left once the known ones are filled is a mistake in the template.
value::Result<std::string> filled(std::string_view templateText,
                                  std::initializer_list<std::pair<std::string_view, std::string>> fills) {
  std::string text;
  for (std::size_t start = 0; start < templateText.size();) {
    std::size_t end = templateText.find('\n', start);
    // A line keeps its newline; a last line without one is kept as it stands.
    end = end == std::string_view::npos ? templateText.size() : end + 1;
    const std::string_view line = templateText.substr(start, end - start);
    if (!line.starts_with("##")) text += line;
    start = end;
  }
  // Fills are applied in list order, so a later placeholder is also searched for inside text that
  // an earlier fill added.
  for (const auto& [name, content] : fills) text = replaced(text, name, content);
  // Only '@', one or more capitals or underscores, then '@' counts as a placeholder; "@@",
  // "user@host" or a trailing "@NAME" pass.
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && ((text[end] >= 'A' && text[end] <= 'Z') || text[end] == '_')) ++end;
    if (end > at + 1 && end < text.size() && text[end] == '@') {
      return value::fail("the template names " + text.substr(at, end + 1 - at) +
                         ", which is not filled in");
    }
  }
  return text;
}

// Only URL and choice options offer words to complete; every other kind yields none.
std::string candidatesOf(const OptionDefinition& option) {
  if (option.valueKind == ValueKind::url || option.valueKind == ValueKind::choice) {
    return std::string(option.choices);
  }
  return {};
}

// The long option a shorthand stands for, or the option itself.
const OptionDefinition& documented(std::span<const OptionDefinition> options,
                                   const OptionDefinition& option) {
  // A shorthand takes its value kind, value name and choices from its long option; when
  // shorthandOf names no option, the shorthand itself is used.
  if (option.shorthandOf.empty()) return option;
  const OptionDefinition* target = find(options, option.shorthandOf);
  return target ? *target : option;
}

// In zsh option specs, brackets enclose the description and colons separate fields, so these four
// characters get a backslash.
std::string zshEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// One line per problem, in the form "option -NAME: ..."; an empty result means every option is
// fully documented.
std::vector<std::string> documentationGaps(std::span<const OptionDefinition> options) {
  std::vector<std::string> gaps;
  for (const OptionDefinition& option : options) {
    const std::string name = "option -" + std::string(option.name) + ": ";
    if (!option.shorthandOf.empty()) {
      const OptionDefinition* target = find(options, option.shorthandOf);
      // The target must exist, must not be a shorthand itself, and must match in flag and text, so
      // that both spellings behave the same.
      if (target == nullptr || !target->shorthandOf.empty() || target->flag != option.flag ||
          target->text != option.text) {
        gaps.push_back(name + "is a shorthand of no long option with the same value");
      }
      continue;
    }
    if (option.manual.empty()) gaps.push_back(name + "has no manual text");
    if (takesValue(option) && option.valueName.empty()) gaps.push_back(name + "names no value");
    if (!takesValue(option) && option.valueKind != ValueKind::none) {
      gaps.push_back(name + "is a flag with a value kind");
    }
    const bool offersValues = option.valueKind == ValueKind::choice || option.valueKind == ValueKind::url;
    // Equality flags both cases: a choice or URL option with no choices, and an option of any
    // other kind that has choices.
    if (offersValues == option.choices.empty()) {
      gaps.push_back(name + "has choices only if its value is a choice or a URL");
    }
  }
  return gaps;
}

value::Result<std::string> manualPage(std::string_view page, std::string_view version,
                                      std::span<const OptionDefinition> options,
                                      std::span<const cli::ReasonEntry> reasons) {
  // The reasons region is spliced into the page that already holds the options, so the page needs
  // all four markers, and each error says which region is missing.
  auto withOptions = withRegion(page, manualBegin, manualEnd, manualOptions(options), "options");
  if (!withOptions) return withOptions;
  auto written = withRegion(*withOptions, reasonsBegin, reasonsEnd, manualReasons(reasons, options), "reasons");
  if (!written) return written;
  // Edited where it stands: a moved-out copy made GCC 12 warn that it may be uninitialised.
  std::string& out = *written;

  // The .TH line's fourth field is "lvctl <version>".
  constexpr std::string_view field = "\"lvctl ";
  // The .TH line is found at the very start of the page or right after a newline.
  const std::size_t title = out.starts_with(".TH ") ? 0 : out.find("\n.TH ");
  // The line end bounds the search, so a field found on a later line (at > lineEnd) is refused;
  // with no .TH line both values stay npos.
  const std::size_t lineEnd = title == std::string::npos ? title : out.find('\n', title + 1);
  const std::size_t at = title == std::string::npos ? title : out.find(field, title);
  if (at == std::string::npos || at > lineEnd) {
    return value::fail("the page's .TH line has no \"lvctl <version>\" field");
  }
  const std::size_t valueStart = at + field.size();
  const std::size_t close = out.find('"', valueStart);
  // Only the text between "lvctl and the next quote changes: "lvctl X" becomes "lvctl " followed
  // by the given version.
  out.replace(valueStart, close - valueStart, version);
  return written;
}

value::Result<std::string> bashCompletion(std::string_view templateText,
                                          std::span<const OptionDefinition> options) {
  std::string paths;
  std::string values;
  for (const OptionDefinition& option : options) {
    const OptionDefinition& target = documented(options, option);
    // All path options share one case arm, for example "in|out) _filedir ;;", placed before the
    // arms that complete from word lists.
    if (target.valueKind == ValueKind::path) {
      if (!paths.empty()) paths += '|';
      paths += option.name;
    }
    const std::string candidates = candidatesOf(target);
    if (candidates.empty()) continue;
    values += "        " + std::string(option.name) + ") COMPREPLY=($(compgen -W " +
              shellQuoted(candidates) + " -- \"$cur\"))";
    // A completed URL scheme gets no trailing space, so the rest of the URL can be typed on; any
    // error from compopt is discarded.
    if (target.valueKind == ValueKind::url) values += "; compopt -o nospace 2>/dev/null";
    values += " ;;\n";
  }
  if (!paths.empty()) values = "        " + paths + ") _filedir ;;\n" + values;
  return filled(templateText,
                {{"@VALUES@", values},
                 {"@TEXT_OPTIONS@", names(options, takesValue, " ")},
                 {"@OPTIONS@", names(options, [](const OptionDefinition&) { return true; }, " ")},
                 {"@SOURCES@", joined(parameter::sourceWords())},
                 {"@TYPES@", joined(parameter::coercionTypes())}});
}

value::Result<std::string> zshCompletion(std::string_view templateText,
                                         std::span<const OptionDefinition> options) {
  std::string arguments;
  for (const OptionDefinition& option : options) {
    std::string argument = std::string(option.name);
    // A spec reads name[=][help]:value name:action; for example a path option "out" gives
    // out=[help]:file:_files.
    if (takesValue(option)) argument += '=';
    argument += '[';
    argument += zshEscaped(option.help);
    argument += ']';
    if (takesValue(option)) {
      const OptionDefinition& target = documented(options, option);
      argument += ':';
      argument += zshEscaped(target.valueName);
      argument += ':';
      // The value kind comes from the long option, so a shorthand completes like the option it
      // stands for.
      switch (target.valueKind) {
        case ValueKind::path: argument += "_files"; break;
        case ValueKind::url: argument += "_lvctl_url"; break;
        case ValueKind::choice:
          argument += '(';
          argument += target.choices;
          argument += ')';
          break;
        // A single space as the action offers nothing to complete while still taking a value.
        case ValueKind::none: argument += " "; break;
      }
    }
    // The brace expansion {-,--} makes zsh accept both the one-hyphen and the two-hyphen spelling.
    arguments += "    {-,--}" + shellQuoted(argument) + "\n";
  }
  return filled(templateText, {{"@OPTIONS@", arguments},
                               {"@URL_SCHEMES@", urlSchemes(options)},
                               {"@SOURCES@", joined(parameter::sourceWords())},
                               {"@TYPES@", joined(parameter::coercionTypes())}});
}

value::Result<std::string> fishCompletion(std::string_view templateText,
                                          std::span<const OptionDefinition> options) {
  std::string lines;
  for (const OptionDefinition& option : options) {
    // Offered only while __lvctl_request_word fails; -o gives the one-hyphen spelling and -l the
    // two-hyphen one.
    std::string line = "complete -c lvctl -n 'not __lvctl_request_word' -o " + std::string(option.name) +
                       " -l " + std::string(option.name);
    const OptionDefinition& target = documented(options, option);
    switch (target.valueKind) {
      // -r requires a value, and -F completes it with file names.
      case ValueKind::path: line += " -r -F"; break;
      case ValueKind::url:
      // -x requires a value and offers no file names, only the words given after -a.
      case ValueKind::choice: line += " -x -a " + shellQuoted(candidatesOf(target)); break;
      // A value-taking option of no kind still needs -x so that fish does not offer file names; a
      // flag gets neither.
      case ValueKind::none: line += takesValue(option) ? " -x" : ""; break;
    }
    // Fish's quotes take \' for a quote, unlike the other shells.
    std::string help;
    for (char c : option.help) help += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    lines += line + " -d '" + help + "'\n";
  }
  return filled(templateText, {{"@OPTIONS@", lines},
                               {"@TEXT_OPTIONS@", names(options, takesValue, " ")},
                               {"@SOURCES@", joined(parameter::sourceWords())},
                               {"@TYPES@", joined(parameter::coercionTypes())}});
}

namespace {

// One entry of a libFuzzer dictionary: a quoted string, with quotes, backslashes and bytes
// outside printable ASCII as \xNN.
std::string dictionaryEntry(std::string_view text) {
  // For example a tab becomes "\x09" and a quote becomes "\x22".
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      char escape[5];
      // The escape is four characters plus the terminator, which fills the five-byte buffer
      // exactly.
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One entry a line, without a newline after the last: the template's line gives it.
std::string dictionaryEntries(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += '\n';
    out += dictionaryEntry(word);
  }
  return out;
}

}  // namespace

value::Result<std::string> fuzzDictionary(std::string_view templateText,
                                          std::span<const OptionDefinition> options) {
  // Value words from all options are kept once each, in the order they are first seen; `seen`
  // remembers the words already taken.
  std::vector<std::string> names, values, types, sources;
  std::set<std::string, std::less<>> seen;
  for (const OptionDefinition& option : options) {
    names.push_back(std::string("-").append(option.name));
    std::string_view candidates = option.choices;
    while (!candidates.empty()) {
      const std::size_t space = candidates.find(' ');
      const std::string_view word = candidates.substr(0, space);
      // Double spaces give empty words, which are skipped.
      if (!word.empty() && seen.emplace(word).second) values.emplace_back(word);
      // After the last word the rest is set empty, which ends the loop.
      candidates = space == std::string_view::npos ? std::string_view() : candidates.substr(space + 1);
    }
  }
  // Coercion types are written as ":TYPE=" and source words as "(WORD:".
  for (std::string_view type : parameter::coercionTypes()) {
    types.push_back(std::string(":").append(type).append("="));
  }
  for (std::string_view word : parameter::sourceWords()) {
    sources.push_back(std::string("(").append(word).append(":"));
  }
  // Each list fills one placeholder of the template, with one entry per line.
  return filled(templateText, {{"@OPTIONS@", dictionaryEntries(names)},
                               {"@VALUES@", dictionaryEntries(values)},
                               {"@TYPES@", dictionaryEntries(types)},
                               {"@SOURCES@", dictionaryEntries(sources)}});
}

}  // namespace docgen
