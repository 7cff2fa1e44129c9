#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/c_handle.hpp"
#include "base/messages.hpp"
#include "base/regular_file.hpp"
#include "tls/certificate_subject.hpp"
#include "tls/trust_store.hpp"

namespace piclink {

namespace {

// Frees what PEM_X509_INFO_read_bio returns, the entries with the stack.
void free_infos(STACK_OF(X509_INFO) * infos) { sk_X509_INFO_pop_free(infos, X509_INFO_free); }

// The most of a trust file that is read. A system's bundle takes a few hundred KiB; a
// larger file is refused by name rather than read into memory (a sparse file may claim
// terabytes).
constexpr std::size_t trust_file_limit = std::size_t{64} << 20;

// The bytes of the regular file at path, up to trust_file_limit. Anything else (a FIFO, a
// device, a directory), or a larger file, is refused without blocking.
outcome<std::string> read_whole(const std::string& path) {
  const auto file = open_regular_file(path);
  if (!file) return failed(cannot_read_trusted_certificates(path, file.error().message));
  const auto too_large = [&] {
    return failed(cannot_read_trusted_certificates(
        path, "it is larger than the " + std::to_string(trust_file_limit >> 20) +
                  " MiB that piclink reads of a trust file"));
  };
  if (file->size > trust_file_limit) return too_large();
  // One byte more than the limit, so that a file grown since it was opened is still caught.
  std::string bytes(static_cast<std::size_t>(file->size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > trust_file_limit) return too_large();
      bytes.resize(std::min(bytes.size() * 2, trust_file_limit + 1));
    }
    const ssize_t got = ::read(file->fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(cannot_read_trusted_certificates(path, std::strerror(errno)));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// OpenSSL's latest reason for a failure, or fallback when it gave none.
std::string openssl_reason(const char* fallback) {
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : fallback;
}

// Adds every certificate and CRL of the PEM bundle held in bytes (read from path) to store,
// as OpenSSL's own loading of a CA file does; a file without a certificate is refused.
outcome<void> add_whole_bundle(X509_STORE* store, const std::string& path,
                               const std::string& bytes) {
  const c_handle<BIO, &BIO_free> input(
      BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!input) throw std::bad_alloc();
  const c_handle<STACK_OF(X509_INFO), &free_infos> infos(
      PEM_X509_INFO_read_bio(input.get(), nullptr, nullptr, nullptr));
  if (!infos)
    return failed(cannot_read_trusted_certificates(path, openssl_reason("not a PEM file")));
  int certificates = 0;
  for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
    if (info->x509 != nullptr) {
      if (X509_STORE_add_cert(store, info->x509) != 1) {
        return failed(
            cannot_read_trusted_certificates(path, openssl_reason("a certificate was refused")));
      }
      ++certificates;
    }
    if (info->crl != nullptr && X509_STORE_add_crl(store, info->crl) != 1) {
      return failed(
          cannot_read_trusted_certificates(path, openssl_reason("a revocation list was refused")));
    }
  }
  if (certificates == 0)
    return failed(cannot_read_trusted_certificates(path, "it holds no certificate"));
  return {};
}

// The certificates of a PEM bundle, kept encoded and found by the hash of their subject
// names: a store takes a certificate from it only when a connection looks its subject up,
// and then every certificate filed under that hash, in the file's order, so that the
// store holds for that subject exactly what loading the whole file would have put there.
// Decoding every certificate of a system bundle takes tens of milliseconds; finding each
// one's subject, about one.
struct bundle_index {
  std::vector<std::string> certificates;  // DER (or BER, as the file has it)
  // In file order; a hash leaves the map once its certificates are in the store.
  std::unordered_map<unsigned long, std::vector<std::size_t>> by_subject;
};

// The index of the PEM bundle held in bytes, or nothing where the bundle holds more than
// plain certificates (trust settings, revocation lists), which only a whole reading keeps.
// A failure says what in the file cannot be read.
outcome<std::optional<bundle_index>> index_bundle(const std::string& path,
                                                  const std::string& bytes) {
  const c_handle<BIO, &BIO_free> input(
      BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!input) throw std::bad_alloc();
  bundle_index index;
  ERR_clear_error();
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(input.get(), &name, &header, &data, &length) != 1) break;
    const std::string type = name;
    std::string der(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (type == PEM_STRING_X509_TRUSTED || type == PEM_STRING_X509_CRL) return std::nullopt;
    if (type != PEM_STRING_X509 && type != PEM_STRING_X509_OLD) continue;
    const auto hash = certificate_subject_hash(der);
    if (!hash)
      return failed(cannot_read_trusted_certificates(path, "a certificate in it is malformed"));
    index.by_subject[*hash].push_back(index.certificates.size());
    index.certificates.push_back(std::move(der));
  }
  const unsigned long ended = ERR_peek_last_error();
  if (ERR_GET_LIB(ended) == ERR_LIB_PEM && ERR_GET_REASON(ended) == PEM_R_NO_START_LINE) {
    ERR_clear_error();
  } else if (ended != 0) {
    return failed(cannot_read_trusted_certificates(path, openssl_reason("not a PEM file")));
  }
  if (index.certificates.empty())
    return failed(cannot_read_trusted_certificates(path, "it holds no certificate"));
  return std::optional<bundle_index>(std::move(index));
}

// The store's lookup in a bundle index: adds the certificates filed under the subject's
// hash to the store, then hands back one of the store's with that subject, as the hashed
// directory's lookup does.
int look_up_in_bundle(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type,
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
                      const X509_NAME* name,
#else
                      X509_NAME* name,
#endif
                      X509_OBJECT* result) {
  if (type != X509_LU_X509) return 0;
  auto& index = *static_cast<bundle_index*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (auto filed = index.by_subject.extract(subject_hash(name))) {
    for (const std::size_t entry : filed.mapped()) {
      const std::string& encoded = index.certificates[entry];
      const auto* bytes = reinterpret_cast<const unsigned char*>(encoded.data());
      const c_handle<X509, &X509_free> certificate(
          d2i_X509(nullptr, &bytes, static_cast<long>(encoded.size())));
      if (certificate) X509_STORE_add_cert(store, certificate.get());
    }
  }
  ERR_clear_error();
  X509_STORE_lock(store);
  X509_OBJECT* found = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), type,
                                                       const_cast<X509_NAME*>(name));
  X509* certificate = found != nullptr ? X509_OBJECT_get0_X509(found) : nullptr;
  const int handed = certificate != nullptr && X509_OBJECT_set1_X509(result, certificate) == 1;
  // The caller takes a reference of its own to what a lookup hands back, as it does with
  // the directory's, which hands back the store's object without one: the reference taken
  // above is given back, and the store's keeps the certificate alive.
  if (handed) X509_free(certificate);
  X509_STORE_unlock(store);
  return handed;
}

// Frees a bundle lookup's index with the lookup.
void free_bundle_index(X509_LOOKUP* lookup) {
  delete static_cast<bundle_index*>(X509_LOOKUP_get_method_data(lookup));
}

// The lookup method for bundle indexes, made once and kept for the process.
X509_LOOKUP_METHOD* bundle_lookup_method() {
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("piclink bundle index");
    if (made == nullptr || X509_LOOKUP_meth_set_get_by_subject(made, look_up_in_bundle) != 1 ||
        X509_LOOKUP_meth_set_free(made, free_bundle_index) != 1) {
      throw std::bad_alloc();
    }
    return made;
  }();
  return method;
}

// Makes store trust the certificates of the PEM bundle at path: through an index that it
// consults as connections need them, or, for a bundle with more than plain certificates,
// read whole now.
outcome<void> add_bundle(X509_STORE* store, const std::string& path) {
  PICLINK_TRY_LET(bytes, read_whole(path));
  PICLINK_TRY_LET(index, index_bundle(path, *bytes));
  if (!*index) return add_whole_bundle(store, path, *bytes);
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, bundle_lookup_method());
  if (lookup == nullptr) throw std::bad_alloc();
  auto owned = std::make_unique<bundle_index>(std::move(**index));
  if (X509_LOOKUP_set_method_data(lookup, owned.get()) != 1) throw std::bad_alloc();
  owned.release();
  return {};
}

// Where a TLS context keeps the notes of its handshake's peer (see tls_watch::peer).
int peer_notes_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The notes of the handshake that ssl belongs to.
tls_watch::peer& notes_of(const SSL* ssl) {
  return *static_cast<tls_watch::peer*>(
      SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), peer_notes_index()));
}

// Notes a peer that offers only TLS 1.1 or older: its alert that no version we offer is
// one it speaks, or its hello naming an older version.
void note_message(int write_p, int, int content_type, const void* message, std::size_t length,
                  SSL* ssl, void*) {
  if (write_p != 0) return;
  const auto* bytes = static_cast<const unsigned char*>(message);
  const bool refused_versions =
      content_type == SSL3_RT_ALERT && length >= 2 && bytes[1] == SSL_AD_PROTOCOL_VERSION;
  const bool older_hello = content_type == SSL3_RT_HANDSHAKE && length >= 6 &&
                           bytes[0] == SSL3_MT_SERVER_HELLO &&
                           ((bytes[4] << 8) | bytes[5]) < TLS1_2_VERSION;
  if (refused_versions || older_hello) notes_of(ssl).outdated = true;
}

// Why a peer's certificate that names no host in a subject alternative name is refused.
constexpr const char* common_name_alone =
    "the certificate names no host as a subject alternative name, and a common name alone "
    "does not count";

// Whether certificate names a host name or an IP address as a subject alternative name:
// libcurl matches the host against those alone where there are any, and falls back to the
// subject's common name only where there are none, which RFC 9525 no longer allows.
bool names_a_host(X509* certificate) {
  const c_handle<GENERAL_NAMES, &GENERAL_NAMES_free> names(static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
  bool found = false;
  for (int i = 0; names != nullptr && i < sk_GENERAL_NAME_num(names.get()) && !found; ++i) {
    const int type = sk_GENERAL_NAME_value(names.get(), i)->type;
    found = type == GEN_DNS || type == GEN_IPADD;
  }
  ERR_clear_error();
  return found;
}

// Notes why the peer's certificate was refused, in OpenSSL's words, and leaves the verdict
// as OpenSSL reached it, except that a peer's own certificate that OpenSSL accepted but
// that names no host as a subject alternative name is refused; without memory for the
// note, libcurl's words stand.
int note_verification(int verified, X509_STORE_CTX* context) {
  const char* why = nullptr;
  if (verified != 1) {
    why = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context));
  } else if (X509_STORE_CTX_get_error_depth(context) == 0 &&
             !names_a_host(X509_STORE_CTX_get_current_cert(context))) {
    X509_STORE_CTX_set_error(context, X509_V_ERR_HOSTNAME_MISMATCH);
    why = common_name_alone;
    verified = 0;
  }
  if (why != nullptr) {
    const auto* ssl = static_cast<const SSL*>(
        X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto& notes = notes_of(ssl);
    if (notes.refused.empty()) {
      try {
        notes.refused = why;
      } catch (...) {
        notes.refused.clear();
      }
    }
  }
  return verified;
}

}  // namespace

struct trust_store::state {
  c_handle<X509_STORE, &X509_STORE_free> store;
};

bool trust_store::usable_with(std::string_view tls_library) {
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
  const bool same_running = OPENSSL_version_major() == OPENSSL_VERSION_MAJOR;
  const std::string expected = "OpenSSL/" + std::to_string(OPENSSL_VERSION_MAJOR) + ".";
#else  // 1.1, whose releases share one interface
  const bool same_running = OpenSSL_version_num() >> 20 == OPENSSL_VERSION_NUMBER >> 20;
  const std::string expected = "OpenSSL/1.1.";
#endif
  return same_running && tls_library.starts_with(expected);
}

outcome<std::shared_ptr<const trust_store>> trust_store::build(const trust_anchors& anchors) {
  auto owned = std::make_unique<state>();
  owned->store.reset(X509_STORE_new());
  if (!owned->store) throw std::bad_alloc();
  if (!anchors.file.empty()) {
    PICLINK_TRY(add_bundle(owned->store.get(), anchors.file));
  }
  if (!anchors.directories.empty()) {
    X509_LOOKUP* lookup = X509_STORE_add_lookup(owned->store.get(), X509_LOOKUP_hash_dir());
    if (lookup == nullptr) throw std::bad_alloc();
    for (const std::string& directory : anchors.directories) {
      // Only remembered here: a connection looks for its authority by subject hash.
      if (X509_LOOKUP_add_dir(lookup, directory.c_str(), X509_FILETYPE_PEM) != 1) {
        throw std::bad_alloc();
      }
    }
  }
  return std::shared_ptr<const trust_store>(new trust_store(std::move(owned)));
}

trust_store::trust_store(std::unique_ptr<state> owned) : state_(std::move(owned)) {}

trust_store::~trust_store() = default;

bool trust_store::install(void* tls_context, tls_watch::peer& notes) const {
  auto* ssl_context = static_cast<SSL_CTX*>(tls_context);
  X509_STORE* store = state_->store.get();
  if (X509_STORE_up_ref(store) != 1) return false;
  SSL_CTX_set_cert_store(ssl_context, store);
  if (SSL_CTX_set_ex_data(ssl_context, peer_notes_index(), &notes) != 1) return false;
  SSL_CTX_set_msg_callback(ssl_context, note_message);
  SSL_CTX_set_verify(ssl_context, SSL_CTX_get_verify_mode(ssl_context), note_verification);
  return true;
}

}  // namespace piclink
