// The option parser and the request notation on arbitrary argument lists (NUL-separated).
// Values are kept as typed so no file or network is touched; keys go through real coercion.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_parser.h"
#include "cli/request_notation.h"
#include "parameter/coerce.h"

namespace {

value::Result<value::Value> keepText(std::string_view text) { return value::Value(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && arguments.size() < 64) {
    const std::size_t end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());

  auto parsed = cli::parseOptions(pointers);
  if (!parsed) {
    if (parsed.error().text().empty()) std::abort();
    return 0;
  }
  if (parsed->words.size() > arguments.size()) std::abort();
  auto requests = cli::requestsFromArguments(parsed->words, {keepText, parameter::CoerceForKey});
  if (!requests) {
    if (requests.error().text().empty()) std::abort();
    return 0;
  }
  for (const api::Request& r : *requests) {
    if (!r.Parameters) std::abort();
  }
  return 0;
}
