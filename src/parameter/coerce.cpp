#include "parameter/coerce.h"

#include <array>
#include <cmath>
#include <optional>
#include <type_traits>

#include "parameter/date_forms.h"
#include "parameter/literals.h"
#include "value/calendar.h"
#include "value/format.h"
#include "value/integer_literal.h"
#include "value/local_time.h"

namespace parameter {
namespace {

using value::Value;

std::unexpected<value::Error> castError(const Value& v, std::string_view target) {
  std::string text = "unable to cast ";
  text += value::sourceForm(v);
  text += " of type ";
  text += value::kindName(v);
  text += " to ";
  text += target;
  return value::fail(std::move(text));
}

// The instant as a date-time in the local zone, the way a received integer timestamp is shown.
value::DateTime localDateTime(std::int64_t seconds) {
  value::DateTime d;
  d.seconds = seconds;
  if (const auto local = value::localZoneAt(seconds)) {
    d.offsetSeconds = local->offsetSeconds;
    d.zone = local->abbreviation;
  }
  return d;
}

value::Result<Value> toString(const Value& v) {
  return std::visit(
      [&](const auto& x) -> value::Result<Value> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_same_v<T, value::Null>) return Value(std::string());
        else if constexpr (std::is_same_v<T, bool>) return Value(x ? "true" : "false");
        else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>)
          return Value(std::to_string(x));
        else if constexpr (std::is_same_v<T, value::NativeInt>) return Value(std::to_string(x.value));
        else if constexpr (std::is_same_v<T, double>) return Value(value::shortestDecimal(x));
        else if constexpr (std::is_same_v<T, value::Real32>) return Value(value::shortestDecimal(x.value));
        else if constexpr (std::is_same_v<T, value::DateTime>) return Value(value::dateTimeText(x));
        else if constexpr (std::is_same_v<T, value::Bytes>) return Value(x.data);
        else return castError(v, "string");
      },
      v.v);
}

value::Result<Value> toBoolean(const Value& v) {
  if (auto* s = v.get<std::string>()) {
    auto b = readBoolean(*s);
    if (!b) return std::unexpected(b.error());
    return Value(*b);
  }
  if (v.isNull()) return Value(false);
  if (auto* b = v.get<bool>()) return Value(*b);
  return castError(v, "bool");
}

value::Result<Value> toReal(const Value& v) {
  if (auto* s = v.get<std::string>()) {
    if (auto d = readReal(*s)) return Value(*d);
    return castError(v, "float64");
  }
  if (auto* b = v.get<bool>()) return Value(*b ? 1.0 : 0.0);
  if (auto* i = v.get<std::int64_t>()) return Value(static_cast<double>(*i));
  if (auto* u = v.get<std::uint64_t>()) return Value(static_cast<double>(*u));
  if (auto* n = v.get<value::NativeInt>()) return Value(static_cast<double>(n->value));
  if (auto* d = v.get<double>()) return Value(*d);
  if (auto* f = v.get<value::Real32>()) return Value(static_cast<double>(f->value));
  return castError(v, "float64");
}

value::Result<Value> toDate(const Value& v) {
  if (auto* s = v.get<std::string>()) {
    auto d = parseDate(*s);
    if (!d) return value::fail("unable to parse date: " + *s);
    return Value(std::move(*d));
  }
  if (v.is<value::DateTime>()) return v;
  // A count of seconds that no date holds fails as integer coercion fails for a number too
  // big for it, rather than wrapping into some other date.
  std::optional<std::int64_t> seconds;
  if (auto* i = v.get<std::int64_t>()) seconds = *i;
  if (auto* u = v.get<std::uint64_t>(); u && *u <= std::uint64_t{INT64_MAX}) seconds = static_cast<std::int64_t>(*u);
  if (auto* n = v.get<value::NativeInt>()) seconds = n->value;
  if (seconds && value::instantInReach(value::secondsSince2001(*seconds)))
    return Value(localDateTime(*seconds));
  return castError(v, "Time");
}

value::Result<Value> toInteger(const Value& v) {
  auto i = value::castToInt(v);
  if (!i) return std::unexpected(i.error());
  return Value(value::NativeInt{*i});
}

struct Coercion {
  std::string_view type;
  value::Result<Value> (*convert)(const Value&);
};

constexpr std::array coercions{
    Coercion{"string", toString}, Coercion{"boolean", toBoolean}, Coercion{"integer", toInteger},
    Coercion{"date", toDate},     Coercion{"real", toReal},
};

}  // namespace

value::Result<Value> CoerceTo(std::string_view type, const Value& v) {
  for (const Coercion& coercion : coercions) {
    if (coercion.type == type) return coercion.convert(v);
  }
  return value::fail("unsupported coercion " + std::string(type));
}

std::vector<std::string_view> coercionTypes() {
  std::vector<std::string_view> types;
  for (const Coercion& coercion : coercions) types.push_back(coercion.type);
  return types;
}

value::Result<std::pair<std::string, Value>> CoerceForKey(std::string_view key, Value v) {
  auto colon = key.find(':');
  if (colon == std::string_view::npos) return std::pair{std::string(key), std::move(v)};
  auto converted = CoerceTo(key.substr(colon + 1), v);
  if (!converted) return std::unexpected(converted.error());
  return std::pair{std::string(key.substr(0, colon)), std::move(*converted)};
}

}  // namespace parameter
