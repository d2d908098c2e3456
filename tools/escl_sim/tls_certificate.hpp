#pragma once
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "core/result.hpp"

namespace escl_sim {

// A fresh self-signed certificate for "localhost" and 127.0.0.1, valid for a
// day, as scanners carry: clients must accept it without verification.
struct TlsCertificate {
  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
  TlsCertificate() = default;
  TlsCertificate(TlsCertificate&& other) noexcept : certificate(other.certificate), key(other.key) {
    other.certificate = nullptr;
    other.key = nullptr;
  }
  TlsCertificate(const TlsCertificate&) = delete;
  ~TlsCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

vb::Result<TlsCertificate> make_tls_certificate();

}  // namespace escl_sim
