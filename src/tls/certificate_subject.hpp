#pragma once
// The subject of a certificate as OpenSSL files it: the hash by which a store looks up the
// certificates that may have issued another, found without decoding the whole certificate.

#include <openssl/ossl_typ.h>

#include <optional>
#include <string_view>

namespace piclink {

// The hash under which OpenSSL files a subject name, as a hashed directory names its files.
unsigned long subject_hash(const X509_NAME* name);

// The hash of the subject of the certificate at the front of der, read by a walk over its
// DER encoding to the subject, which alone is decoded; nothing where the walk cannot read
// it (an indefinite length, say, or a length of more than four bytes) or the subject does
// not decode as a name. Bytes after the certificate are ignored.
std::optional<unsigned long> der_subject_hash(std::string_view der);

// The hash of the subject of the certificate at the front of encoded: from the DER walk,
// else from the certificate decoded whole, as OpenSSL decodes it (which takes BER too);
// nothing where OpenSSL cannot decode it either.
std::optional<unsigned long> certificate_subject_hash(std::string_view encoded);

}  // namespace piclink
