/*
 * Builds a certificate authority and two server certificates with OpenSSL and writes them as PEM
 * files for a test's TLS server and client. The constructor makes the authority first, since its
 * certificate and key sign the trusted server; the untrusted one signs itself. make_cert does the
 * building, check and fail turn an OpenSSL error into an abort, and Deleter lets unique_ptr free
 * the OpenSSL objects.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace sokara::testing {
namespace {

struct Deleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter>;
using Cert = std::unique_ptr<X509, Deleter>;

[[noreturn]] void fail(const char* what) {
  std::cerr << "test certificates: " << what << " failed\n";
  std::abort();
}

// OpenSSL reports failure as 0 or a negative number, and X509_sign returns the signature's size
// rather than 1, so success is any value above 0.
void check(int ok, const char* what) {
  if (ok <= 0) fail(what);
}

Key make_key() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) fail("EVP_EC_gen");
  return key;
}

void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  std::unique_ptr<X509_EXTENSION, Deleter> ext(X509V3_EXT_conf_nid(nullptr, ctx, nid, value));
  if (!ext) fail("X509V3_EXT_conf_nid");
  // X509_add_ext stores a copy, so `ext` still frees its own; -1 appends after the extensions
  // already there.
  check(X509_add_ext(cert, ext.get(), -1), "X509_add_ext");
}

// A certificate for `key` named `common_name`, signed by `issuer` with `issuer_key`, or self-signed when
// `issuer` is null.
Cert make_cert(EVP_PKEY* key, const char* common_name, bool is_ca, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  Cert cert(X509_new());
  if (!cert) fail("X509_new");
  // The field counts from 0: 2 means X.509 v3, the version that may carry extensions.
  check(X509_set_version(cert.get(), 2), "X509_set_version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial), "serial");
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  check(X509_set_pubkey(cert.get(), key), "X509_set_pubkey");
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                                   -1, 0),
        "subject");
  // A self-signed certificate copies its own subject as issuer, so the subject has to be set
  // before this step.
  X509* signer = issuer ? issuer : cert.get();
  check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "issuer");

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
  // The identifier is a hash of the public key, which therefore has to be set already.
  add_extension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
  if (is_ca) {
    add_extension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  if (issuer) add_extension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
  // The signature covers everything set above, so it comes last. `issuer` and `issuer_key` go
  // together: both given, or both null for a certificate signed by its own key.
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()), "X509_sign");
  return cert;
}

void write_cert(const std::string& path, X509* cert) {
  std::unique_ptr<BIO, Deleter> bio(BIO_new_file(path.c_str(), "w"));
  if (!bio) fail("BIO_new_file");
  check(PEM_write_bio_X509(bio.get(), cert), "PEM_write_bio_X509");
}

void write_key(const std::string& path, EVP_PKEY* key) {
  std::unique_ptr<BIO, Deleter> bio(BIO_new_file(path.c_str(), "w"));
  if (!bio) fail("BIO_new_file");
  // No cipher and no password: the key is stored unencrypted, so a server loads it without a
  // prompt.
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "PEM_write_bio_PrivateKey");
}

TlsIdentity write_identity(const std::filesystem::path& dir, const std::string& stem, X509* cert, EVP_PKEY* key) {
  TlsIdentity id{(dir / (stem + ".crt")).string(), (dir / (stem + ".key")).string()};
  write_cert(id.cert_file, cert);
  write_key(id.key_file, key);
  return id;
}

}  // namespace

TestCertificates::TestCertificates() {
  dir_ = folder_.path();

  Key ca_key = make_key();
  Cert ca = make_cert(ca_key.get(), "Sokara Test CA", true, nullptr, nullptr, 1);
  ca_file_ = (dir_ / "ca.crt").string();
  write_cert(ca_file_, ca.get());

  Key server_key = make_key();
  Cert server = make_cert(server_key.get(), "127.0.0.1", false, ca.get(), ca_key.get(), 2);
  trusted_ = write_identity(dir_, "trusted", server.get(), server_key.get());

  // Made with the same name and server extensions as the trusted one, so a client that refuses it
  // does so over the issuer.
  Key stray_key = make_key();
  Cert stray = make_cert(stray_key.get(), "127.0.0.1", false, nullptr, nullptr, 3);
  untrusted_ = write_identity(dir_, "untrusted", stray.get(), stray_key.get());
}

}  // namespace sokara::testing
