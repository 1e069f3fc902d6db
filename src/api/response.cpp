/*
 * Decodes a daemon reply's contents into a Response and gives names to its status codes.
 * NewResponse checks the shape in a fixed order: the root must be a map, status must be present
 * and cast to an integer, and an optional detail must be a map. The response value is copied as it
 * stands. The first failed check returns its error, so a bad status hides a bad detail.
 */
#include "api/response.h"

#include <string>

#include "value/format.h"
#include "value/integer_literal.h"

namespace api {

std::string_view Status::String() const {
  // Any code not listed, such as 200 or -999, falls to "Unknown".
  switch (code) {
    case 0: return "Success";
    case -400: return "Request Failed";
    case -401: return "Badly Formed Request";
    case -402: return "Unknown Object";
    case -403: return "Unknown Element";
    case -404: return "Missing Parameter";
    case -405: return "Invalid Parameter";
    case -500: return "Authentication Required";
    case -501: return "Write Denied";
    case -502: return "Read Denied";
    case -1000: return "Invalid Response";
    default: return "Unknown";
  }
}

value::Result<api::Response> NewResponse(const value::Value& contents) {
  const auto* map = contents.get<value::Map>();
  if (map == nullptr) return value::fail("unexpected type at root: " + value::quoted(contents));

  auto status = map->find("status");
  if (status == map->end()) return value::fail("missing required status: " + value::quoted(contents));
  // KeepLowBits keeps the low bits of a value too wide to fit; the test expects an unsigned
  // all-ones status to arrive as -1 instead of failing.
  auto code = value::castToInt(status->second, value::WideInteger::KeepLowBits);
  if (!code) {
    return value::fail("unexpected type for status '" + std::string(value::kindName(status->second)) +
                       "': " + code.error().text());
  }

  // Response starts Null and Detail absent; each is filled only when its key is present.
  api::Response response{Status{*code}, value::Value{}, std::nullopt};
  if (auto detail = map->find("detail"); detail != map->end()) {
    const auto* detailMap = detail->second.get<value::Map>();
    if (detailMap == nullptr)
      return value::fail("unexpected type for detail: " + std::string(value::kindName(detail->second)));
    response.Detail = *detailMap;
  }
  if (auto result = map->find("response"); result != map->end()) response.Response = result->second;
  return response;
}

}  // namespace api
