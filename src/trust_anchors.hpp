#pragma once

#include <functional>
#include <optional>
#include <string>

namespace piclink {

// Where the certificate authorities that verify servers come from: a PEM file, a hashed
// directory of PEM files, or both. An empty member means none.
struct trust_anchors {
  std::string file;
  std::string directory;
};

// Reads an environment variable: its value, or nothing when it is unset.
using environment_lookup = std::function<std::optional<std::string>(const char* name)>;

// Says whether something of the kind asked for is at a path.
using path_probe = std::function<bool(const std::string& path)>;

// What the system offers: is_file says whether a readable file is at a path,
// is_hashed_directory whether a directory of certificates named by subject hash is.
struct system_probes {
  path_probe is_file;
  path_probe is_hashed_directory;
};

// The trust anchors of a run, for a TLS library that reads PEM files. By default, a hashed
// directory (libcurl's built-in one, else the first usual one), in which a connection looks
// up only the certificates it needs; only where there is none, a bundle file (libcurl's
// built-in one, else the first usual one), which must be read whole. SSL_CERT_FILE and
// SSL_CERT_DIR, when set and not empty, each replace their own default, as in OpenSSL.
trust_anchors choose_trust_anchors(const environment_lookup& environment,
                                   const trust_anchors& built_in, const system_probes& system);

}  // namespace piclink
