#include "cert/selfsigned/self_signed_certificate.h"

namespace selfsigned {

std::string_view BundlePassword() { return LV_BUNDLE_PASSWORD; }

value::Result<std::string> SelfSignedCertificate(int, std::string_view) {
  return value::fail("self-signed identity: not built yet");
}

}  // namespace selfsigned
