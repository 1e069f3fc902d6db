// The entry of the module lvctl-online.so: the one name the executable looks up (cli/online_modes.h).
#include "cert/selfsigned/self_signed_certificate.h"
#include "cli/online_modes.h"
#include "online/browse.h"
#include "online/request_run.h"

namespace online {
namespace {

constexpr std::int64_t identityValidityDays = 10 * 365;

value::Result<std::string> createIdentity() {
  return selfsigned::SelfSignedCertificate(identityValidityDays, selfsigned::BundlePassword());
}

}  // namespace
}  // namespace online

extern "C" const cli::OnlineModes lvctl_online_modes{
    .runRequests = online::runRequests,
    .browse = online::browse,
    .createIdentity = online::createIdentity,
};
