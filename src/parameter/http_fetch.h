#pragma once
// HTTP(S) GET through libcurl, opened at run time on the first fetch: most runs never fetch, and
// loading libcurl and its TLS stack costs more than the rest of a short run.
#include <chrono>
#include <string>
#include <string_view>

#include "value/error.h"

namespace parameter {

struct FetchHeaders {
  bool acceptPlist = false;  // "Accept: application/xml, application/x-plist"
  std::string userAgent;     // sent when not empty
};

// One GET, following at most 10 redirects to http or https only. A status outside 2xx is a
// failed fetch: an error page is never content. A body of more than `limit` bytes fails as
// value::TooLarge of the URL, as soon as the limit is passed. A transfer that moves no byte for
// `stall` (whole seconds, at least one) fails.
value::Result<std::string> httpGet(const std::string& url, const FetchHeaders& headers, std::size_t limit,
                                   std::chrono::seconds stall = std::chrono::seconds(30));

}  // namespace parameter
