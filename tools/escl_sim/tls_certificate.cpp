/*
 * Builds a P-256 key and a certificate signed with that same key, in memory and anew on each call.
 * The result owns both objects, so an early error return frees them.
 */
#include "tls_certificate.hpp"

#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace escl_sim {

vb::Result<TlsCertificate> make_tls_certificate() {
  TlsCertificate made;
  made.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  made.certificate = X509_new();
  if (!made.key || !made.certificate) return vb::fail("cannot make a TLS key");
  X509* cert = made.certificate;
  // X.509 counts versions from zero: 2 means version 3, which extensions require.
  X509_set_version(cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial a positive 16-byte integer without a padding byte.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, made.key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  if (!san) return vb::fail("cannot make a TLS certificate");
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  // Signing comes last because the signature covers all fields set above.
  if (X509_sign(cert, made.key, EVP_sha256()) == 0) return vb::fail("cannot sign the TLS certificate");
  return made;
}

}  // namespace escl_sim
