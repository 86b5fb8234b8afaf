#include "KvCFileEncryptDecrypt.h"
#include "KvKeyDerivationCost.h"
#include "ShippedKeyDerivation.h"

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

namespace {

#ifdef KV_CHEAP_KEY_DERIVATION
constexpr bool kCheapBuild = true;
#else
constexpr bool kCheapBuild = false;
#endif

// The count in a key file's header, as written (most significant byte first).
int headerCount(const QByteArray& keyFile) {
  if (!KvCFileEncryptDecrypt::isSaltedData(keyFile)) return -1;
  int count = 0;
  for (int i = 5; i < 9; ++i) count = (count << 8) | quint8(keyFile.at(i));
  return count;
}

}  // namespace

// The counts new files get: the shipped ones unless the test run asks for cheap ones by the
// exact word, and then only in a build made for the tests. A key file written meanwhile names
// its count in its header and reads back whatever count that is.
TEST(KeyDerivationCostTest, OnlyTheTestRunsRequestInATestBuildMakesTheCountsCheap) {
  const ShippedKeyDerivation restore;
  EXPECT_EQ(KvKeyDerivationCost::kKeyFileRounds, 600000);
  EXPECT_EQ(KvKeyDerivationCost::kStoreRounds, 256000);
  EXPECT_EQ(KvCFileEncryptDecrypt::kSaltedDataIterations, 600000);
  // A key file is written in two rows only: each derivation at the shipped count takes seconds.
  const struct {
    const char* value;  // nullptr: not set
    bool cheap;
    bool writeKeyFile;
  } cases[] = {{nullptr, false, true},  {"", false, false},       {"0", false, false},
               {"CHEAP", false, false}, {"cheap ", false, false}, {"cheap", kCheapBuild, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(not set)");
    if (c.value)
      qputenv(ShippedKeyDerivation::kVariable, c.value);
    else
      qunsetenv(ShippedKeyDerivation::kVariable);
    const int keyFileRounds = c.cheap ? 1000 : 600000;
    EXPECT_EQ(KvKeyDerivationCost::keyFileRounds(), keyFileRounds);
    EXPECT_EQ(KvKeyDerivationCost::storeRounds(), c.cheap ? 4000 : 256000);
    if (!c.writeKeyFile) continue;
    const KvCFileEncryptDecrypt crypt;
    const QByteArray keyFile = crypt.encryptSaltedDataWithPasswordError("keys", "pw");
    EXPECT_EQ(headerCount(keyFile), keyFileRounds);
    EXPECT_EQ(crypt.decryptSaltedDataWithPasswordError(keyFile, "pw"), "keys");
  }
}
