// Fuzzes the walk to a certificate's subject, which reads every certificate of a bundle that
// the user names, over the bytes OpenSSL's PEM reader hands back.
//
// Input: the encoded certificate. Where the walk gives a hash and OpenSSL decodes the whole
// certificate, the hash must be the one under which OpenSSL files the decoded certificate's
// subject, or a connection would never find that certificate in the bundle. Bytes after a
// certificate the walk has read change nothing. Where the walk gives none, the indexer
// decodes the certificate whole; but a certificate that OpenSSL decodes, encoded again in
// DER as OpenSSL writes the certificates it makes, the walk must read, and to the same hash.

#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/c_handle.hpp"
#include "fail.hpp"
#include "tls/certificate_subject.hpp"

namespace {

using piclink::c_handle;
using certificate_ptr = c_handle<X509, &X509_free>;
using name_ptr = c_handle<X509_NAME, &X509_NAME_free>;

// The certificate at the front of bytes as OpenSSL decodes it, or null.
certificate_ptr decode(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  return certificate_ptr(d2i_X509(nullptr, &data, static_cast<long>(bytes.size())));
}

// A copy of name made entry by entry, in the same RDNs, which OpenSSL encodes anew rather
// than keeping the bytes it was decoded from; null where OpenSSL refuses an entry.
name_ptr rebuilt(const X509_NAME* name) {
  name_ptr copy(X509_NAME_new());
  for (int i = 0; copy && i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const bool same_rdn = i > 0 && X509_NAME_ENTRY_set(entry) ==
                                       X509_NAME_ENTRY_set(X509_NAME_get_entry(name, i - 1));
    if (X509_NAME_add_entry(copy.get(), entry, -1, same_rdn ? -1 : 0) != 1) copy.reset();
  }
  return copy;
}

// certificate encoded again in DER, its to-be-signed part and names made anew; empty where
// OpenSSL cannot encode it.
std::string reencoded(X509* certificate) {
  const name_ptr issuer = rebuilt(X509_get_issuer_name(certificate));
  const name_ptr subject = rebuilt(X509_get_subject_name(certificate));
  if (!issuer || !subject || X509_set_issuer_name(certificate, issuer.get()) != 1 ||
      X509_set_subject_name(certificate, subject.get()) != 1 ||
      i2d_re_X509_tbs(certificate, nullptr) <= 0) {
    return {};
  }
  const int length = i2d_X509(certificate, nullptr);
  if (length <= 0) return {};
  std::string der(static_cast<std::size_t>(length), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  if (i2d_X509(certificate, &out) != length) return {};
  return der;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto walked = piclink::der_subject_hash(bytes);
  if (walked) {
    const std::string followed = std::string(bytes) + "\x30\x03\x02\x01\x01";
    if (piclink::der_subject_hash(followed) != walked) {
      fail("bytes after the certificate changed the walk's hash", bytes);
    }
  }
  if (const certificate_ptr certificate = decode(bytes)) {
    if (walked && *walked != X509_NAME_hash(X509_get_subject_name(certificate.get()))) {
      fail("the walk's subject hash is not OpenSSL's", bytes);
    }
    const std::string der = reencoded(certificate.get());
    if (const certificate_ptr again = der.empty() ? certificate_ptr() : decode(der)) {
      if (piclink::der_subject_hash(der) != X509_NAME_hash(X509_get_subject_name(again.get()))) {
        fail("the walk cannot read a certificate in DER as OpenSSL writes it", der);
      }
    }
  }
  ERR_clear_error();
  return 0;
}
