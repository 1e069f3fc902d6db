#pragma once
// The date texts a "date" parameter accepts: 24 fixed forms tried in order, the first that
// matches the whole text wins.
#include <optional>
#include <string_view>

#include "value/value.h"

namespace parameter {

std::optional<value::DateTime> parseDate(std::string_view text);

// One form by its number (1..24), for tests that pin down which form reads what.
std::optional<value::DateTime> parseDateForm(int form, std::string_view text);

}  // namespace parameter
