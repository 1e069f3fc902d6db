/*
 * Tests SelfSignedCertificate by taking its bundle apart layer by layer with OpenSSL. The fixture
 * makes one ten-year bundle per suite under the build password and reads the clock before and
 * after. open() parses a bundle both with PKCS12_parse and by hand, gathering the version, content
 * types, PBE salts and counts, bags and MAC fields into an Opened. The tests check the layout, bag
 * attributes and certificate fields, that two runs draw fresh randomness, and a MAC recomputed
 * from the RFC 7292 derivation. Others cover non-ASCII passwords, times past 2038 and 2049, and
 * refused inputs.
 */
#include "cert/selfsigned/self_signed_certificate.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "value/calendar.h"

namespace selfsigned {
namespace {

using Bytes = std::vector<unsigned char>;

// A unique_ptr whose deleter calls the OpenSSL free function given as a template argument.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// The stacks from PKCS12_parse and the unpack calls hand their elements to the caller, so pop_free
// releases each element and then the stack.
void freeCertificates(STACK_OF(X509) * certs) { sk_X509_pop_free(certs, X509_free); }
void freeBags(STACK_OF(PKCS12_SAFEBAG) * bags) { sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free); }
void freeContents(STACK_OF(PKCS7) * contents) { sk_PKCS7_pop_free(contents, PKCS7_free); }
// OSSL_PROVIDER_unload returns int, so this void wrapper gives Owned the signature it needs.
void unloadProvider(OSSL_PROVIDER* provider) { OSSL_PROVIDER_unload(provider); }

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Certificate = Owned<X509, X509_free>;
using Certificates = Owned<STACK_OF(X509), freeCertificates>;
using Bags = Owned<STACK_OF(PKCS12_SAFEBAG), freeBags>;
using Contents = Owned<STACK_OF(PKCS7), freeContents>;
using Bundle = Owned<PKCS12, PKCS12_free>;
using ContentInfo = Owned<PKCS7, PKCS7_free>;
using Pbe = Owned<PBEPARAM, PBEPARAM_free>;
using Bignum = Owned<BIGNUM, BN_free>;
using Provider = Owned<OSSL_PROVIDER, unloadProvider>;

// Copies an ASN.1 string's content bytes, without tag or length, so comparisons work on vectors.
Bytes bytes(const ASN1_STRING* s) {
  const unsigned char* data = ASN1_STRING_get0_data(s);
  return Bytes(data, data + ASN1_STRING_length(s));
}

// i2d_X509 allocates the output buffer; its bytes are copied and the buffer is freed.
Bytes der(X509* cert) {
  unsigned char* out = nullptr;
  const int length = i2d_X509(cert, &out);
  Bytes result(out, out + length);
  OPENSSL_free(out);
  return result;
}

// SHA-1 of the bytes, 20 long; the tests expect it as the localKeyID of the certificate and key
// bags.
Bytes sha1(const Bytes& data) {
  Bytes digest(SHA_DIGEST_LENGTH);
  SHA1(data.data(), data.size(), digest.data());
  return digest;
}

// The salt and iteration count of a password-based algorithm of RFC 7292.
struct PbeParameters {
  // NID_undef and 0 remain when the algorithm was never reached or did not unpack.
  int nid = NID_undef;
  Bytes salt;
  long iterations = 0;
};

// Unpacks the algorithm identifier's parameter as a PBEPARAM. When it is not a SEQUENCE or does
// not unpack, the test fails and only the algorithm's NID comes back, with an empty salt and zero
// iterations.
PbeParameters pbeOf(const X509_ALGOR* algorithm) {
  const ASN1_OBJECT* object = nullptr;
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(&object, &type, &value, algorithm);
  EXPECT_EQ(type, V_ASN1_SEQUENCE);
  if (type != V_ASN1_SEQUENCE) return {OBJ_obj2nid(object), {}, 0};
  Pbe pbe(static_cast<PBEPARAM*>(ASN1_item_unpack(static_cast<const ASN1_STRING*>(value), ASN1_ITEM_rptr(PBEPARAM))));
  EXPECT_TRUE(pbe);
  if (!pbe) return {OBJ_obj2nid(object), {}, 0};
  return {OBJ_obj2nid(object), bytes(pbe->salt), ASN1_INTEGER_get(pbe->iter)};
}

// The attributes of a bag as (type, values); an OCTET STRING value as its contents, others empty.
std::vector<std::pair<int, std::vector<Bytes>>> attributesOf(const PKCS12_SAFEBAG* bag) {
  // Attribute order and value order are both kept, so comparing with an expected list checks order
  // too.
  std::vector<std::pair<int, std::vector<Bytes>>> result;
  const STACK_OF(X509_ATTRIBUTE)* attributes = PKCS12_SAFEBAG_get0_attrs(bag);
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
    X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, i);
    std::vector<Bytes> values;
    for (int k = 0; k < X509_ATTRIBUTE_count(attribute); ++k) {
      const ASN1_TYPE* v = X509_ATTRIBUTE_get0_type(attribute, k);
      // Any value type other than OCTET STRING still counts as one empty entry, so an unexpected
      // attribute changes the list.
      if (v->type == V_ASN1_OCTET_STRING) {
        values.push_back(bytes(v->value.octet_string));
      } else {
        values.push_back({});
      }
    }
    result.emplace_back(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(attribute)), values);
  }
  return result;
}

// One bundle taken apart with OpenSSL's PKCS#12 parser and its lower-level unpacking.
struct Opened {
  // Owns the decoded PFX; the bag, key and certificate members own what open() unpacked from it.
  Bundle bundle;
  // -1 and NID_undef mark fields that open() could not reach.
  long version = -1;
  Bytes authSafe;  // the bytes inside the authSafe's OCTET STRING
  std::vector<int> contentTypes;
  long encryptedDataVersion = -1;
  int encryptedContentType = NID_undef;
  PbeParameters certificatePbe;
  // Decrypted with the password from the encrypted content: the certificate bags.
  Bags certificateBags;
  // Unpacked from the plain data content: the shrouded key bag.
  Bags keyBags;
  PbeParameters keyPbe;
  int macDigest = NID_undef;
  Bytes mac;
  Bytes macSalt;
  long macIterations = -1;
  // These three come from PKCS12_parse, which decrypts apart from the unpacking done by hand.
  Key key;
  Certificate certificate;
  Certificates authorities;
};

// After the PFX decodes, each check records an expectation failure and goes on, leaving unreached
// fields at their defaults, so one broken bundle reports all its differences.
Opened open(const std::string& data, const std::string& password) {
  Opened o;
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const unsigned char* p = in;
  o.bundle.reset(d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())));
  EXPECT_TRUE(o.bundle);
  // d2i advances p past what it consumed, so a PFX followed by extra bytes leaves p short of the
  // end.
  EXPECT_EQ(p, in + data.size()) << "trailing bytes after the PFX";
  if (!o.bundle) return o;

  // PFX ::= SEQUENCE { version INTEGER, authSafe ContentInfo, macData MacData OPTIONAL }
  p = in;
  long length = 0;
  int tag = 0, cls = 0;
  // Reads the outer SEQUENCE header by hand to reach the version and the authSafe ContentInfo.
  // Afterward p points at the version INTEGER.
  ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(data.size()));
  EXPECT_EQ(tag, V_ASN1_SEQUENCE);
  Owned<ASN1_INTEGER, ASN1_INTEGER_free> version(d2i_ASN1_INTEGER(nullptr, &p, length));
  o.version = ASN1_INTEGER_get(version.get());
  // The length allowed runs to the buffer's end; the optional MacData after the ContentInfo is
  // left unread here.
  ContentInfo authSafe(d2i_PKCS7(nullptr, &p, static_cast<long>(in + data.size() - p)));
  EXPECT_TRUE(authSafe);
  EXPECT_EQ(OBJ_obj2nid(authSafe->type), NID_pkcs7_data);
  // These raw bytes are what the MAC covers; expectedMac hashes them.
  o.authSafe = bytes(authSafe->d.data);

  // The tests expect the encrypted certificate content first and the plain key content second.
  Contents contents(PKCS12_unpack_authsafes(o.bundle.get()));
  EXPECT_TRUE(contents);
  for (int i = 0; i < sk_PKCS7_num(contents.get()); ++i) {
    o.contentTypes.push_back(OBJ_obj2nid(sk_PKCS7_value(contents.get(), i)->type));
  }
  // Detail fields are read only for that two-part order; any other order leaves them at their
  // defaults, and the layout test fails on contentTypes.
  if (o.contentTypes == std::vector<int>{NID_pkcs7_encrypted, NID_pkcs7_data}) {
    PKCS7* encrypted = sk_PKCS7_value(contents.get(), 0);
    o.encryptedDataVersion = ASN1_INTEGER_get(encrypted->d.encrypted->version);
    o.encryptedContentType = OBJ_obj2nid(encrypted->d.encrypted->enc_data->content_type);
    o.certificatePbe = pbeOf(encrypted->d.encrypted->enc_data->algorithm);
    // Decrypting RC2-40 needs the legacy provider that the fixture loads; -1 takes the password as
    // a NUL-terminated string.
    o.certificateBags.reset(PKCS12_unpack_p7encdata(encrypted, password.c_str(), -1));
    o.keyBags.reset(PKCS12_unpack_p7data(sk_PKCS7_value(contents.get(), 1)));
    if (o.keyBags && sk_PKCS12_SAFEBAG_num(o.keyBags.get()) == 1) {
      // get0_pkcs8 gives null for a bag that is not a shrouded key, and the key PBE then stays at
      // its default.
      const X509_SIG* shrouded = PKCS12_SAFEBAG_get0_pkcs8(sk_PKCS12_SAFEBAG_value(o.keyBags.get(), 0));
      if (shrouded != nullptr) {
        const X509_ALGOR* algorithm = nullptr;
        const ASN1_OCTET_STRING* digest = nullptr;
        X509_SIG_get0(shrouded, &algorithm, &digest);
        o.keyPbe = pbeOf(algorithm);
      }
    }
  }

  const ASN1_OCTET_STRING* mac = nullptr;
  const X509_ALGOR* macAlgorithm = nullptr;
  const ASN1_OCTET_STRING* macSalt = nullptr;
  const ASN1_INTEGER* macIterations = nullptr;
  // The outputs are borrowed from the bundle; mac stays null when the PFX has no MacData.
  PKCS12_get0_mac(&mac, &macAlgorithm, &macSalt, &macIterations, o.bundle.get());
  if (mac != nullptr) {
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, macAlgorithm);
    o.macDigest = OBJ_obj2nid(object);
    o.mac = bytes(mac);
    o.macSalt = bytes(macSalt);
    // An absent count is the DER form of the default, 1.
    o.macIterations = macIterations == nullptr ? 1 : ASN1_INTEGER_get(macIterations);
  }

  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* authorities = nullptr;
  // PKCS12_parse verifies the MAC and decrypts with the password; key, certificate and authorities
  // pass to the caller and are taken into owners at once.
  EXPECT_EQ(PKCS12_parse(o.bundle.get(), password.c_str(), &key, &certificate, &authorities), 1);
  o.key.reset(key);
  o.certificate.reset(certificate);
  o.authorities.reset(authorities);
  return o;
}

// The password as RFC 7292 feeds it to its key derivation: UTF-16 big-endian and two zero bytes.
Bytes bmpString(const std::u16string& password) {
  // Each UTF-16 unit goes high byte first: U+00E4 gives 0x00 0xE4, U+20AC gives 0x20 0xAC, and the
  // two trailing zeros are part of what the derivation takes in.
  Bytes out;
  for (char16_t c : password) {
    out.push_back(static_cast<unsigned char>(c >> 8));
    out.push_back(static_cast<unsigned char>(c & 0xFF));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The MAC recomputed from first principles: key = KDF(id 3, salt, iterations), HMAC-SHA-1 over
// the AuthenticatedSafe's DER.
Bytes expectedMac(const Opened& o, const std::u16string& password) {
  // Runs the derivation apart from PKCS12_verify_mac, with the salt and count read from the
  // bundle, so a match shows the password entered in the BMP form built above.
  Bytes unicode = bmpString(password);
  // 20 bytes, the SHA-1 output size, used as the HMAC-SHA-1 key length.
  unsigned char key[20];
  EXPECT_EQ(PKCS12_key_gen_uni(unicode.data(), static_cast<int>(unicode.size()),
                               const_cast<unsigned char*>(o.macSalt.data()), static_cast<int>(o.macSalt.size()),
                               PKCS12_MAC_ID, static_cast<int>(o.macIterations), sizeof key, key, EVP_sha1()),
            1);
  Bytes mac(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  // The HMAC covers the bytes inside the authSafe's OCTET STRING, not the whole PFX.
  HMAC(EVP_sha1(), key, sizeof key, o.authSafe.data(), o.authSafe.size(), mac.data(), &length);
  mac.resize(length);
  return mac;
}

// A certificate time as seconds since 1970, read without passing a time_t to OpenSSL (whose
// time_t can be narrower than ours).
std::int64_t unixSeconds(const ASN1_TIME* t) {
  // ASN1_TIME_to_tm reads both UTCTime and GeneralizedTime. Its tm counts years from 1900 and
  // months from 0, hence the offsets: tm_year 150 with tm_mon 0 is January 2050.
  std::tm tm{};
  EXPECT_EQ(ASN1_TIME_to_tm(t, &tm), 1);
  return value::secondsFromCivil({tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday),
                                  unsigned(tm.tm_hour), unsigned(tm.tm_min), unsigned(tm.tm_sec)});
}

// RC2-40 needs the legacy provider in this test process too, to decrypt.
class SelfSignedCertificateTest : public testing::Test {
 protected:
  // The library loads and unloads its own providers inside the call; these two keep RC2-40
  // decryption available in this process after it.
  static void SetUpTestSuite() {
    legacy_.reset(OSSL_PROVIDER_load(nullptr, "legacy"));
    standard_.reset(OSSL_PROVIDER_load(nullptr, "default"));
    // The clock is read on both sides of the call so that notBefore can be bounded.
    before_ = std::time(nullptr);
    auto made = SelfSignedCertificate(3650, BundlePassword());
    after_ = std::time(nullptr);
    // A failing assertion returns from SetUpTestSuite with bundle_ still null, which each test
    // checks first.
    ASSERT_TRUE(made) << made.error().text();
    // One bundle, made once, is shared by the fixture's tests; TearDownTestSuite deletes it.
    bundle_ = new std::string(*made);
  }
  static void TearDownTestSuite() {
    delete bundle_;
    bundle_ = nullptr;
    standard_.reset();
    legacy_.reset();
  }

  static inline Provider legacy_;
  static inline Provider standard_;
  static inline std::string* bundle_ = nullptr;
  static inline std::int64_t before_ = 0;
  static inline std::int64_t after_ = 0;
};

// Checks a version 3 PFX with encrypted certificates then a plain key content, each PBE with an
// 8-byte salt and 2048 iterations, and a SHA-1 MAC with an 8-byte salt and one iteration. OpenSSL
// checks the MAC, and the test also recomputes it.
TEST_F(SelfSignedCertificateTest, BundleLayout) {
  ASSERT_NE(bundle_, nullptr);
  const Opened o = open(*bundle_, std::string(BundlePassword()));
  EXPECT_EQ(o.version, 3);
  EXPECT_EQ(o.contentTypes, (std::vector<int>{NID_pkcs7_encrypted, NID_pkcs7_data}));

  EXPECT_EQ(o.encryptedDataVersion, 0);
  EXPECT_EQ(o.encryptedContentType, NID_pkcs7_data);
  EXPECT_EQ(o.certificatePbe.nid, NID_pbe_WithSHA1And40BitRC2_CBC);
  EXPECT_EQ(o.certificatePbe.salt.size(), 8u);
  EXPECT_EQ(o.certificatePbe.iterations, 2048);

  EXPECT_EQ(o.keyPbe.nid, NID_pbe_WithSHA1And3_Key_TripleDES_CBC);
  EXPECT_EQ(o.keyPbe.salt.size(), 8u);
  EXPECT_EQ(o.keyPbe.iterations, 2048);

  EXPECT_EQ(o.macDigest, NID_sha1);
  EXPECT_EQ(o.mac.size(), 20u);
  EXPECT_EQ(o.macSalt.size(), 8u);
  EXPECT_EQ(o.macIterations, 1);
  EXPECT_EQ(PKCS12_verify_mac(o.bundle.get(), std::string(BundlePassword()).c_str(), -1), 1);
  // Widening each byte to one UTF-16 unit matches the BMP encoding only for ASCII text.
  std::u16string password(BundlePassword().begin(), BundlePassword().end());  // ASCII default
  EXPECT_EQ(o.mac, expectedMac(o, password));

  // Each use draws its own salt.
  EXPECT_NE(o.certificatePbe.salt, o.keyPbe.salt);
  EXPECT_NE(o.keyPbe.salt, o.macSalt);
}

// Certificate bag 0 carries a localKeyID equal to the SHA-1 of the certificate's DER, the same as
// the key bag's. Bag 1 is the same certificate pushed as an authority, with no attributes.
TEST_F(SelfSignedCertificateTest, BagsAndAttributes) {
  ASSERT_NE(bundle_, nullptr);
  const Opened o = open(*bundle_, std::string(BundlePassword()));
  ASSERT_TRUE(o.certificateBags);
  ASSERT_TRUE(o.keyBags);
  ASSERT_TRUE(o.certificate);
  const Bytes certificateDer = der(o.certificate.get());
  const std::vector<std::pair<int, std::vector<Bytes>>> keyId{{NID_localKeyID, {sha1(certificateDer)}}};

  ASSERT_EQ(sk_PKCS12_SAFEBAG_num(o.certificateBags.get()), 2);
  for (int i = 0; i < 2; ++i) {
    const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(o.certificateBags.get(), i);
    SCOPED_TRACE(i);
    EXPECT_EQ(PKCS12_SAFEBAG_get_nid(bag), NID_certBag);
    EXPECT_EQ(PKCS12_SAFEBAG_get_bag_nid(bag), NID_x509Certificate);
    Certificate inBag(PKCS12_SAFEBAG_get1_cert(bag));
    ASSERT_TRUE(inBag);
    EXPECT_EQ(der(inBag.get()), certificateDer);
    // decltype(keyId){} is the empty list expected for the authority bag.
    EXPECT_EQ(attributesOf(bag), i == 0 ? keyId : decltype(keyId){});
  }

  ASSERT_EQ(sk_PKCS12_SAFEBAG_num(o.keyBags.get()), 1);
  const PKCS12_SAFEBAG* keyBag = sk_PKCS12_SAFEBAG_value(o.keyBags.get(), 0);
  EXPECT_EQ(PKCS12_SAFEBAG_get_nid(keyBag), NID_pkcs8ShroudedKeyBag);
  EXPECT_EQ(attributesOf(keyBag), keyId);

  // What PKCS12_parse hands back: one key, the certificate, and it once more as the authority.
  ASSERT_TRUE(o.key);
  // The key parsed back matches the public key in the certificate.
  EXPECT_EQ(X509_check_private_key(o.certificate.get(), o.key.get()), 1);
  ASSERT_EQ(sk_X509_num(o.authorities.get()), 1);
  EXPECT_EQ(der(sk_X509_value(o.authorities.get(), 0)), certificateDer);
}

// Inspects the certificate: version 3, a non-negative serial of at most 128 bits, a SHA-256 RSA
// signature, and subject and issuer both just CN "*". It also checks a span of exactly 3650 days,
// a two-prime 2048-bit RSA key with exponent 65537 that verifies the certificate's own signature,
// and one critical key-usage extension.
TEST_F(SelfSignedCertificateTest, CertificateFields) {
  ASSERT_NE(bundle_, nullptr);
  const Opened o = open(*bundle_, std::string(BundlePassword()));
  X509* cert = o.certificate.get();
  ASSERT_NE(cert, nullptr);

  EXPECT_EQ(X509_get_version(cert), X509_VERSION_3);
  Bignum serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr));
  ASSERT_TRUE(serial);
  // BN_bin2bn reads the 16 random bytes as unsigned, so the serial is never negative and has at
  // most 128 bits; leading zero bytes make it shorter.
  EXPECT_FALSE(BN_is_negative(serial.get()));
  EXPECT_LE(BN_num_bits(serial.get()), 128);
  EXPECT_EQ(X509_get_signature_nid(cert), NID_sha256WithRSAEncryption);

  X509_NAME* subject = X509_get_subject_name(cert);
  EXPECT_EQ(X509_NAME_cmp(subject, X509_get_issuer_name(cert)), 0);
  ASSERT_EQ(X509_NAME_entry_count(subject), 1);
  const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, 0);
  EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), NID_commonName);
  EXPECT_EQ(bytes(X509_NAME_ENTRY_get_data(entry)), (Bytes{'*'}));

  int days = 0, seconds = 0;
  // ASN1_TIME_diff splits the span into whole days and leftover seconds; 3650 days of 86,400
  // seconds leave 0.
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert), X509_get0_notAfter(cert)), 1);
  EXPECT_EQ(days, 3650);
  EXPECT_EQ(seconds, 0);
  // Not before is the moment of the call, in whole seconds.
  const std::int64_t notBefore = unixSeconds(X509_get0_notBefore(cert));
  EXPECT_GE(notBefore, before_);
  EXPECT_LE(notBefore, after_);

  EVP_PKEY* publicKey = X509_get0_pubkey(cert);
  ASSERT_NE(publicKey, nullptr);
  EXPECT_EQ(EVP_PKEY_get_base_id(publicKey), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_get_bits(publicKey), 2048);
  BIGNUM* e = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(publicKey, OSSL_PKEY_PARAM_RSA_E, &e), 1);
  EXPECT_EQ(BN_get_word(e), 65537u);
  BN_free(e);
  BIGNUM* third = nullptr;
  // Asking for a third factor fails on a two-prime key; BN_free of a null pointer does nothing.
  EXPECT_EQ(EVP_PKEY_get_bn_param(o.key.get(), OSSL_PKEY_PARAM_RSA_FACTOR3, &third), 0) << "more than two primes";
  BN_free(third);
  EXPECT_EQ(X509_verify(cert, publicKey), 1) << "not signed by its own key";

  // Exactly one extension is expected: the generator adds key usage only.
  ASSERT_EQ(X509_get_ext_count(cert), 1);
  X509_EXTENSION* usage = X509_get_ext(cert, 0);
  EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(usage)), NID_key_usage);
  EXPECT_EQ(X509_EXTENSION_get_critical(usage), 1);
  // BIT STRING with five unused bits and only bit 2, keyEncipherment, set.
  EXPECT_EQ(bytes(X509_EXTENSION_get_data(usage)), (Bytes{0x03, 0x02, 0x05, 0x20}));
}

// A second call must draw a fresh key, a fresh serial and fresh salts, so the whole bundle differs
// too.
TEST_F(SelfSignedCertificateTest, TwoRunsDiffer) {
  ASSERT_NE(bundle_, nullptr);
  auto second = SelfSignedCertificate(3650, BundlePassword());
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_NE(*second, *bundle_);
  const std::string password(BundlePassword());
  const Opened a = open(*bundle_, password);
  const Opened b = open(*second, password);
  ASSERT_TRUE(a.certificate && b.certificate && a.key && b.key);
  EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(a.certificate.get()), X509_get0_serialNumber(b.certificate.get())),
            0);
  // EVP_PKEY_eq gives 1 only for equal keys, so any other result passes.
  EXPECT_NE(EVP_PKEY_eq(a.key.get(), b.key.get()), 1);
  EXPECT_NE(a.certificatePbe.salt, b.certificatePbe.salt);
  EXPECT_NE(a.keyPbe.salt, b.keyPbe.salt);
  EXPECT_NE(a.macSalt, b.macSalt);
}

// A one-day span and a non-ASCII password: the MAC is recomputed from the UTF-16 form, and a wrong
// password must fail verification.
TEST_F(SelfSignedCertificateTest, OtherPasswordsAndValidity) {
  // Characters beyond ASCII enter the key derivation as UTF-16 big-endian.
  const std::string password = "p\xC3\xA4ss \xE2\x82\xAC";  // "päss €"
  auto made = SelfSignedCertificate(1, password);
  ASSERT_TRUE(made) << made.error().text();
  const Opened o = open(*made, password);
  ASSERT_TRUE(o.key);
  EXPECT_EQ(o.mac, expectedMac(o, u"p\u00E4ss \u20AC"));
  EXPECT_NE(PKCS12_verify_mac(o.bundle.get(), "wrong", -1), 1);
  int days = 0, seconds = 0;
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(o.certificate.get()),
                           X509_get0_notAfter(o.certificate.get())),
            1);
  EXPECT_EQ(days, 1);
  EXPECT_EQ(seconds, 0);
}

// Past 2038, where a 32-bit time_t ends, and past 2049, where certificates write their times as
// GeneralizedTime: the span is still exact, and the earlier end stays a UTCTime.
TEST_F(SelfSignedCertificateTest, ValidityPastTheYear2038) {
  // 365 * 40 = 14,600 days from a start before 2050 ends after 2049, so the two ends take
  // different time types.
  auto made = SelfSignedCertificate(365 * 40, "x");
  ASSERT_TRUE(made) << made.error().text();
  const Opened o = open(*made, "x");
  ASSERT_TRUE(o.certificate);
  const ASN1_TIME* from = X509_get0_notBefore(o.certificate.get());
  const ASN1_TIME* until = X509_get0_notAfter(o.certificate.get());
  // Compared in 64-bit seconds: 14,600 × 86,400 = 1,261,440,000 seconds of span, with the end past
  // where a 32-bit time_t stops.
  EXPECT_EQ(unixSeconds(until) - unixSeconds(from), std::int64_t{365 * 40} * 86400);
  EXPECT_GT(unixSeconds(until), std::int64_t{2524608000});  // 2050-01-01
  EXPECT_EQ(ASN1_STRING_type(from), V_ASN1_UTCTIME);
  EXPECT_EQ(ASN1_STRING_type(until), V_ASN1_GENERALIZEDTIME);
}

// Each refusal comes with its exact message. The days range is checked before the password, so the
// password cases use a valid 3650 and the days case a valid "x".
TEST(SelfSignedCertificateFailure, RefusedInputs) {
  const struct {
    std::int64_t days;
    std::string password;
    std::string error;
  } cases[] = {
      {3650, "\xF0\x9F\x98\x80", "encode bundle: password has a character outside the Basic Multilingual Plane"},
      {3650, "ab\xFF", "encode bundle: password is not valid UTF-8"},
      {3650, "\xC3", "encode bundle: password is not valid UTF-8"},
      {3650, "\xF0\x8F\xBF\xBF", "encode bundle: password is not valid UTF-8"},  // overlong
      {3650, "\xED\xA0\x80", "encode bundle: password is not valid UTF-8"},  // a lone surrogate
      {3650, std::string("a\0b", 3), "encode bundle: password contains a NUL character"},
      {std::int64_t{INT_MAX} + 1, "x", "create certificate: validity of 2147483648 days out of range"},
  };
  for (const auto& c : cases) {
    auto made = SelfSignedCertificate(c.days, c.password);
    ASSERT_FALSE(made) << c.error;
    EXPECT_EQ(made.error().text(), c.error);
  }
}

// INT_MAX days passes the range check but lands far beyond 9999, so setTime refuses it and the
// error comes from creating the certificate.
TEST(SelfSignedCertificateFailure, ValidityPastTheLastEncodableYear) {
  // 9999-12-31 is the last day a certificate time can hold.
  auto made = SelfSignedCertificate(INT_MAX, "x");
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().text().starts_with("create certificate: ")) << made.error().text();
}

}  // namespace
}  // namespace selfsigned
