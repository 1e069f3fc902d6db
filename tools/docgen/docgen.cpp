// The generated texts are shell and roff programs written from C++: each writer below is the
// fixed part of its script with the option table's names, texts and value kinds spliced in. The
// request notation's words (types, sources, URL schemes) are part of those fixed parts.
#include "docgen.h"

#include <array>

namespace docgen {

namespace {

using cli::OptionDefinition;
using cli::ValueKind;

constexpr std::string_view manualBegin =
    ".\\\" Options: written by tools/docgen from the option table in src/cli/option_parser.cpp.";
constexpr std::string_view manualEnd = ".\\\" End of the generated options.";

bool takesValue(const OptionDefinition& option) { return option.text != nullptr; }

const OptionDefinition* find(std::span<const OptionDefinition> options, std::string_view name) {
  for (const OptionDefinition& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool isNameCharacter(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }

// Plain sentences to roff: backslashes and hyphens escaped, <word> in italics, -name of a known
// option in bold.
std::string roff(std::string_view text, std::span<const OptionDefinition> options) {
  std::string out;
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
    if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(')) {
      std::size_t end = i + 1;
      while (end < text.size() && isNameCharacter(text[end])) ++end;
      // A name ends before a hyphen that closes it ("-name-" is not an option).
      std::string_view name = text.substr(i + 1, end - i - 1);
      if (find(options, name) != nullptr) {
        out += "\\fB\\-" + roff(name, options) + "\\fR";
        i = end - 1;
        continue;
      }
    }
    // A sentence ends a line, so roff spaces sentences as it should.
    if (c == ' ' && i > 0 && text[i - 1] == '.') {
      out += '\n';
      if (i + 1 < text.size() && (text[i + 1] == '.' || text[i + 1] == '\'')) out += "\\&";
      continue;
    }
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string manualOptions(std::span<const OptionDefinition> options) {
  std::string out;
  for (const OptionDefinition& option : options) {
    if (!option.shorthandOf.empty()) continue;
    out += ".TP\n\\fB\\-" + roff(option.name, options) + "\\fR";
    for (const OptionDefinition& other : options) {
      if (other.shorthandOf == option.name) out += ", \\fB\\-" + roff(other.name, options) + "\\fR";
    }
    if (option.valueKind == ValueKind::choice) {
      std::string choices(option.choices);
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

// A single-quoted word of bash or zsh: a quote inside ends the quoting, adds \' and reopens it.
std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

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
  for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
    text.replace(at, placeholder.size(), content);
  }
  return text;
}

constexpr std::string_view bashScript = R"script(# bash completion for lvctl                                -*- shell-script -*-
# Written by tools/docgen from lvctl's option table: change the table, not this file.

# Readline replaces only what follows the last word-break character of an unquoted word, so each
# full candidate loses that much of the typed word.
_lvctl_reply()
{
    local typed=$1 quoted=$2 keep= i
    shift 2
    if [[ ! $quoted ]]; then
        for ((i = ${#typed} - 1; i >= 0; i--)); do
            if [[ $COMP_WORDBREAKS == *"${typed:i:1}"* ]]; then
                keep=${typed:0:i+1}
                break
            fi
        done
    fi
    COMPREPLY=("${@#"$keep"}")
}

# Adds to candidates the head $1 followed by each choice (after $3) that extends the typed tail
# $2, and the suffix $3.
_lvctl_add()
{
    local head=$1 tail=$2 suffix=$3 choice
    shift 3
    for choice; do
        [[ $choice$suffix == "$tail"* ]] && candidates+=("$head$choice$suffix")
    done
}

# A request word: after name: the types, after =( the sources, after the source a file:// URL.
_lvctl_notation()
{
    local word=$1 quoted=$2 candidates=() value location path name
    if [[ $word == *=* ]]; then
        value=${word#*=}
        if [[ $value == \(*:* ]]; then
            location=${value#*:}
            if [[ $location == file://* ]]; then
                path=${location#file://}
                while IFS= read -r name; do
                    [[ -d $name ]] && name+=/
                    candidates+=("${word%"$path"}$name")
                done < <(compgen -f -- "$path")
            else
                _lvctl_add "${word%"$location"}" "$location" "" file://
            fi
        elif [[ $value == \(* ]]; then
            _lvctl_add "${word%"$value"}(" "${value#(}" : @SOURCES@
        fi
    elif [[ $word == *:* ]]; then
        _lvctl_add "${word%%:*}:" "${word#*:}" = @TYPES@
    fi
    compopt -o nospace 2>/dev/null
    _lvctl_reply "$word" "$quoted" "${candidates[@]}"
}

# The value $2 of the text option $1, without the option.
_lvctl_value()
{
    local cur=$2
    case $1 in
@VALUES@    esac
}

_lvctl()
{
    local cur prev words cword
    _init_completion -n '=:(' || return

    local quoted=
    if [[ $cur == [\'\"]* ]]; then
        quoted=${cur:0:1}
        cur=${cur:1}
    fi

    # The options end at the first word that is not one, or after "--"; a text option without
    # "=" takes the next word as its value.
    local i name
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --) _lvctl_notation "$cur" "$quoted"; return ;;
            -?*=*) ;;
            -?*)
                name=${words[i]#-}
                name=${name#-}
                if [[ " @TEXT_OPTIONS@ " == *" $name "* ]]; then
                    if ((i + 1 == cword)); then
                        _lvctl_value "$name" "$cur"
                        return
                    fi
                    ((i++))
                fi
                ;;
            *) _lvctl_notation "$cur" "$quoted"; return ;;
        esac
    done

    case $cur in
        -?*=*)
            name=${cur%%=*}
            name=${name#-}
            _lvctl_value "${name#-}" "${cur#*=}"
            _lvctl_reply "$cur" "$quoted" "${COMPREPLY[@]/#/${cur%%=*}=}"
            ;;
        --*) COMPREPLY=($(compgen -W "$(printf -- '--%s ' @OPTIONS@)" -- "$cur")) ;;
        -*) COMPREPLY=($(compgen -W "$(printf -- '-%s ' @OPTIONS@)" -- "$cur")) ;;
        *) _lvctl_notation "$cur" "$quoted" ;;
    esac
} &&
    complete -F _lvctl lvctl

# ex: filetype=sh
)script";

constexpr std::string_view zshScript = R"script(#compdef lvctl
# Written by tools/docgen from lvctl's option table: change the table, not this file.

# A request word: after name: the types, after =( the sources, after the source a file:// URL.
_lvctl_notation() {
  if [[ $PREFIX == *=* ]]; then
    [[ ${PREFIX#*=} == \(* ]] || return 1
    compset -P 1 '*='
    compset -P 1 '\('
    if compset -P 1 '*:'; then
      if compset -P 1 'file://'; then
        _files
      else
        compadd -S '' -- file://
      fi
    else
      compadd -S ':' -- @SOURCES@
    fi
  elif compset -P 1 '*:'; then
    compadd -S '=' -- @TYPES@
  else
    return 1
  fi
}

_lvctl_url() {
  compadd -S '' -- @URL_SCHEMES@
}

_lvctl() {
  local -a options=(
@OPTIONS@  )
  # -A: the options end at the first word that is not one, as the program reads them.
  _arguments -S -A '-*' $options '*::request word:_lvctl_notation'
}

_lvctl "$@"
)script";

constexpr std::string_view fishScript = R"script(# fish completion for lvctl
# Written by tools/docgen from lvctl's option table: change the table, not this file.

# True while the cursor is among the options: they end at the first word that is not one, or
# after "--"; a text option without "=" takes the next word as its value.
function __lvctl_in_options
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l value_next 0
    for token in $tokens
        if test $value_next = 1
            set value_next 0
            continue
        end
        switch $token
            case --
                return 1
            case '-?*=*'
            case '-?*'
                if contains -- (string replace -r -- '^--?' '' $token) @TEXT_OPTIONS@
                    set value_next 1
                end
            case '*'
                return 1
        end
    end
    return 0
end

# A request word: after name: the types, after =( the sources, after the source a file:// URL.
function __lvctl_notation
    set -l word (string replace -r -- '^[\'"]' '' (commandline -ct))
    if string match -q -- '*=*' $word
        set -l key (string split -m1 = -- $word)[1]
        set -l value (string split -m1 = -- $word)[2]
        string match -q -- '(*' $value; or return
        set -l source_location (string sub -s 2 -- $value)
        if string match -q -- '*:*' $source_location
            set -l head $key'=('(string split -m1 : -- $source_location)[1]':'
            set -l location (string split -m1 : -- $source_location)[2]
            if string match -q -- 'file://*' $location
                for path in (__fish_complete_path (string sub -s 8 -- $location))
                    printf '%sfile://%s\n' $head (string split -f1 \t -- $path)
                end
            else
                printf '%s\n' $head'file://'
            end
        else
            printf '%s\n' $key'=('{@SOURCES_FISH@}':'
        end
    else if string match -q -- '*:*' $word
        printf '%s\n' (string split -m1 : -- $word)[1]':'{@TYPES_FISH@}'='
    end
end

complete -c lvctl -n 'not __lvctl_in_options' -f -a '(__lvctl_notation)'
@OPTIONS@)script";

// The request notation's vocabulary: the types a parameter name may carry and the sources of a
// (source:location) value.
constexpr std::string_view types = "string boolean integer date real";
constexpr std::string_view sources = "raw text json plist";
constexpr std::string_view urlSchemes = "lv:// dnssd://";

std::string commaSeparated(std::string_view words) {
  std::string out(words);
  for (char& c : out) {
    if (c == ' ') c = ',';
  }
  return out;
}

std::string candidatesOf(const OptionDefinition& option) {
  if (option.valueKind == ValueKind::url) return std::string(urlSchemes);
  if (option.valueKind == ValueKind::choice) return std::string(option.choices);
  return {};
}

// The long option a shorthand stands for, or the option itself.
const OptionDefinition& documented(std::span<const OptionDefinition> options,
                                   const OptionDefinition& option) {
  if (option.shorthandOf.empty()) return option;
  const OptionDefinition* target = find(options, option.shorthandOf);
  return target ? *target : option;
}

std::string zshEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> documentationGaps(std::span<const OptionDefinition> options) {
  std::vector<std::string> gaps;
  for (const OptionDefinition& option : options) {
    const std::string name = "option -" + std::string(option.name) + ": ";
    if (!option.shorthandOf.empty()) {
      const OptionDefinition* target = find(options, option.shorthandOf);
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
    if ((option.valueKind == ValueKind::choice) == option.choices.empty()) {
      gaps.push_back(name + "has choices only if its value is a choice");
    }
  }
  return gaps;
}

value::Result<std::string> manualPage(std::string_view page, std::string_view version,
                                      std::span<const OptionDefinition> options) {
  const std::size_t begin = page.find(std::string(manualBegin) + "\n");
  const std::size_t end = page.find(std::string("\n") + std::string(manualEnd) + "\n");
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
    return value::fail("the page lacks the lines that enclose the generated options");
  }
  std::string out(page.substr(0, begin + manualBegin.size() + 1));
  out += manualOptions(options);
  out += page.substr(end + 1);

  // The .TH line's fourth field is "lvctl <version>".
  constexpr std::string_view field = "\"lvctl ";
  const std::size_t title = out.starts_with(".TH ") ? 0 : out.find("\n.TH ");
  const std::size_t lineEnd = title == std::string::npos ? title : out.find('\n', title + 1);
  const std::size_t at = title == std::string::npos ? title : out.find(field, title);
  if (at == std::string::npos || at > lineEnd) {
    return value::fail("the page's .TH line has no \"lvctl <version>\" field");
  }
  const std::size_t valueStart = at + field.size();
  const std::size_t close = out.find('"', valueStart);
  out.replace(valueStart, close - valueStart, version);
  return out;
}

std::string bashCompletion(std::span<const OptionDefinition> options) {
  std::string paths;
  std::string values;
  for (const OptionDefinition& option : options) {
    const OptionDefinition& target = documented(options, option);
    if (target.valueKind == ValueKind::path) {
      paths += (paths.empty() ? "" : "|") + std::string(option.name);
    }
    const std::string candidates = candidatesOf(target);
    if (candidates.empty()) continue;
    values += "        " + std::string(option.name) + ") COMPREPLY=($(compgen -W " +
              shellQuoted(candidates) + " -- \"$cur\"))";
    if (target.valueKind == ValueKind::url) values += "; compopt -o nospace 2>/dev/null";
    values += " ;;\n";
  }
  if (!paths.empty()) values = "        " + paths + ") _filedir ;;\n" + values;
  std::string script(bashScript);
  script = replaced(script, "@VALUES@", values);
  script = replaced(script, "@TEXT_OPTIONS@", names(options, takesValue, " "));
  script = replaced(script, "@OPTIONS@", names(options, [](const OptionDefinition&) { return true; }, " "));
  script = replaced(script, "@SOURCES@", sources);
  return replaced(script, "@TYPES@", types);
}

std::string zshCompletion(std::span<const OptionDefinition> options) {
  std::string arguments;
  for (const OptionDefinition& option : options) {
    std::string argument = std::string(option.name);
    if (takesValue(option)) argument += '=';
    argument += "[" + zshEscaped(option.help) + "]";
    if (takesValue(option)) {
      const OptionDefinition& target = documented(options, option);
      argument += ":" + zshEscaped(target.valueName) + ":";
      switch (target.valueKind) {
        case ValueKind::path: argument += "_files"; break;
        case ValueKind::url: argument += "_lvctl_url"; break;
        case ValueKind::choice: argument += "(" + std::string(target.choices) + ")"; break;
        case ValueKind::none: argument += " "; break;
      }
    }
    arguments += "    {-,--}" + shellQuoted(argument) + "\n";
  }
  std::string script(zshScript);
  script = replaced(script, "@OPTIONS@", arguments);
  script = replaced(script, "@URL_SCHEMES@", urlSchemes);
  script = replaced(script, "@SOURCES@", sources);
  return replaced(script, "@TYPES@", types);
}

std::string fishCompletion(std::span<const OptionDefinition> options) {
  std::string lines;
  for (const OptionDefinition& option : options) {
    std::string line = "complete -c lvctl -n __lvctl_in_options -o " + std::string(option.name) +
                       " -l " + std::string(option.name);
    const OptionDefinition& target = documented(options, option);
    switch (target.valueKind) {
      case ValueKind::path: line += " -r -F"; break;
      case ValueKind::url:
      case ValueKind::choice: line += " -x -a " + shellQuoted(candidatesOf(target)); break;
      case ValueKind::none: line += takesValue(option) ? " -x" : ""; break;
    }
    // Fish's quotes take \' for a quote, unlike the other shells.
    std::string help;
    for (char c : option.help) help += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    lines += line + " -d '" + help + "'\n";
  }
  std::string script(fishScript);
  script = replaced(script, "@OPTIONS@", lines);
  script = replaced(script, "@TEXT_OPTIONS@", names(options, takesValue, " "));
  script = replaced(script, "@SOURCES_FISH@", commaSeparated(sources));
  return replaced(script, "@TYPES_FISH@", commaSeparated(types));
}

}  // namespace docgen
