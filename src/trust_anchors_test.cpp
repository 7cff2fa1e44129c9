/*
 * Runs one table of imagined systems through choose_trust_anchors and compares the file and
 * directory it picks with those each row expects. Environment and file system are both played by
 * in-memory containers, so the outcome does not depend on the machine running the test. Each row
 * flows through three lambdas into the call, and its result is checked before the next row starts.
 */
#include "trust_anchors.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace piclink {
namespace {

TEST(ChooseTrustAnchors, PrefersAHashedDirectoryAndLetsEachVariableReplaceItsDefault) {
  // The rows with nothing built in find these paths only because the implementation searches them
  // as usual locations; a path changed here must be changed there too.
  const std::string debian_file = "/etc/ssl/certs/ca-certificates.crt";
  const std::string debian_dir = "/etc/ssl/certs";
  const std::string fedora_file = "/etc/pki/tls/certs/ca-bundle.crt";
  const std::string fedora_dir = "/etc/pki/ca-trust/extracted/pem/directory-hash";
  const std::string suse_file = "/etc/ssl/ca-bundle.pem";
  const std::string alpine_file = "/etc/ssl/cert.pem";
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    // Braces fill this in member order, file then directory, so {"", "/opt/certs"} builds in a
    // directory alone.
    trust_anchors built_in;
    // What exists for the probes: a path in neither set is missing, even if built in or named by a
    // variable. With fedora_file alone the bundle is expected; adding fedora_dir leaves the file
    // empty.
    std::set<std::string> files, hashed_directories;
    trust_anchors expected;
  } cases[] = {
      {"Debian's libcurl on Debian",
       {},
       {debian_file, debian_dir},
       {debian_file},
       {debian_dir},
       {"", debian_dir}},
      {"nothing built in: Debian", {}, {}, {debian_file}, {debian_dir}, {"", debian_dir}},
      {"nothing built in: Fedora", {}, {}, {fedora_file}, {fedora_dir}, {"", fedora_dir}},
      {"nothing built in: an old Fedora without hashes",
       {},
       {},
       {fedora_file},
       {},
       {fedora_file, ""}},
      {"nothing built in: openSUSE without hashes", {}, {}, {suse_file}, {}, {suse_file, ""}},
      {"nothing built in: a bare Alpine", {}, {}, {alpine_file}, {}, {alpine_file, ""}},
      {"built-in file missing", {}, {"/opt/curl/ca.pem", ""}, {fedora_file}, {}, {fedora_file, ""}},
      {"built-in directory first",
       {},
       {"", "/opt/certs"},
       {},
       {"/opt/certs", debian_dir},
       {"", "/opt/certs"}},
      {"nothing at all", {}, {debian_file, debian_dir}, {}, {}, {"", ""}},
      {"SSL_CERT_FILE beside the system's directory",
       {{"SSL_CERT_FILE", "/corp/ca.pem"}},
       {},
       {debian_file},
       {debian_dir},
       {"/corp/ca.pem", debian_dir}},
      {"SSL_CERT_FILE, even when missing",
       {{"SSL_CERT_FILE", "/corp/ca.pem"}},
       {},
       {},
       {},
       {"/corp/ca.pem", ""}},
      {"SSL_CERT_DIR beside the system's file",
       {{"SSL_CERT_DIR", "/corp/certs"}},
       {},
       {fedora_file},
       {},
       {fedora_file, "/corp/certs"}},
      {"SSL_CERT_DIR in place of the system's directory",
       {{"SSL_CERT_DIR", "/corp/certs"}},
       {},
       {debian_file},
       {debian_dir},
       {"", "/corp/certs"}},
      {"both variables",
       {{"SSL_CERT_FILE", "/corp/ca.pem"}, {"SSL_CERT_DIR", "/corp/certs"}},
       {},
       {debian_file},
       {debian_dir},
       {"/corp/ca.pem", "/corp/certs"}},
      {"empty variables count as unset",
       {{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}},
       {},
       {fedora_file},
       {},
       {fedora_file, ""}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as all rows share the same two expectations.
    SCOPED_TRACE(c.name);
    const auto chosen = choose_trust_anchors(
        [&](const char* name) -> std::optional<std::string> {
          // An empty value is passed on as set, not as nullopt, so that treating it as unset is
          // left to the code under test.
          const auto found = c.environment.find(name);
          if (found == c.environment.end()) return std::nullopt;
          return found->second;
        },
        c.built_in,
        {[&](const std::string& path) { return c.files.contains(path); },
         [&](const std::string& path) { return c.hashed_directories.contains(path); }});
    // Neither check stops the loop, so one run reports every failing row.
    EXPECT_EQ(chosen.file, c.expected.file);
    EXPECT_EQ(chosen.directory, c.expected.directory);
  }
}

}  // namespace
}  // namespace piclink
