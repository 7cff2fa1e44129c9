#include "trust_anchors.hpp"

#include <algorithm>
#include <array>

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

// The built-in path if the probe accepts it, else the first usual one it accepts, else
// empty; a probe's failure ends the search.
template <std::size_t count, typename Probe>
outcome<std::string> first_found(const std::string& built_in,
                                 const std::array<const char*, count>& usual,
                                 const Probe& accepts) {
  if (!built_in.empty()) {
    const outcome<bool> accepted = accepts(built_in);
    if (!accepted) return unexpected<failure>(accepted.error());
    if (*accepted) return built_in;
  }
  for (const char* path : usual) {
    const outcome<bool> accepted = accepts(path);
    if (!accepted) return unexpected<failure>(accepted.error());
    if (*accepted) return std::string(path);
  }
  return std::string();
}

}  // namespace

outcome<trust_anchors> choose_trust_anchors(const environment_lookup& environment,
                                            const built_in_locations& built_in,
                                            const system_probes& system) {
  const auto default_directory =
      first_found(built_in.directory, usual_directories, system.is_hashed_directory);
  if (!default_directory) return unexpected<failure>(default_directory.error());
  const auto default_file = first_found(built_in.file, usual_files, system.is_file);

  trust_anchors anchors;
  anchors.file = setting(environment, "SSL_CERT_FILE").value_or(*default_file);
  if (const auto directory = setting(environment, "SSL_CERT_DIR")) {
    anchors.directories.push_back(*directory);
  } else if (!default_directory->empty()) {
    anchors.directories.push_back(*default_directory);
  }
  const bool system_bundle =
      !anchors.file.empty() && !default_file->empty() &&
      (anchors.file == *default_file || system.same_file(anchors.file, *default_file));
  if (system_bundle && !default_directory->empty()) {
    anchors.file.clear();
    if (std::find(anchors.directories.begin(), anchors.directories.end(), *default_directory) ==
        anchors.directories.end()) {
      anchors.directories.push_back(*default_directory);
    }
  }
  return anchors;
}

}  // namespace piclink
