#pragma once
// Parameter values written as (source:location) are read from a file or a web server and
// decoded; any other value stays the text that was typed.
#include <string>
#include <string_view>
#include <vector>

#include "value/error.h"
#include "value/value.h"

namespace parameter {

// Sources: raw (the location itself), text, json and plist. Another source word is still
// fetched, then the whole typed text is kept.
value::Result<value::Value> Preprocess(std::string_view text);

// The source words Preprocess knows, in the order the help names them; the shell completions are
// written from this list.
std::vector<std::string_view> sourceWords();

// The content at a location: file:// URLs are read from disk, everything else goes to the HTTP
// client. The source word only decides the Accept header.
value::Result<std::string> getLink(std::string_view location, std::string_view source);

// The User-Agent of every HTTP fetch; empty sends none. Set once at start.
void setUserAgent(std::string agent);
const std::string& userAgent();

}  // namespace parameter
