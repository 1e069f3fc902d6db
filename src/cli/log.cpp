/*
 * Writes timestamped progress lines to standard error when enabled, and ends the process after
 * logging a fatal reason.
 */
#include "cli/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace cli {

namespace {
bool enabled = false;
}

void setLogEnabled(bool on) { enabled = on; }
bool logEnabled() { return enabled; }

void log(std::initializer_list<std::string_view> operands) {
  if (!enabled) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  // strftime returns 0 if the prefix overflows the 32 bytes, and the line then has no date.
  std::size_t n = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(prefix, n);
  bool first = true;
  for (std::string_view operand : operands) {
    if (!first) line += ' ';
    line += operand;
    first = false;
  }
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void fatal(Reason reason, std::string_view detail) {
  log(reasonMessage(reason, detail));
  // quick_exit skips the stdio flush that exit performs, so standard error is flushed first.
  std::fflush(stderr);
  std::quick_exit(1);
}

}  // namespace cli
