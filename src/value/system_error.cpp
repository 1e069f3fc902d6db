/*
 * Builds "op name: text" from strerror's text for err, as the header's example shows.
 */
#include "value/system_error.h"

#include <cstring>

namespace value {

std::string SystemErrorText(std::string_view op, std::string_view name, int err) {
  std::string text(op);
  text += ' ';
  text += name;
  text += ": ";
  text += std::strerror(err);
  return text;
}

}  // namespace value
