#pragma once
// The file configuration's format: a request list stored as a property list whose root is an
// array of {"request": name, "parameters": {...}} dictionaries.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/request.h"
#include "value/error.h"

namespace cli {

// Any property-list form (binary, XML, text) to the request list.
value::Result<std::vector<api::Request>> decodeFileConfiguration(std::string_view data);

// The XML document; empty parameter maps are left out.
value::Result<std::string> encodeFileConfiguration(const std::vector<api::Request>& requests);

// The same document, built in `out` and handed to `flush` whenever it has grown past `part`
// bytes, between two requests, so that a big list is never held whole. What is left in `out`
// at the end is the document's tail.
value::Result<void> encodeFileConfigurationInParts(const std::vector<api::Request>& requests, std::string& out,
                                                   std::size_t part,
                                                   const std::function<void(std::string_view)>& flush);

// What encoding would refuse, found before anything is written.
value::Result<void> checkFileConfiguration(const std::vector<api::Request>& requests);

}  // namespace cli
