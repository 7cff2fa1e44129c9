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

// Hashed directories, for a system that has no bundle file.
constexpr std::array usual_directories = {
    "/etc/ssl/certs",
    "/etc/pki/tls/certs",
};

// The variable's value when it is set and not empty.
std::optional<std::string> setting(const environment_lookup& environment, const char* name) {
  auto value = environment(name);
  if (value && value->empty()) value.reset();
  return value;
}

// The built-in path if it exists, else the first usual one that does, else empty.
template <std::size_t count>
std::string first_existing(const std::string& built_in, const std::array<const char*, count>& usual,
                           const path_probe& exists) {
  if (!built_in.empty() && exists(built_in)) return built_in;
  for (const char* path : usual) {
    if (exists(path)) return path;
  }
  return {};
}

}  // namespace

trust_anchors choose_trust_anchors(const environment_lookup& environment,
                                   const trust_anchors& built_in, const path_probe& exists) {
  trust_anchors chosen;
  const auto file = setting(environment, "SSL_CERT_FILE");
  const auto directory = setting(environment, "SSL_CERT_DIR");
  chosen.file = file ? *file : first_existing(built_in.file, usual_files, exists);
  if (directory) {
    chosen.directory = *directory;
  } else if (chosen.file.empty()) {
    chosen.directory = first_existing(built_in.directory, usual_directories, exists);
  }
  return chosen;
}

}  // namespace piclink
