/*
 * Checks choose_trust_anchors against invented systems, so the outcome does not depend on the
 * variables, bundles or directories of the machine that runs the tests. Each row of a table
 * becomes the function's three arguments: a lookup over a map, the built-in locations and the
 * probes from system_with. The chosen file and directories are then compared with the row's. A
 * second test swaps in a directory probe that fails and expects its message back.
 */
#include "tls/trust_anchors.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace piclink {
namespace {

// These four paths must be spelled as choose_trust_anchors spells its usual locations: rows with
// nothing built in expect them back.
const std::string debian_file = "/etc/ssl/certs/ca-certificates.crt";
const std::string debian_dir = "/etc/ssl/certs";
const std::string fedora_file = "/etc/pki/tls/certs/ca-bundle.crt";
const std::string fedora_dir = "/etc/pki/ca-trust/extracted/pem/directory-hash";

// A system with the given files and hashed directories.
system_probes system_with(const std::set<std::string>& files,
                          const std::set<std::string>& hashed_directories) {
  // The probes copy both sets, since they outlive the arguments: the second test passes
  // temporaries that are gone by the time the probes run.
  return {
      [=](const std::string& path) { return files.contains(path); },
      [=](const std::string& path) -> outcome<bool> { return hashed_directories.contains(path); }};
}

// The file, then the directory, as OpenSSL takes its default paths: neither stands in for
// the other, since a bundle with a CA appended need not match its hashed directory.
TEST(ChooseTrustAnchors, TakesOpenSslsFileAndDirectory) {
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    built_in_locations built_in;
    // The paths that exist; anything else is missing. With "/opt/curl/ca.pem" built in but only
    // fedora_file listed here, fedora_file is expected. A path from a variable is expected back
    // even when it is not listed.
    std::set<std::string> files, hashed_directories;
    trust_anchors expected;
  } cases[] = {
      {"Debian's libcurl on Debian",
       {},
       {debian_file, debian_dir},
       {debian_file},
       {debian_dir},
       {debian_file, {debian_dir}}},
      {"nothing built in: Fedora",
       {},
       {},
       {fedora_file},
       {fedora_dir},
       {fedora_file, {fedora_dir}}},
      {"a bundle-only system", {}, {}, {fedora_file}, {}, {fedora_file, {}}},
      {"a directory-only system", {}, {}, {}, {debian_dir}, {"", {debian_dir}}},
      {"built-in file missing", {}, {"/opt/curl/ca.pem", ""}, {fedora_file}, {}, {fedora_file, {}}},
      {"built-in directory first",
       {},
       {"", "/opt/certs"},
       {debian_file},
       {"/opt/certs", debian_dir},
       {debian_file, {"/opt/certs"}}},
      {"nothing at all", {}, {debian_file, debian_dir}, {}, {}, {"", {}}},
      {"SSL_CERT_FILE beside the system's directory",
       {{"SSL_CERT_FILE", "/corp/ca.pem"}},
       {},
       {debian_file},
       {debian_dir},
       {"/corp/ca.pem", {debian_dir}}},
      {"SSL_CERT_FILE naming the system's bundle through a link",
       {{"SSL_CERT_FILE", "/usr/lib/ssl/cert.pem"}},
       {},
       {debian_file},
       {debian_dir},
       {"/usr/lib/ssl/cert.pem", {debian_dir}}},
      {"SSL_CERT_FILE, even when missing",
       {{"SSL_CERT_FILE", "/corp/ca.pem"}},
       {},
       {},
       {},
       {"/corp/ca.pem", {}}},
      {"SSL_CERT_DIR beside a bundle-only system's file",
       {{"SSL_CERT_DIR", "/corp/certs"}},
       {},
       {fedora_file},
       {},
       {fedora_file, {"/corp/certs"}}},
      {"SSL_CERT_DIR beside the system's bundle",
       {{"SSL_CERT_DIR", "/corp/certs"}},
       {},
       {debian_file},
       {debian_dir},
       {debian_file, {"/corp/certs"}}},
      {"both variables",
       {{"SSL_CERT_FILE", "/corp/ca.pem"}, {"SSL_CERT_DIR", "/corp/certs"}},
       {},
       {debian_file},
       {debian_dir},
       {"/corp/ca.pem", {"/corp/certs"}}},
      {"both variables naming the system's own",
       {{"SSL_CERT_FILE", debian_file}, {"SSL_CERT_DIR", debian_dir}},
       {},
       {debian_file},
       {debian_dir},
       {debian_file, {debian_dir}}},
      {"the system's bundle with an empty directory named",
       {{"SSL_CERT_FILE", debian_file}, {"SSL_CERT_DIR", "/empty"}},
       {},
       {debian_file},
       {debian_dir},
       {debian_file, {"/empty"}}},
      {"empty variables count as unset",
       {{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}},
       {},
       {fedora_file},
       {},
       {fedora_file, {}}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    const auto chosen = choose_trust_anchors(
        [&](const char* name) -> std::optional<std::string> {
          const auto found = c.environment.find(name);
          // Unset is kept apart from set but empty, which the last row needs: it supplies empty
          // strings and expects the defaults.
          if (found == c.environment.end()) return std::nullopt;
          return found->second;
        },
        c.built_in, system_with(c.files, c.hashed_directories));
    // Must end the test on failure, because the lines below dereference the result; later rows are
    // then not run.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->file, c.expected.file);
    EXPECT_EQ(chosen->directories, c.expected.directories);
  }
}

TEST(ChooseTrustAnchors, SaysSoWhenItCannotLookInsteadOfChoosingTheBundle) {
  system_probes system = system_with({debian_file}, {debian_dir});
  // Fails for every path while is_file still finds debian_file, so a usable bundle alone must not
  // turn the failure into a success.
  system.is_hashed_directory = [](const std::string& path) -> outcome<bool> {
    return failed("cannot look for certificates in " + path + ": Too many open files");
  };
  const auto chosen =
      choose_trust_anchors([](const char*) { return std::optional<std::string>(); }, {}, system);
  ASSERT_FALSE(chosen);
  // With no variable set and nothing built in, /etc/ssl/certs has to be the first directory probed
  // for this text to match.
  EXPECT_EQ(chosen.error().message,
            "cannot look for certificates in /etc/ssl/certs: Too many open files");
}

}  // namespace
}  // namespace piclink
