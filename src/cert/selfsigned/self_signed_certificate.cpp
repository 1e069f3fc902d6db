#include "cert/selfsigned/self_signed_certificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "bundle_password.h"
#include "value/calendar.h"
#include "value/error.h"
#include "value/text_encoding.h"

namespace selfsigned {

std::string_view BundlePassword() { return LV_BUNDLE_PASSWORD; }

namespace {

constexpr int rsaBits = 2048;
constexpr int serialBytes = 16;  // serial numbers below 2^128
constexpr int pbeIterations = 2048;
constexpr int macSaltBytes = 8;
constexpr int macIterations = 1;
constexpr int keyEncipherment = 2;  // bit number in the key-usage BIT STRING

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Certificate = Owned<X509, X509_free>;
using Bignum = Owned<BIGNUM, BN_free>;
using BitString = Owned<ASN1_BIT_STRING, ASN1_BIT_STRING_free>;
using Bundle = Owned<PKCS12, PKCS12_free>;
void unloadProvider(OSSL_PROVIDER* provider) { OSSL_PROVIDER_unload(provider); }
using Provider = Owned<OSSL_PROVIDER, unloadProvider>;

struct CertificateStack {
  STACK_OF(X509)* stack = sk_X509_new_null();
  // Holds borrowed certificates: free the stack only.
  ~CertificateStack() { sk_X509_free(stack); }
};

// The step's name and OpenSSL's reason for the earliest queued error; the queue is emptied so
// that a later step does not report a stale cause.
value::Error sslError(std::string_view step) {
  std::string text(step);
  const char* data = nullptr;
  int flags = 0;
  const unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags);
  ERR_clear_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  text += ": ";
  text += reason != nullptr ? reason : "failed";
  if (data != nullptr && (flags & ERR_TXT_STRING) != 0 && *data != '\0') {
    text += " (";
    text += data;
    text += ")";
  }
  return value::Error(std::move(text));
}

// The password travels as a BMPString (UTF-16 big-endian, no surrogates); OpenSSL would quietly
// write characters beyond U+FFFF as surrogate pairs or take invalid UTF-8 byte by byte, giving a
// bundle that other readers cannot open with the same password. A NUL would cut the C string.
value::Result<void> checkPassword(std::string_view password) {
  for (std::size_t i = 0; i < password.size();) {
    char32_t c;
    const std::size_t length = value::decodeUtf8(password, i, c);
    if (length == 0) return value::fail("encode bundle: password is not valid UTF-8");
    if (c > 0xFFFF) {
      return value::fail("encode bundle: password has a character outside the Basic Multilingual Plane");
    }
    if (c == 0) return value::fail("encode bundle: password contains a NUL character");
    i += length;
  }
  return {};
}

// Sets `field` to the instant, given to OpenSSL as text: its time_t can be narrower than ours
// (a 32-bit machine's library built before 64-bit time), so none crosses into it. The text is
// GeneralizedTime; OpenSSL writes years 1950 to 2049 as UTCTime, as RFC 5280 asks.
bool setTime(ASN1_TIME* field, std::int64_t unixSeconds) {
  const value::CivilTime t = value::civilFromSeconds(unixSeconds);
  if (!value::yearInRange(t.year)) return false;
  char text[sizeof "YYYYMMDDHHMMSSZ"];
  std::snprintf(text, sizeof text, "%04d%02u%02u%02u%02u%02uZ", static_cast<int>(t.year), t.month, t.day, t.hour,
                t.minute, t.second);
  return ASN1_TIME_set_string_X509(field, text) == 1;
}

value::Result<Certificate> makeCertificate(EVP_PKEY* key, std::int64_t validityDays) {
  Certificate cert(X509_new());
  if (!cert) return value::fail(sslError("create certificate"));

  unsigned char serial[serialBytes];
  if (RAND_bytes(serial, sizeof serial) != 1) return value::fail(sslError("read random"));
  Bignum number(BN_bin2bn(serial, sizeof serial, nullptr));
  if (!number || BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    return value::fail(sslError("create certificate"));
  }

  // Both ends from one reading of the clock, so the span is exactly the days asked for.
  const std::int64_t notBefore = std::time(nullptr);
  X509_NAME* name = X509_get_subject_name(cert.get());
  BitString usage(ASN1_BIT_STRING_new());
  const bool filled =
      X509_set_version(cert.get(), X509_VERSION_3) == 1 &&
      setTime(X509_getm_notBefore(cert.get()), notBefore) &&
      setTime(X509_getm_notAfter(cert.get()), notBefore + validityDays * 86400) &&
      X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>("*"), 1, -1, 0) == 1 &&
      X509_set_issuer_name(cert.get(), name) == 1 && X509_set_pubkey(cert.get(), key) == 1 && usage &&
      ASN1_BIT_STRING_set_bit(usage.get(), keyEncipherment, 1) == 1 &&
      X509_add1_ext_i2d(cert.get(), NID_key_usage, usage.get(), 1, X509V3_ADD_DEFAULT) == 1;
  if (!filled) return value::fail(sslError("create certificate"));
  if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) return value::fail(sslError("sign certificate"));
  return cert;
}

// What goes into the bundle is the certificate as a reader will see it.
value::Result<Certificate> readBack(X509* cert) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  if (length <= 0) return value::fail(sslError("read certificate"));
  const unsigned char* in = der;
  Certificate parsed(d2i_X509(nullptr, &in, length));
  OPENSSL_free(der);
  if (!parsed) return value::fail(sslError("read certificate"));
  return parsed;
}

value::Result<std::string> encodeBundle(EVP_PKEY* key, X509* cert, const std::string& password) {
  CertificateStack authorities;
  if (authorities.stack == nullptr || sk_X509_push(authorities.stack, cert) <= 0) {
    return value::fail(sslError("encode bundle"));
  }
  // No MAC here: PKCS12_create would add one with SHA-256 and 2048 iterations.
  Bundle bundle(PKCS12_create(password.c_str(), nullptr, key, cert, authorities.stack,
                              NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC,
                              pbeIterations, -1, 0));
  if (!bundle ||
      PKCS12_set_mac(bundle.get(), password.c_str(), -1, nullptr, macSaltBytes, macIterations, EVP_sha1()) != 1) {
    return value::fail(sslError("encode bundle"));
  }
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12(bundle.get(), &der);
  if (length <= 0) return value::fail(sslError("encode bundle"));
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

}  // namespace

value::Result<std::string> SelfSignedCertificate(std::int64_t validityDays, std::string_view password) {
  // More days than an int holds are past year 9999 anyway; fewer keep the seconds far from overflow.
  if (validityDays < INT_MIN || validityDays > INT_MAX) {
    return value::fail("create certificate: validity of " + std::to_string(validityDays) + " days out of range");
  }
  if (auto checked = checkPassword(password); !checked) return value::fail(checked.error());
  ERR_clear_error();

  // RC2-40 lives in the legacy provider. Loading any provider explicitly stops the default one
  // from loading implicitly, so both are loaded, and only for as long as this mode needs them.
  Provider legacy(OSSL_PROVIDER_load(nullptr, "legacy"));
  if (!legacy) return value::fail(sslError("load provider legacy"));
  Provider standard(OSSL_PROVIDER_load(nullptr, "default"));
  if (!standard) return value::fail(sslError("load provider default"));

  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(rsaBits)));
  if (!key) return value::fail(sslError("generate key"));
  auto signed_ = makeCertificate(key.get(), validityDays);
  if (!signed_) return value::fail(signed_.error());
  auto cert = readBack(signed_->get());
  if (!cert) return value::fail(cert.error());
  return encodeBundle(key.get(), cert->get(), std::string(password));
}

}  // namespace selfsigned
