/*
 * Local service discovery always fails here: the lookup ignores its timeout and returns one shared
 * not-supported error.
 */
#include "net/dns_sd/local_service.h"

namespace dns_sd {

const value::Error& ErrNotSupported() {
  static const value::Error error("local service discovery is not supported on this device");
  return error;
}

value::Result<std::string> LookupLocalService(std::chrono::seconds) { return std::unexpected(ErrNotSupported()); }

}  // namespace dns_sd
