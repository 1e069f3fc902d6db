#pragma once
#include <chrono>
#include <string>

#include "value/error.h"

namespace dns_sd {

// The platform's lookup of the local daemon; not supported here.
const value::Error& ErrNotSupported();
value::Result<std::string> LookupLocalService(std::chrono::seconds timeout);

}  // namespace dns_sd
