#pragma once
// A daemon's reply contents, decoded: status, result and details.
#include <cstdint>
#include <optional>
#include <string_view>

#include "value/error.h"
#include "value/value.h"

namespace api {

// The outcome code of a reply, as wide as the machine word. Any value may arrive; only the
// known ones have names.
struct Status {
  std::intptr_t code = 0;

  // The fixed text of a known code, "Unknown" for any other.
  std::string_view String() const;
  bool operator==(const Status&) const = default;
};

inline constexpr Status StatusSuccess{0};
inline constexpr Status StatusRequestFailed{-400};
inline constexpr Status StatusBadlyFormedRequest{-401};
inline constexpr Status StatusUnknownObject{-402};
inline constexpr Status StatusUnknownElement{-403};
inline constexpr Status StatusMissingParameter{-404};
inline constexpr Status StatusInvalidParameter{-405};
inline constexpr Status StatusAuthenticationRequired{-500};
inline constexpr Status StatusWriteDenied{-501};
inline constexpr Status StatusReadDenied{-502};
inline constexpr Status StatusInvalidResponse{-1000};

struct Response {
  api::Status Status;
  value::Value Response;                // Null when the reply carried no "response"
  std::optional<value::Map> Detail;     // absent when the reply carried no "detail"
};

// Checks the shape of a reply's contents: a map with "status" (any kind the integer cast
// takes), optionally "response" (anything) and "detail" (a map).
value::Result<api::Response> NewResponse(const value::Value& contents);

}  // namespace api
