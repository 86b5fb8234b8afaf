// Entry point of the crypto benchmarks. Besides the usual table it prints, for every pair of
// benchmarks named "<case>/Ours" and "<case>/OpenSSL", how many times slower (or faster) our
// implementation is than OpenSSL's in this run.
#include "BenchRatioReporter.h"

#include <openssl/provider.h>

int main(int argc, char** argv) {
  // OpenSSL 3 keeps RIPEMD-160 and single DES in the legacy provider; loading it explicitly
  // also keeps the default provider available.
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER* defaults = OSSL_PROVIDER_load(nullptr, "default");
  const int result = kvbench::runWithRatios(argc, argv, "OpenSSL");
  if (defaults != nullptr) {
    OSSL_PROVIDER_unload(defaults);
  }
  if (legacy != nullptr) {
    OSSL_PROVIDER_unload(legacy);
  }
  return result;
}
