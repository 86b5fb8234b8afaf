/*
 * Checks the rules by which the services configuration takes addresses and a key: unsuitable
 * values are dropped and read back as empty, which turns the service off, and endpoint addresses
 * are built from a base address and a file name.
 */
#include "KvMakerServicesConfig.h"

#include <gtest/gtest.h>

TEST(MakerServicesConfig, OnlyHttpsAddressesWithAHostAreKept) {
  const struct {
    const char* given;
    bool kept;
  } cases[] = {{"https://stats.example.org/kv", true}, {"http://stats.example.org", false},
               {"ftp://stats.example.org", false},     {"https://", false},
               {"stats.example.org", false},           {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    KvMakerServicesConfig config;
    config.setStatisticsURL(QUrl(QString::fromLatin1(c.given)));
    EXPECT_EQ(config.hasStatisticsURL(), c.kept);
    // The setter and the static filter must agree on every input.
    EXPECT_EQ(KvMakerServicesConfig::httpsOnly(QUrl(QString::fromLatin1(c.given))).isEmpty(),
              !c.kept);
  }
}

TEST(MakerServicesConfig, EndpointsJoinTheBasePathAndTheKeyNeedsItsLength) {
  // Query and fragment of the base are dropped, and the slash at the join is not doubled.
  EXPECT_EQ(KvMakerServicesConfig::endpoint(QUrl("https://h.example/base/?x=1#f"),
                                            QStringLiteral("/userstats.php")),
            QUrl("https://h.example/base/userstats.php"));
  EXPECT_EQ(KvMakerServicesConfig::endpoint(QUrl("https://h.example"), QStringLiteral("/a.php")),
            QUrl("https://h.example/a.php"));
  // Without a base the result is empty, not a bare relative path.
  EXPECT_TRUE(KvMakerServicesConfig::endpoint(QUrl(), QStringLiteral("/a.php")).isEmpty());
  KvMakerServicesConfig config;
  // One byte short of 32 and the key is ignored, not padded.
  config.setMakerPublicKey(QByteArray(31, 'k'));
  EXPECT_TRUE(config.makerPublicKey().isEmpty());
  config.setMakerPublicKey(QByteArray(32, 'k'));
  EXPECT_EQ(config.makerPublicKey().size(), 32);
  // The build of the tests configures nothing: every service is off.
  const KvMakerServicesConfig built = KvMakerServicesConfig::buildConfiguration();
  EXPECT_FALSE(built.hasStatisticsURL());
  EXPECT_TRUE(built.firstLaunchURL().isEmpty());
  EXPECT_TRUE(built.campaignURL().isEmpty());
  EXPECT_TRUE(built.newsletterURL().isEmpty());
  EXPECT_TRUE(built.socialPageURL().isEmpty());
  EXPECT_TRUE(built.makerPublicKey().isEmpty());
}
