#include "tls/trust_anchors.hpp"

#include <array>
#include <utility>

namespace piclink {
namespace {

// The system bundles of the common Linux layouts, most common first.
constexpr std::array usual_files = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Alpine, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/ssl/cert.pem",                                  // Alpine, the BSDs
};

// The system's hashed directories, most common first.
constexpr std::array usual_directories = {
    "/etc/ssl/certs",                                  // Debian, Ubuntu, Arch, Alpine, openSUSE
    "/etc/pki/ca-trust/extracted/pem/directory-hash",  // Fedora, RHEL
};

// The variable's value when it is set and not empty.
std::optional<std::string> setting(const environment_lookup& environment, const char* name) {
  auto value = environment(name);
  if (value && value->empty()) value.reset();
  return value;
}

// The built-in path if it is a file, else the first usual one that is, else empty.
std::string first_file(const std::string& built_in, const system_probes& system) {
  if (!built_in.empty() && system.is_file(built_in)) return built_in;
  for (const char* path : usual_files) {
    if (system.is_file(path)) return path;
  }
  return {};
}

// The built-in path if it is a hashed directory, else the first usual one that is, else
// empty; a probe's failure ends the search.
outcome<std::string> first_directory(const std::string& built_in, const system_probes& system) {
  std::vector<std::string> candidates;
  if (!built_in.empty()) candidates.push_back(built_in);
  candidates.insert(candidates.end(), usual_directories.begin(), usual_directories.end());
  for (const std::string& path : candidates) {
    PICLINK_TRY_LET(accepted, system.is_hashed_directory(path));
    if (*accepted) return path;
  }
  return std::string();
}

}  // namespace

outcome<trust_anchors> choose_trust_anchors(const environment_lookup& environment,
                                            const built_in_locations& built_in,
                                            const system_probes& system) {
  PICLINK_TRY_LET(default_directory, first_directory(built_in.directory, system));
  const std::string default_file = first_file(built_in.file, system);

  trust_anchors anchors;
  anchors.file = setting(environment, "SSL_CERT_FILE").value_or(default_file);
  if (auto directory = setting(environment, "SSL_CERT_DIR")) {
    anchors.directories.push_back(std::move(*directory));
  } else if (!default_directory->empty()) {
    anchors.directories.push_back(*default_directory);
  }
  return anchors;
}

}  // namespace piclink
