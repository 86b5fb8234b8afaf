#pragma once

// How many rounds the keys of files written now are derived in: the key files (PBKDF2 over
// SHA-256) and the stores (SQLCipher's kdf_iter). Reading never asks here: a key file names its
// count in its header, and a store open tries the current count, then the older one.
//
// The counts are what make guessing a password slow, and a program opens a protected database
// in about a second because of them. The test programs open hundreds of protected databases,
// so a build configured with KV_CHEAP_KEY_DERIVATION (the sanitized test build only) writes
// files with cheap counts while KAVARO_TEST_KEY_DERIVATION=cheap is set in the environment;
// every other build gives the shipped counts and never reads that variable. Safe from any thread.
class KvKeyDerivationCost {
 public:
  // The counts shipped programs write.
  static constexpr int kKeyFileRounds = 600000;
  static constexpr int kStoreRounds = 256000;
  // The counts of the cheap test runs. The store's is that of files made before the shipped one
  // (which every open tries as well), so the first try of an open reads the file and the
  // independent readers of the tests, which try both counts, read it too.
  static constexpr int kCheapKeyFileRounds = 1000;
  static constexpr int kCheapStoreRounds = 4000;

  // The count of key files written now.
  static int keyFileRounds();
  // The count of stores made or re-keyed now.
  static int storeRounds();

 private:
  static bool cheapRequested();
};
