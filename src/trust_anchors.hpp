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

// Says whether a file or directory exists at a path.
using path_probe = std::function<bool(const std::string& path)>;

// The trust anchors of a run, for a TLS library that reads PEM files. SSL_CERT_FILE and
// SSL_CERT_DIR, when set and not empty, name the file and the directory, as in OpenSSL.
// Otherwise the file is libcurl's built-in one if it exists, else the first of the usual
// system bundles that exists; the directory is used only when no file is found (libcurl's
// built-in one if it exists, else the first usual one), since a file is read once per run
// while a directory would be searched for every connection.
trust_anchors choose_trust_anchors(const environment_lookup& environment,
                                   const trust_anchors& built_in, const path_probe& exists);

}  // namespace piclink
