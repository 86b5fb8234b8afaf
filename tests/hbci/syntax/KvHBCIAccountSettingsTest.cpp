/*
 * Tests how a security profile is checked and described, and what online account settings derive
 * from it. A profile accepts or refuses a combination of method, medium and version when it is
 * constructed. The settings take the HKTAN version and the TAN process type from a globally
 * installed parameter source, which the fixture replaces with a fake. Tests change the fake's data
 * after installing it and then ask the settings, so the order of these steps is part of what is
 * checked.
 */
#include "KvHBCIException.h"
#include "KvHBCIKeys.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCITanParameterSource.h"

#include <QtCore/QVariantMap>

#include <gtest/gtest.h>

namespace {

struct ProfileCase {
  qint64 method;
  qint64 medium;
  qint64 version;
  const char* profileString;  // nullptr: none
  // Both key lengths are 0 where the profile has no key range. They are not compared for refused
  // rows.
  quint64 minKey;
  quint64 maxKey;
  const char* refusal;  // nullptr: accepted
};

// Every row of the procedure table, with the media it refuses.
const ProfileCase kProfileCases[] = {
    {1, 0, 1, "PINTAN", 0, 0, nullptr},
    {1, 2, 7, "PINTAN", 0, 0, nullptr},
    {2, 1, 1, "DDV-1", 0, 0, nullptr},
    {2, 0, 3, "DDV-3", 0, 0, nullptr},
    {4, 1, 7, "RAH-7", 1536, 4096, nullptr},
    {4, 1, 9, "RAH-9", 1536, 4096, nullptr},
    {4, 2, 10, "RAH-10", 1536, 4096, nullptr},
    {4, 2, 7, nullptr, 0, 0, "Invalid version/medium combination."},
    {4, 1, 10, nullptr, 0, 0, "Invalid version/medium combination."},
    {4, 1, 8, nullptr, 0, 0, "Invalid version for method."},
    {3, 1, 1, "RDH-1", 708, 768, nullptr},
    {3, 2, 1, "RDH-1", 708, 768, nullptr},
    {3, 0, 1, nullptr, 0, 0, "Invalid version/medium combination."},
    {3, 2, 2, "RDH-2", 1024, 2048, nullptr},
    {3, 1, 2, nullptr, 0, 0, "Invalid version/medium combination."},
    {3, 1, 3, "RDH-3", 1024, 2048, nullptr},
    {3, 1, 5, "RDH-5", 1024, 2048, nullptr},
    {3, 2, 5, nullptr, 0, 0, "Invalid version/medium combination."},
    {3, 1, 4, nullptr, 0, 0, "Deprecated method version."},
    {3, 2, 4, nullptr, 0, 0, "Deprecated method version."},
    {3, 1, 6, "RDH-6", 1536, 4096, nullptr},
    {3, 1, 9, "RDH-9", 1536, 4096, nullptr},
    {3, 2, 9, nullptr, 0, 0, "Invalid version/medium combination."},
    {3, 2, 10, "RDH-10", 1536, 4096, nullptr},
    {3, 1, 10, nullptr, 0, 0, "Invalid version/medium combination."},
    {3, 0, 11, "RDH-11", 0, 0, nullptr},
    {9, 1, 1, nullptr, 0, 0, nullptr},
};

TEST(KvHBCISecurityProfileTest, MethodMediumAndVersionTable) {
  // The same version can depend on the medium: 4/2/10 gives "RAH-10" with keys from 1536 to 4096,
  // while 4/1/10 is refused. Version 4 of method 3 is refused as deprecated on both media listed.
  // The unknown method 9 is accepted, but has no profile string and no key range.
  for (const ProfileCase& c : kProfileCases) {
    SCOPED_TRACE(testing::Message() << c.method << "/" << c.medium << "/" << c.version);
    if (c.refusal) {
      try {
        // The temporary exists only to run the constructor, which has to throw; reaching the next
        // line means the combination was accepted.
        KvHBCISecurityProfile(c.method, c.medium, c.version);
        ADD_FAILURE() << "accepted";
      } catch (const KvHBCIException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("InvalidArgumentException"));
        EXPECT_EQ(e.reason(), QString::fromLatin1(c.refusal));
      }
      continue;
    }
    const KvHBCISecurityProfile p(c.method, c.medium, c.version);
    if (c.profileString)
      EXPECT_EQ(p.profileString(), QString::fromLatin1(c.profileString));
    else
      EXPECT_FALSE(p.profileString());
    EXPECT_EQ(p.minKeyLength(), c.minKey);
    EXPECT_EQ(p.maxKeyLength(), c.maxKey);
    EXPECT_EQ(p.method(), c.method);
    EXPECT_EQ(p.hbciMedium(), c.medium);
  }
}

TEST(KvHBCISecurityProfileTest, NamesHashCodesAndTanMethod) {
  EXPECT_EQ(KvHBCISecurityProfile::methodToString(3), QStringLiteral("RDH"));
  // An unknown method number gives an empty name, and an unknown name gives method 0.
  EXPECT_EQ(KvHBCISecurityProfile::methodToString(7), QString());
  EXPECT_EQ(KvHBCISecurityProfile::methodForString(QStringLiteral("RAH")), 4);
  EXPECT_EQ(KvHBCISecurityProfile::methodForString(QStringLiteral("pin")), 0);

  // Method 3 changes its hash method between versions 5 and 6; the other two methods tested use 64
  // even at the low version 1.
  EXPECT_EQ(KvHBCISecurityProfile(3, 1, 1).hashMethod(), 32);
  EXPECT_EQ(KvHBCISecurityProfile(3, 1, 5).hashMethod(), 32);
  EXPECT_EQ(KvHBCISecurityProfile(3, 1, 6).hashMethod(), 64);
  EXPECT_EQ(KvHBCISecurityProfile(2, 1, 1).hashMethod(), 64);
  EXPECT_EQ(KvHBCISecurityProfile(4, 1, 9).hashMethod(), 64);

  KvHBCISecurityProfile pin = KvHBCISecurityProfile::initForPINTAN();
  EXPECT_EQ(pin.profileString(), QStringLiteral("PINTAN"));
  EXPECT_FALSE(pin.hasDefaultTANmethod());
  pin.setDefaultTANmethod(QStringLiteral("942"));
  // Passing no value does not clear the default; the 942 set before must still be there.
  pin.setDefaultTANmethod(std::nullopt);
  EXPECT_EQ(pin.defaultTANmethod(), QStringLiteral("942"));
  EXPECT_EQ(KvHBCISecurityProfile::initForChipcardWithMethodAndVersion(2, 1).profileString(),
            QStringLiteral("DDV-1"));
}

// Parameter data as the cache would answer them.
class FakeTanSource : public KvHBCITanParameterSource {
 public:
  std::optional<QString> favorite;
  // Procedures offered, keyed by HKTAN version. Unset means no parameter data at all, which
  // differs from an empty map.
  std::optional<QMap<quint64, QVariantList>> procedures;
  // Counts calls of both getters; mutable because they are const.
  mutable int calls = 0;
  // The arguments are ignored, so these tests do not check which user or bank the settings ask
  // for.
  std::optional<QString> favoriteTanMethod(const std::optional<QString>&,
                                           const std::optional<QString>&,
                                           const std::optional<QString>&,
                                           const std::optional<QString>&) const override {
    ++calls;
    return favorite;
  }
  std::optional<QMap<quint64, QVariantList>> hktanProcedures(
      const std::optional<QString>&, const std::optional<QString>&,
      const std::optional<QString>&) const override {
    ++calls;
    return procedures;
  }
};

QVariantMap procedure(const char* code, const char* process) {
  return {{KV_HBCI_KEY(TAN_SicherheitsfunktionKodiert), QString::fromLatin1(code)},
          {KV_HBCI_KEY(TAN_Prozess), QString::fromLatin1(process)}};
}

class KvHBCIAccountSettingsTest : public testing::Test {
 protected:
  // The source is installed for the whole process, so TearDown has to remove it again or later
  // tests would still see this fake. The fixture keeps its own pointer, through which tests change
  // the answers after installation.
  void SetUp() override {
    source = std::make_shared<FakeTanSource>();
    KvHBCITanParameterSource::install(source);
  }
  void TearDown() override { KvHBCITanParameterSource::install(nullptr); }
  std::shared_ptr<FakeTanSource> source;
};

TEST_F(KvHBCIAccountSettingsTest, NewSettingsCarryTheDefaults) {
  const KvHBCIOnlineAccountSettings s(QStringLiteral("ctx"));
  EXPECT_EQ(s.hbci_version, 220u);
  EXPECT_TRUE(s.use_base64);
  EXPECT_EQ(s.context_key, QStringLiteral("ctx"));
  ASSERT_TRUE(s.securityProfile());
  EXPECT_EQ(s.securityProfile()->method(), 1);
  EXPECT_EQ(s.securityProfile()->hbciMedium(), 0);
  EXPECT_EQ(s.securityProfile()->version(), 1);
  EXPECT_EQ(s.securityProfile()->profileString(), QStringLiteral("PINTAN"));
  EXPECT_EQ(s.tanProcessType(), 0);
  EXPECT_FALSE(KvHBCIOnlineAccountSettings().context_key);
}

// HKTAN versions offered → the version chosen for the default method "942".
TEST_F(KvHBCIAccountSettingsTest, HktanVersionIsTheHighestUpToFiveListingTheMethod) {
  // Both lists are complete offers for one version; only the first contains 942. In the cases, 2,
  // 5 and 6 with 942 give 5, since 6 is above the limit, and 2 with it but 3 without it gives 2.
  // If no version fits, the result is 0.
  const QVariantList with942{procedure("999", "1"), procedure("942", "2")};
  const QVariantList without{procedure("920", "2")};
  struct Case {
    QMap<quint64, QVariantList> offered;
    quint64 expected;
  } cases[] = {
      {{{2, with942}, {5, with942}, {6, with942}}, 5},
      {{{6, with942}, {7, with942}}, 0},
      {{{2, with942}, {3, without}}, 2},
      {{{4, without}}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    source->procedures = c.offered;
    // New settings for each case, so that a version found for the previous offer cannot carry
    // over.
    KvHBCIOnlineAccountSettings s(QStringLiteral("ctx"));
    s.securityProfile()->setDefaultTANmethod(QStringLiteral("942"));
    EXPECT_EQ(s.hktan_segment_version(), c.expected) << c.offered.keys().size();
  }
  // Without parameter data, or without any TAN method, nothing is known.
  source->procedures.reset();
  KvHBCIOnlineAccountSettings none(QStringLiteral("ctx"));
  none.securityProfile()->setDefaultTANmethod(QStringLiteral("942"));
  EXPECT_EQ(none.hktan_segment_version(), 0u);
  source->procedures = QMap<quint64, QVariantList>{{3, with942}};
  KvHBCIOnlineAccountSettings fromFavorite(QStringLiteral("ctx"));
  EXPECT_EQ(fromFavorite.hktan_segment_version(), 0u);  // no default and no favourite
  // The same object answered 0 a moment ago and must now find version 3, so a 0 may not be
  // remembered as a final result.
  source->favorite = QStringLiteral("942");
  EXPECT_EQ(fromFavorite.hktan_segment_version(), 3u);  // recomputed while 0
}

TEST_F(KvHBCIAccountSettingsTest, TanProcessTypeFollowsTheFavouritesProcess) {
  // Process "2" gives type 3 and process "1" gives type 2. If the favourite is listed with both,
  // "2" wins wherever it stands, as the row with 1, 2, 1 shows. A favourite that is not listed
  // gives 0.
  struct Case {
    QVariantList procedures;
    qint32 type;
  } cases[] = {
      {{procedure("942", "2")}, 3},
      {{procedure("942", "1")}, 2},
      {{procedure("942", "1"), procedure("942", "2"), procedure("942", "1")}, 3},
      {{procedure("920", "2")}, 0},
  };
  source->favorite = QStringLiteral("942");
  for (const Case& c : cases) {
    QVariantList offered = c.procedures;
    // This entry has process "2" but belongs to 999, not to the favourite 942, so it must not
    // influence the type: the row with process "1" still expects 2.
    offered.append(procedure("999", "2"));  // lets the default method choose version 4
    source->procedures = QMap<quint64, QVariantList>{{4, offered}};
    KvHBCIOnlineAccountSettings s(QStringLiteral("ctx"));
    s.securityProfile()->setDefaultTANmethod(QStringLiteral("999"));
    EXPECT_EQ(s.tanProcessType(), c.type);
  }
  // Chip card and key file: type 1 without reading any parameter data.
  for (const qint64 medium : {1, 2}) {
    KvHBCIOnlineAccountSettings s(QStringLiteral("ctx"));
    s.setSecurityProfile(std::make_shared<KvHBCISecurityProfile>(
        medium == 1 ? KvHBCISecurityProfile::initForChipcardWithMethodAndVersion(2, 1)
                    : KvHBCISecurityProfile::initForKeyFileWithMethodAndVersion(3, 10)));
    // Reset after the settings are built, so that only reads made by tanProcessType are counted.
    source->calls = 0;
    EXPECT_EQ(s.tanProcessType(), 1);
    EXPECT_EQ(source->calls, 0);
  }
}

TEST_F(KvHBCIAccountSettingsTest, DescriptionNeverHoldsThePin) {
  // The percent signs look like placeholders of QString::arg. If the text were built by chained
  // arg calls, a later value could be put into "%1" or "%9", so both must come out unchanged.
  KvHBCIOnlineAccountSettings s(QStringLiteral("ctx%1"));
  s.user_id = QStringLiteral("user%9");
  s.bank_id = QStringLiteral("10050000");
  s.pin = kvp::SecureBuffer(u"Pa:5?");
  const QString text = s.description();
  EXPECT_FALSE(text.contains(QStringLiteral("Pa:5?")));
  // An account number that was never set is printed as "(null)" and not left out.
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("KvOnlineAccountSettings[UserID: user%9, AccountID: "
                                     "(null), BankID: 10050000,")));
  EXPECT_TRUE(text.contains(QStringLiteral("context_key: ctx%1, SecurityProfile: ")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("HbciCard: (null), tanProcess: 0]")));
}

}  // namespace
