/*
 * Builds a client identity from two PEM files. Both files are read within value::credentialLimit,
 * and a read failure is returned unchanged. Every certificate in the first file joins the chain in
 * file order. The key is parsed without a passphrase and must match the chain's first certificate;
 * each parse or match failure becomes a fixed "tls:" message.
 */
#include "net/lv/tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "value/whole_file.h"

namespace lv {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

}  // namespace

value::Result<Identity> LoadIdentity(std::string_view certificatePath, std::string_view keyPath) {
  auto certificates = value::ReadFile(std::string(certificatePath), value::credentialLimit);
  if (!certificates) return std::unexpected(certificates.error());
  auto key = value::ReadFile(std::string(keyPath), value::credentialLimit);
  if (!key) return std::unexpected(key.error());

  Identity identity;
  Bio certBio(BIO_new_mem_buf(certificates->data(), int(certificates->size())), BIO_free);
  // The loop ends when PEM_read_bio_X509 returns null, which also happens at the end of
  // well-formed input.
  while (X509* x = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr))
    identity.chain.emplace_back(x, X509_free);
  // That last read leaves an error queued, so the queue is cleared whether or not any certificate
  // was found.
  ERR_clear_error();
  if (identity.chain.empty()) return value::fail("tls: failed to find any PEM data in certificate input");

  Bio keyBio(BIO_new_mem_buf(key->data(), int(key->size())), BIO_free);
  // No passphrase callback: an encrypted key must fail, not prompt.
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr);
  ERR_clear_error();
  if (pkey == nullptr) return value::fail("tls: failed to find any PEM data in key input");
  identity.key.reset(pkey, EVP_PKEY_free);
  // Only the first certificate is matched against the key; the rest of the chain is taken as it
  // stands.
  if (X509_check_private_key(identity.chain.front().get(), pkey) != 1) {
    ERR_clear_error();
    return value::fail("tls: private key does not match public key");
  }
  return identity;
}

}  // namespace lv
