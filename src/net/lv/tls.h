#pragma once
// The client identity offered when a daemon asks for a client certificate.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/types.h>

#include "value/error.h"

namespace lv {

// A certificate chain (own certificate first) with the private key of the first; empty means
// no certificate is sent.
struct Identity {
  std::vector<std::shared_ptr<X509>> chain;
  std::shared_ptr<EVP_PKEY> key;
  bool empty() const { return chain.empty(); }
};

// What the daemon announced with its request: the names of the authorities it accepts.
struct CertificateRequest {
  std::vector<std::string> authorities;
};

// Called inside the handshake, and only when the daemon asks for a client certificate. An
// error fails the handshake with that error.
using CertificateProvider = std::function<value::Result<Identity>(const CertificateRequest&)>;

// Called after the handshake with the SHA-256 digest of the daemon's SubjectPublicKeyInfo, before
// anything is sent; an error ends the dial with that error.
using DaemonKeyCheck = std::function<value::Result<void>(std::string_view keySha256)>;

// Reads a PEM certificate chain and its PEM private key (PKCS #1, PKCS #8 or SEC 1), and checks
// that the key belongs to the first certificate.
value::Result<Identity> LoadIdentity(std::string_view certificatePath, std::string_view keyPath);

}  // namespace lv
