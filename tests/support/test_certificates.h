// Certificates made at test time: a certificate authority the client is told to trust, a server identity for
// 127.0.0.1 signed by it, and a self-signed server identity that nothing trusts.
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace sokara::testing {

// PEM files of one server certificate and its private key.
struct TlsIdentity {
  std::string cert_file;
  std::string key_file;
};

class TestCertificates {
 public:
  // Creates the keys and certificates in a fresh temporary folder; aborts the test binary if OpenSSL fails.
  TestCertificates();
  // Removes the folder.
  ~TestCertificates() = default;
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // PEM file of the test authority, for the client's CA override.
  const std::string& ca_file() const { return ca_file_; }
  // Valid for 127.0.0.1 and localhost, issued by the test authority.
  const TlsIdentity& trusted_server() const { return trusted_; }
  // Valid for 127.0.0.1 and localhost but self-signed.
  const TlsIdentity& untrusted_server() const { return untrusted_; }

 private:
  TempDir folder_;
  std::filesystem::path dir_;
  std::string ca_file_;
  TlsIdentity trusted_;
  TlsIdentity untrusted_;
};

}  // namespace sokara::testing
