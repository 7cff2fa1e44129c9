#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"

namespace piclink {

// Where the certificate authorities that verify servers and proxies come from: a PEM file,
// read whole, and hashed directories of PEM files, in which a connection looks up only the
// certificates it needs. An empty file, or no directory, means none.
struct trust_anchors {
  std::string file;
  std::vector<std::string> directories;
  friend bool operator==(const trust_anchors&, const trust_anchors&) = default;
};

// The bundle file and the hashed directory that libcurl was built to use; empty for none.
struct built_in_locations {
  std::string file;
  std::string directory;
};

// Reads an environment variable: its value, or nothing when it is unset.
using environment_lookup = std::function<std::optional<std::string>(const char* name)>;

// What the system offers. is_file says whether a regular file (or a link to one) is at a
// path; is_hashed_directory whether a directory of certificates named by subject hash is,
// and fails, saying why, when it cannot look (out of file descriptors, say) rather than
// when there is nothing to find.
struct system_probes {
  std::function<bool(const std::string& path)> is_file;
  std::function<outcome<bool>(const std::string& path)> is_hashed_directory;
};

// The trust anchors of a run, for a TLS library that reads PEM files: the same anchors as
// OpenSSL's. SSL_CERT_FILE, else the default bundle (libcurl's built-in one, else the first
// usual one); and SSL_CERT_DIR, else the default hashed directory (likewise). An empty
// variable counts as unset. The file and the directory are both kept, whatever they hold:
// a bundle with a CA appended need not match its hashed directory. Fails when a directory
// probe fails.
outcome<trust_anchors> choose_trust_anchors(const environment_lookup& environment,
                                            const built_in_locations& built_in,
                                            const system_probes& system);

}  // namespace piclink
