#include "trust_anchors.hpp"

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

// The built-in path if the probe accepts it, else the first usual one it accepts, else empty.
template <std::size_t count>
std::string first_found(const std::string& built_in, const std::array<const char*, count>& usual,
                        const path_probe& accepts) {
  if (!built_in.empty() && accepts(built_in)) return built_in;
  for (const char* path : usual) {
    if (accepts(path)) return path;
  }
  return {};
}

}  // namespace

trust_anchors choose_trust_anchors(const environment_lookup& environment,
                                   const trust_anchors& built_in, const system_probes& system) {
  trust_anchors defaults;
  defaults.directory =
      first_found(built_in.directory, usual_directories, system.is_hashed_directory);
  if (defaults.directory.empty()) {
    defaults.file = first_found(built_in.file, usual_files, system.is_file);
  }
  const auto file = setting(environment, "SSL_CERT_FILE");
  const auto directory = setting(environment, "SSL_CERT_DIR");
  return {file.value_or(defaults.file), directory.value_or(defaults.directory)};
}

}  // namespace piclink
