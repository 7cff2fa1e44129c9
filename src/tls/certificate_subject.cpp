/*
 * Finds a certificate's subject by stepping from one DER element to the next, so that usually only
 * the name is decoded. The views passed along point into the caller's bytes and copy nothing. When
 * the walk fails, the whole certificate is decoded instead; both routes end in subject_hash, so
 * they file a name under the same key.
 */
#include "tls/certificate_subject.hpp"

#include <openssl/err.h>
#include <openssl/x509.h>

#include "base/c_handle.hpp"

namespace piclink {
namespace {

// The DER element at the front of der (tag, length, contents), or empty when malformed.
std::string_view first_element(std::string_view der) {
  if (der.size() < 2) return {};
  const auto first = static_cast<unsigned char>(der[1]);
  std::size_t header = 2, length = first;
  if (first >= 0x80) {
    const std::size_t bytes = first & 0x7Fu;
    // A count of 0 marks an indefinite length; at most four bytes keeps the shifts below within 32
    // bits. For example, 30 82 01 0A has two length bytes, giving length 266 and header 4.
    if (bytes == 0 || bytes > 4 || der.size() < 2 + bytes) return {};
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      length = length << 8 | static_cast<unsigned char>(der[2 + i]);
    }
    header += bytes;
  }
  // The checks above ensure that der holds the header, so the subtraction cannot wrap, whereas
  // header + length might.
  if (length > der.size() - header) return {};
  return der.substr(0, header + length);
}

// The contents of a DER element.
std::string_view contents(std::string_view element) {
  // The element must be a non-empty result of first_element, as its length byte is read unchecked.
  const auto first = static_cast<unsigned char>(element[1]);
  return element.substr(first < 0x80 ? 2 : 2 + (first & 0x7Fu));
}

}  // namespace

unsigned long subject_hash(const X509_NAME* name) {
  return X509_NAME_hash(const_cast<X509_NAME*>(name));
}

// The subject follows the version, serial number, signature algorithm, issuer and validity
// in the certificate's to-be-signed part.
std::optional<unsigned long> der_subject_hash(std::string_view der) {
  const auto certificate = first_element(der);
  if (certificate.empty()) return std::nullopt;
  const auto signed_part = first_element(contents(certificate));
  if (signed_part.empty()) return std::nullopt;
  std::string_view fields = contents(signed_part);
  // Tag 0xA0 marks the explicit version field, which a version 1 certificate leaves out, so there
  // is one field fewer to skip.
  const bool versioned = !fields.empty() && static_cast<unsigned char>(fields[0]) == 0xA0;
  for (int skipped = versioned ? 5 : 4; skipped > 0; --skipped) {
    const auto field = first_element(fields);
    if (field.empty()) return std::nullopt;
    fields.remove_prefix(field.size());
  }
  const auto subject = first_element(fields);
  if (subject.empty()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(subject.data());
  const c_handle<X509_NAME, &X509_NAME_free> name(
      d2i_X509_NAME(nullptr, &bytes, static_cast<long>(subject.size())));
  if (!name) return std::nullopt;
  return subject_hash(name.get());
}

std::optional<unsigned long> certificate_subject_hash(std::string_view encoded) {
  if (const auto hash = der_subject_hash(encoded)) return hash;
  const auto* bytes = reinterpret_cast<const unsigned char*>(encoded.data());
  const c_handle<X509, &X509_free> certificate(
      d2i_X509(nullptr, &bytes, static_cast<long>(encoded.size())));
  // Drops the errors left by either decoding, so that a later look at OpenSSL's queue does not
  // find them.
  ERR_clear_error();
  if (!certificate) return std::nullopt;
  return subject_hash(X509_get_subject_name(certificate.get()));
}

}  // namespace piclink
