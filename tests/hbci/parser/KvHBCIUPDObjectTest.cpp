/*
 * Tests the object that holds one user's bank parameters: allowed TAN codes and the preferred one,
 * accounts with their jobs, the system identifier and the TAN media. The first tests build objects
 * through small helpers and check the lookup rules, including which setters report a change. The
 * later ones write objects to an archive and read them back, then read archives written elsewhere
 * or with keys left out. Reading is not plain copying: an outdated system identifier is dropped,
 * and the version falls to 0 when there are no accounts.
 */
#include "KvHBCIArchiveOracle.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCITANMedien.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"

#include <gtest/gtest.h>

namespace {

const QStringList kUPDClasses = KvHBCIUPDObject::archiveClassNames();

// Wraps a job code in a map under the one key that the account's job list is filled from here.
QVariantMap job(const QString& code) {
  return {{QStringLiteral("ErlaubteGeschaeftsvorfaelle_Kennung"), code}};
}

// The accounts share bank 10020030 and country 280; the lookups by bank and country further down
// depend on these two values.
std::shared_ptr<KvHBCIUPDAccountObject> account(const QString& number,
                                                const QStringList& jobs = {}) {
  auto a = KvHBCIUPDAccountObject::initWithAccountID(number);
  a->bank_id = QStringLiteral("10020030");
  a->country_code = QStringLiteral("280");
  QVariantList list;
  for (const QString& j : jobs) list.append(job(j));
  a->addJobsFromArray(list);
  return a;
}

// A null name leaves the medium's name unset, which is how a medium without a name is made; an
// empty but non-null string would still be set.
std::shared_ptr<KvHBCITanMedium> medium(const QString& cls, const QString& status,
                                        const QString& name) {
  auto m = std::make_shared<KvHBCITanMedium>();
  m->setTan_medium_klasse(cls);
  m->setStatus(status);
  if (!name.isNull()) m->setBezeichnung_des_tan_mediums(name);
  return m;
}

}  // namespace

TEST(KvHBCIUPDObject, TanCodesAndThePreferenceSequence) {
  // The expected value is what remains after matching the stored preference with the allowed
  // codes. With 912 and 942 allowed, a stored 920 gives way to 912, the first allowed code, while
  // a stored 942 stays. An empty allowed list proves nothing against the stored code, so 920 is
  // kept there.
  struct Case {
    const char* name;
    QStringList allowed;
    std::optional<QString> stored;
    std::optional<QString> expected;
  } cases[] = {
      {"999 then 942: the first, then the one in 900-997",
       {"999", "942"},
       std::nullopt,
       QStringLiteral("942")},
      {"999 only stays", {"999"}, std::nullopt, QStringLiteral("999")},
      {"a preference no longer allowed",
       {"912", "942"},
       QStringLiteral("920"),
       QStringLiteral("912")},
      {"an allowed preference stays", {"912", "942"}, QStringLiteral("942"), QStringLiteral("942")},
      {"nothing allowed keeps the stored one", {}, QStringLiteral("920"), QStringLiteral("920")},
      {"nothing at all", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto u = KvHBCIUPDObject::initWithUserID(QStringLiteral("user"));
    for (const QString& code : c.allowed) u->addTANCode(code);
    // The forced setter takes a code that is not in the allowed list, which the cases with 920
    // need; the ordinary setter refuses such a code. The change handler is attached only
    // afterwards, so this call cannot add to the recorded changes.
    u->setFavoriteTanMethodForced(c.stored);
    QStringList changes;
    u->setChangeHandler([&changes](const QString& key) { changes.append(key); });
    EXPECT_EQ(u->favoriteTanMethod(), c.expected) << c.name;
    // The getter has run by now, and the stored value must agree with its answer: for the stored
    // 920 both read 912.
    EXPECT_EQ(u->storedFavoriteTanMethod(), c.expected) << c.name;
    EXPECT_TRUE(changes.isEmpty()) << c.name;  // the adjustment is quiet
  }
  auto u = KvHBCIUPDObject::initWithUserID(QStringLiteral("user"));
  // "94" and "9420" do not have three characters and the second "942" is a duplicate, so two codes
  // remain, in the order they were added.
  for (const char* code : {"94", "9420", "942", "942", "999"})
    u->addTANCode(QString::fromLatin1(code));
  EXPECT_EQ(u->allowed_tan_codes(), (QStringList{QStringLiteral("942"), QStringLiteral("999")}));
  QStringList changes;
  u->setChangeHandler([&changes](const QString& key) { changes.append(key); });
  // A refused code must leave no trace in the list of changes. The list compared below therefore
  // starts with the accepted 999, and setting the system identifier adds two keys because it also
  // sets the receive date.
  EXPECT_FALSE(u->setFavoriteTanMethod(QStringLiteral("912")));
  EXPECT_TRUE(u->setFavoriteTanMethod(QStringLiteral("999")));
  u->setSystemID(QStringLiteral("S"));
  EXPECT_EQ(changes, (QStringList{QStringLiteral("favoriteTanMethod"), QStringLiteral("systemID"),
                                  QStringLiteral("systemIDReceiveDate")}));
  EXPECT_TRUE(u->systemIDReceiveDate());
  // An identifier without a receive date is refused as a whole, so the earlier "S" survives.
  EXPECT_FALSE(u->setSystemIDWithReceiveDate(QStringLiteral("X"), std::nullopt));
  EXPECT_EQ(u->systemID(), QStringLiteral("S"));
  EXPECT_FALSE(KvHBCIUPDObject::initWithUserID(QString()));
}

TEST(KvHBCIUPDObject, AccountsAndTheirJobs) {
  auto u = KvHBCIUPDObject::initWithUserID(QStringLiteral("user"));
  u->setUpd_version(5);
  // Order matters here: the version was just set to 5 and no account exists yet, so after this
  // lookup it must read 0.
  EXPECT_FALSE(u->supportedJobsForAccountID(QStringLiteral("1")));
  EXPECT_EQ(u->upd_version(), 0);  // no accounts: ask the bank again
  // "0012 34" and "1234" count as the same account number once the space and the leading zeros are
  // gone. Both entries stay in the list, which is why the count by country below is 3.
  u->addAccountDefinition(account(QStringLiteral("0012 34"), {QStringLiteral("HKSAL")}));
  u->addAccountDefinition(
      account(QStringLiteral("1234"), {QStringLiteral("HKSAL"), QStringLiteral("HKKAZ")}));
  u->addAccountDefinition(account(QStringLiteral("999"), {QStringLiteral("HKCCS")}));
  // Two accounts match 1234: the one allowing statements answers.
  EXPECT_TRUE(u->supportsJobWithoutTANAccountID(QStringLiteral("HKKAZ"), QStringLiteral("1234")));
  EXPECT_EQ(u->supportedJobsForAccountID(QStringLiteral(" 999 ")),
            QStringList{QStringLiteral("HKCCS")});
  // HKSAL is allowed for other accounts, but number 5 matches none of them, so the answer is no.
  EXPECT_FALSE(u->supportsJobWithoutTANAccountID(QStringLiteral("HKSAL"), QStringLiteral("5")));
  // The country is passed as the number 280 although the accounts hold it as text; the user must
  // match as well.
  EXPECT_EQ(u->getAccountDefinitionsForUserCountryCode(QStringLiteral("user"), 280).size(), 3);
  EXPECT_TRUE(u->getAccountDefinitionsForUserCountryCode(QStringLiteral("other"), 280).isEmpty());
  EXPECT_EQ(u->getAccountDefinitionsForUserBankIDCountryCode(QStringLiteral("user"),
                                                             QStringLiteral("1"), 280)
                .size(),
            0);
  // Only account, bank and country are filled in; the lookup must find the account without a user
  // in the settings.
  KvHBCIOnlineAccountSettings s;
  s.account_id = QStringLiteral("999");
  s.bank_id = QStringLiteral("10020030");
  s.country = QStringLiteral("280");
  ASSERT_TRUE(u->getAccountsDefinitionsForOnlineAccountSettings(s));
  EXPECT_EQ(u->getAccountsDefinitionsForOnlineAccountSettings(s)->accountID, QStringLiteral("999"));
  auto a = account(QStringLiteral("1"), {QStringLiteral("HKSAL")});
  // HKSAL is already present from the helper, so only HKKAZ is added and the order of first
  // appearance stays.
  a->addJobsFromArray(QVariantList{job(QStringLiteral("HKSAL")), job(QStringLiteral("HKKAZ"))});
  EXPECT_EQ(a->allowedJobCodes(), (QStringList{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ")}));
  EXPECT_FALSE(KvHBCIUPDAccountObject::initWithAccountID(QString()));
}

TEST(KvHBCIUPDObject, ActiveMediaByClass) {
  auto u = KvHBCIUPDObject::initWithUserID(QStringLiteral("user"));
  // Before any media are set the answer is no list at all, which differs from the empty list
  // expected for class L below.
  EXPECT_FALSE(u->namesForActiveTANMediaOfType(QStringLiteral("A")));
  auto media = std::make_shared<KvHBCITANMedien>();
  media->addTanMedium(
      medium(QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("Generator")));
  media->addTanMedium(medium(QStringLiteral("M"), QStringLiteral("1"), QStringLiteral("Handy")));
  media->addTanMedium(
      medium(QStringLiteral("M"), QStringLiteral("2"), QStringLiteral("Altes Handy")));
  // Neither a medium without a name nor a null entry may put anything into the lists of names, and
  // the null must not be dereferenced.
  media->addTanMedium(medium(QStringLiteral("m"), QStringLiteral("1"), QString()));
  media->addTanMedium(nullptr);
  u->setTan_medien(media);
  // "A" collects the active media of all classes, and "m" finds class "M" because case does not
  // matter. "Altes Handy" is left out since its status is 2 and not 1. "L" is a valid class
  // without media here and gives an empty list, while "MG" and a missing class give std::nullopt.
  struct Case {
    std::optional<QString> cls;
    std::optional<QStringList> names;
  } cases[] = {
      {QStringLiteral("A"), QStringList{QStringLiteral("Generator"), QStringLiteral("Handy")}},
      {QStringLiteral("m"), QStringList{QStringLiteral("Handy")}},
      {QStringLiteral("L"), QStringList{}},
      {QStringLiteral("MG"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(u->namesForActiveTANMediaOfType(c.cls), c.names) << c.cls.value_or("-").toStdString();
}

TEST(KvHBCIUPDObject, TanMediaTexts) {
  auto m = std::make_shared<KvHBCITanMedium>();
  EXPECT_EQ(m->displayName(), QString());
  // The values are set from the weakest to the strongest: the obscured number replaces the plain
  // one as soon as it exists, and a name is then put in front of it with " - " between them.
  m->setMobiltelefonnummer(QStringLiteral("0170 1"));
  EXPECT_EQ(m->displayName(), QStringLiteral("0170 1"));
  m->setMobiltelefonnummer_verschleiert(QStringLiteral("0170 ***"));
  EXPECT_EQ(m->displayName(), QStringLiteral("0170 ***"));
  m->setBezeichnung_des_tan_mediums(QStringLiteral("Handy"));
  EXPECT_EQ(m->displayName(), QStringLiteral("Handy - 0170 ***"));
  KvHBCITANMedien holder;
  holder.setTan_einsatzoption(2);
  EXPECT_EQ(holder.description(), QStringLiteral("Tan Media Mode: zwei Medien parallel"));
  // Option 5 has no text of its own, so the mode part is left out entirely and no number is shown.
  holder.setTan_einsatzoption(5);
  EXPECT_EQ(holder.description(), QStringLiteral("Tan Media"));
  holder.addTanMedium(m);
  EXPECT_EQ(holder.description(), QStringLiteral("Tan Media\n---------\n") + m->description() +
                                      QStringLiteral("\n---------\n\n"));
  EXPECT_TRUE(m->description().startsWith(
      QStringLiteral("Tan Medium\n   Bezeichnung des TAN-Mediums: Handy")));
}

TEST(KvHBCIUPDObject, ArchiveRoundTripWithAccountsAndMedia) {
  auto u = KvHBCIUPDObject::initWithUserID(QStringLiteral("user7"));
  u->setUser_name(QStringLiteral("Erika"));
  u->setUpd_version(4);
  u->setUpd_usage(0);
  auto a = account(QStringLiteral("1234567"), {QStringLiteral("HKSAL"), QStringLiteral("HKCCS")});
  a->iban = QStringLiteral("DE12100200300001234567");
  a->bic = QStringLiteral("BANKDEFFXXX");
  a->account_kind = 1;
  a->limit_amount = QStringLiteral("1000,");
  a->limit_days = 30;
  a->sepa_allowed = true;
  // The first account is filled in fully and the second keeps its defaults, so the check after
  // reading can tell a stored true from a default false in sepa_allowed.
  u->addAccountDefinition(a);
  u->addAccountDefinition(account(QStringLiteral("2")));
  u->setSystemID(QStringLiteral("SYS-1"));
  u->addTANCode(QStringLiteral("942"));
  u->setFavoriteTanMethodForced(QStringLiteral("942"));
  auto media = std::make_shared<KvHBCITANMedien>();
  media->setTan_einsatzoption(1);
  auto full = medium(QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("Generator"));
  full->setKartennummer(QStringLiteral("123"));
  full->setKartenfolgenummer(QStringLiteral("1"));
  full->setKartenart(3);
  full->setKtv_auftraggeber(
      QVariantMap{{QStringLiteral("KTVKontonummer"), QStringLiteral("1234567")}});
  full->setGueltig_ab(QStringLiteral("20250101"));
  full->setGueltig_bis(QStringLiteral("20291231"));
  full->setTan_listennummer(QStringLiteral("L1"));
  full->setMobiltelefonnummer_verschleiert(QStringLiteral("***"));
  full->setMobiltelefonnummer(QStringLiteral("0170"));
  full->setSms_abbuchungskonto(QVariantMap{{QStringLiteral("IBAN"), QStringLiteral("DE1")}});
  full->setAnzahl_freie_tans(12);
  full->setLetzte_benutzung(QStringLiteral("20260101"));
  full->setFreigeschaltet_am(QStringLiteral("20250102"));
  media->addTanMedium(full);
  u->setTan_medien(media);

  QByteArray archive;
  // Besides the object read back, this call hands out the archive bytes, which the second half of
  // the test inspects.
  auto back =
      roundTrip<KvHBCIUPDObject>(u, KvHBCIUPDObject::registerArchiveClass, kUPDClasses, &archive);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->user_id(), QStringLiteral("user7"));
  EXPECT_EQ(back->user_name(), QStringLiteral("Erika"));
  EXPECT_EQ(back->upd_version(), 4);
  EXPECT_EQ(back->upd_usage(), 0);
  EXPECT_EQ(back->systemID(), QStringLiteral("SYS-1"));
  EXPECT_EQ(back->allowed_tan_codes(), QStringList{QStringLiteral("942")});
  EXPECT_EQ(back->storedFavoriteTanMethod(), QStringLiteral("942"));
  // The size must be asserted before indexing, as must the two levels of media below: the holder
  // first, then its list.
  ASSERT_EQ(back->account_definitions().size(), 2);
  EXPECT_TRUE(back->account_definitions()[0]->isEqualTo(*a));
  EXPECT_FALSE(back->account_definitions()[1]->sepa_allowed);
  ASSERT_TRUE(back->tan_medien() && back->tan_medien()->tan_medien());
  EXPECT_EQ(back->tan_medien()->tan_einsatzoption(), 1);
  ASSERT_EQ(back->tan_medien()->tan_medien()->size(), 1);
  EXPECT_TRUE(back->tan_medien()->tan_medien()->first()->isEqualTo(*full));

  // A round trip alone would also pass if writer and reader shared the same mistake. The bytes are
  // therefore read by Python's plistlib too, and class names, keys and value types are checked
  // there.
  const ArchiveCheck check = checkArchiveWithPlistlib(archive);
  ASSERT_TRUE(check.ok) << check.complaint.toStdString();
  const QJsonObject first =
      check.root.value(QStringLiteral("UPD_accountDefinitions")).toArray().first().toObject();
  EXPECT_EQ(first.value(QStringLiteral("$class")).toString(),
            QStringLiteral("KvHBCIUPDAccountObject"));
  EXPECT_TRUE(first.value(QStringLiteral("UPD_sepa_allowed")).toBool());
  const QJsonObject mediaJson = check.root.value(QStringLiteral("UPD_tanMedia")).toObject();
  // The key is part of the stored format and has to keep this spelling. A missing key would read
  // as 0 through toInt, so the stored option is 1 to make the difference visible.
  EXPECT_EQ(mediaJson.value(QStringLiteral("tan_useage_option")).toInt(), 1);
  EXPECT_EQ(mediaJson.value(QStringLiteral("tan_media"))
                .toArray()
                .first()
                .toObject()
                .value(QStringLiteral("anzahl_freie_tans"))
                .toInt(),
            12);
}

TEST(KvHBCIUPDObject, ArchivesOfOtherWritersAndOldArchives) {
  // Here the archive comes from plistlib and not from the C++ writer, so the reader must cope with
  // keys that its own writer would have set.
  auto fromPython =
      decodeArchive<KvHBCIUPDObject>(archiveWrittenByPlistlib(QStringLiteral("upd")),
                                     KvHBCIUPDObject::registerArchiveClass, kUPDClasses);
  ASSERT_TRUE(fromPython);
  EXPECT_EQ(fromPython->systemID(), QStringLiteral("SYS1"));
  ASSERT_EQ(fromPython->account_definitions().size(), 1);
  const auto& acc = fromPython->account_definitions().first();
  EXPECT_FALSE(acc->sepa_allowed);  // written without "UPD_sepa_allowed"
  EXPECT_EQ(acc->account_kind, 1);
  EXPECT_TRUE(acc->isJobAllowed(QStringLiteral("HKSAL")));
  EXPECT_EQ(fromPython->namesForActiveTANMediaOfType(QStringLiteral("G")),
            QStringList{QStringLiteral("Generator")});
  EXPECT_EQ(fromPython->tan_medien()->tan_medien()->first()->kartenart(), 3);

  // System identifiers: received 31 days ago is dropped, 29 days ago kept, separators dropped,
  // no receive date dropped; without accounts the version becomes 0.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Case {
    const char* name;
    QString systemID;
    std::optional<QDateTime> received;
    bool kept;
  } cases[] = {
      {"31 days", QStringLiteral("S1"), now.addDays(-31), false},
      {"29 days", QStringLiteral("S1"), now.addDays(-29), true},
      {"separator", QStringLiteral("S+1"), now, false},
      {"no date", QStringLiteral("S1"), std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The setters refuse some of these states, so the archive is put together key by key. It has
    // version 9 but neither accounts nor TAN codes, which is why the version must come back as 0
    // and the code list empty.
    auto partial = std::make_shared<PartialArchiveObject>(QStringLiteral("KvHBCIUPDObject"));
    partial->object(QStringLiteral("UPD_userID"), QStringLiteral("u"))
        .object(QStringLiteral("UPD_version"), 9)
        .object(QStringLiteral("UPD_systemID"), c.systemID);
    if (c.received) partial->object(QStringLiteral("UPD_systemIDDate"), *c.received);
    auto u =
        roundTrip<KvHBCIUPDObject>(partial, KvHBCIUPDObject::registerArchiveClass, kUPDClasses);
    ASSERT_TRUE(u) << c.name;
    // Identifier and receive date stand or fall together; one without the other would be a broken
    // state.
    EXPECT_EQ(u->systemID().has_value(), c.kept) << c.name;
    EXPECT_EQ(u->systemIDReceiveDate().has_value(), c.kept) << c.name;
    EXPECT_EQ(u->upd_version(), 0) << c.name;
    EXPECT_TRUE(u->allowed_tan_codes().isEmpty());
  }
}
