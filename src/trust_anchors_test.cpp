#include "trust_anchors.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace piclink {
namespace {

TEST(ChooseTrustAnchors, FollowsTheVariablesThenTheBuiltInThenTheSystemLayout) {
  const std::string debian = "/etc/ssl/certs/ca-certificates.crt";
  const std::string fedora = "/etc/pki/tls/certs/ca-bundle.crt";
  const std::string suse = "/etc/ssl/ca-bundle.pem";
  const std::string alpine = "/etc/ssl/cert.pem";
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    trust_anchors built_in;
    std::set<std::string> present;
    trust_anchors expected;
  } cases[] = {
      {"built-in file, its directory left out", {}, {debian, "/etc/ssl/certs"},
       {debian, "/etc/ssl/certs"}, {debian, ""}},
      {"built-in file missing: the system's", {}, {"/usr/local/share/curl/ca.pem", ""},
       {fedora}, {fedora, ""}},
      {"nothing built in: Debian layout", {}, {}, {debian, "/etc/ssl/certs"}, {debian, ""}},
      {"nothing built in: Fedora layout", {}, {}, {fedora, "/etc/pki/tls/certs"}, {fedora, ""}},
      {"nothing built in: openSUSE layout", {}, {}, {suse, "/etc/ssl/certs"}, {suse, ""}},
      {"nothing built in: a bare Alpine", {}, {}, {alpine}, {alpine, ""}},
      {"only a hashed directory", {}, {}, {"/etc/ssl/certs"}, {"", "/etc/ssl/certs"}},
      {"built-in directory, no file anywhere", {}, {"", "/opt/certs"}, {"/opt/certs", "/etc/ssl/certs"},
       {"", "/opt/certs"}},
      {"nothing at all", {}, {debian, ""}, {}, {"", ""}},
      {"SSL_CERT_FILE wins, even when missing", {{"SSL_CERT_FILE", "/corp/ca.pem"}}, {debian, ""},
       {debian}, {"/corp/ca.pem", ""}},
      {"SSL_CERT_DIR adds a directory to the usual file", {{"SSL_CERT_DIR", "/corp/certs"}}, {},
       {debian}, {debian, "/corp/certs"}},
      {"both variables", {{"SSL_CERT_FILE", "/corp/ca.pem"}, {"SSL_CERT_DIR", "/corp/certs"}}, {},
       {debian}, {"/corp/ca.pem", "/corp/certs"}},
      {"empty variables count as unset", {{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}}, {},
       {fedora}, {fedora, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = choose_trust_anchors(
        [&](const char* name) -> std::optional<std::string> {
          const auto found = c.environment.find(name);
          if (found == c.environment.end()) return std::nullopt;
          return found->second;
        },
        c.built_in, [&](const std::string& path) { return c.present.contains(path); });
    EXPECT_EQ(chosen.file, c.expected.file);
    EXPECT_EQ(chosen.directory, c.expected.directory);
  }
}

}  // namespace
}  // namespace piclink
