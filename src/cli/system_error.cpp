/*
 * Builds "op path: text" messages from strerror's text.
 */
#include "cli/system_error.h"

#include <cstring>

namespace cli {

std::string systemError(std::string_view op, std::string_view path, int err) {
  std::string text = std::strerror(err);
  // Only an ASCII capital is lowered: adding 32 maps 'A' (65) to 'a' (97).
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return std::string(op) + " " + std::string(path) + ": " + text;
}

}  // namespace cli
