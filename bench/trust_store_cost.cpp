// What a TLS client built on OpenSSL pays to trust the system's CAs, the two ways it can:
//
//   trust_store_cost BUNDLE DIR CERT RUNS
//
// prints "first_ms bundle_ms dir_ms": the time of building a certificate store from the whole
// BUNDLE and verifying CERT with it, the first time in the process and then (median of RUNS);
// and the median time of verifying CERT with a store that reads CAs from the hashed directory
// DIR on demand. A client that builds a store per connection pays the bundle figure for each.

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Builds a store by load (which fills it from BUNDLE or points it at DIR), verifies cert with
// it and returns the seconds taken; exits when the certificate does not verify.
template <typename Load>
double verify_with_new_store(X509* cert, Load load) {
  const auto start = std::chrono::steady_clock::now();
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  if (store == nullptr || context == nullptr || load(store) != 1 ||
      X509_STORE_CTX_init(context, store, cert, nullptr) != 1 || X509_verify_cert(context) != 1) {
    std::fprintf(stderr, "trust_store_cost: the certificate does not verify\n");
    std::exit(1);
  }
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of values, in milliseconds.
double median_ms(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2] * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: trust_store_cost BUNDLE DIR CERT RUNS\n");
    return 2;
  }
  const char* bundle = argv[1];
  const char* dir = argv[2];
  const int runs = std::max(1, std::atoi(argv[4]));
  FILE* file = std::fopen(argv[3], "r");
  X509* cert = file != nullptr ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
  if (cert == nullptr) {
    std::fprintf(stderr, "trust_store_cost: cannot read %s\n", argv[3]);
    return 1;
  }
  std::fclose(file);

  const auto from_bundle = [&](X509_STORE* store) { return X509_STORE_load_file(store, bundle); };
  const auto from_dir = [&](X509_STORE* store) { return X509_STORE_load_path(store, dir); };
  const double first = verify_with_new_store(cert, from_bundle);
  std::vector<double> bundles, dirs;
  for (int i = 0; i < runs; ++i) {
    bundles.push_back(verify_with_new_store(cert, from_bundle));
    dirs.push_back(verify_with_new_store(cert, from_dir));
  }
  std::printf("%.3f %.3f %.3f\n", first * 1000, median_ms(bundles), median_ms(dirs));
  X509_free(cert);
  return 0;
}
