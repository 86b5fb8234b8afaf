/*
 * Builds one small bank directory from two fixture lists and checks what can be read out of it. A
 * Python script turns the FinTS data into a CSV file, the importer merges that with the German
 * list into a store, and the tests open the store by its path. It is built once and shared, so no
 * test may change it, and the tests that read it stop early if the import failed. The last test
 * puts the directory behind the controller and behind a services object to see that both pass its
 * answers on.
 */
#include "KavaroHBCIController.h"
#include "KvBankInfoBank.h"
#include "KvBankInfoImporter.h"
#include "KvBankInfoManager.h"
#include "KvBankInfoOnlineService.h"
#include "KvHBCIDirectoryControllerServices.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIJobsControllerBackend.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"
#include "StoreError.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The path is relative, so the tests must be started in the folder that holds `tests` and
// `scripts`.
QString bankInfoFixture(const char* name) {
  return QStringLiteral("tests/hbci/jobs/bankinfo/") + QString::fromLatin1(name);
}

// Two equal digests mean the file's bytes did not change. A file that cannot be opened gives an
// empty array, which differs from any real digest.
QByteArray fileDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A directory built from the committed fixtures: the German list cut from ktoblzcheck's file
// (two lines given the IBAN-rule column) and the FinTS list decoded from an aqbanking cut.
class KvBankInfoManagerTest : public testing::Test {
 protected:
  // Runs once before the first test. The results are only stored here and are checked in the
  // tests. The script must finish before the importer starts, since the importer reads the CSV
  // file it writes. The importer is a local object and is gone before a test opens the store.
  static void SetUpTestSuite() {
    dir = std::make_unique<QTemporaryDir>();
    const QString list = dir->filePath(QStringLiteral("fints.csv"));
    QProcess decode;
    decode.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("scripts/bankinfo/aqbanking_to_fints_list.py"),
                  bankInfoFixture("banks_small.data"), list});
    decode.waitForFinished(30000);
    // The script reports the entries it leaves out on its error output, which
    // ImporterReadsBothLists searches.
    decodeLog = QString::fromUtf8(decode.readAllStandardError());
    KvBankInfoImporter importer(dir->filePath(QStringLiteral("BankInfo.data")));
    imported = importer.importGermanListFinTSList(bankInfoFixture("blz_small.txt"), list);
    banks = importer.bankCount();
    services = importer.serviceCount();
  }
  // Dropping the pointer deletes the folder with the CSV file and the store in it.
  static void TearDownTestSuite() { dir.reset(); }
  static QString storePath() { return dir->filePath(QStringLiteral("BankInfo.data")); }

  // Static because the suite's setup has no test object to write to. A pointer lets the folder be
  // made in the setup and removed in the teardown, not at program start and end.
  static inline std::unique_ptr<QTemporaryDir> dir;
  static inline bool imported = false;
  static inline int banks = 0;
  static inline int services = 0;
  static inline QString decodeLog;
};

TEST_F(KvBankInfoManagerTest, ImporterReadsBothLists) {
  ASSERT_TRUE(imported);
  // Seven German lines and two codes only the FinTS list knows.
  EXPECT_EQ(banks, 9);
  // RDH-1, 3, 5, 9, 10 and PIN/TAN; PIN/TAN; DDV and PIN/TAN. The plain-http address is not one.
  EXPECT_EQ(services, 9);
  EXPECT_TRUE(decodeLog.contains(QStringLiteral("not https"))) << decodeLog.toStdString();
  KvBankInfoManager directory(storePath());
  // Having an entry in the directory does not mean having a service: the next test finds this same
  // code as a bank.
  EXPECT_FALSE(directory.pinTanServiceForBankIDCountry(QStringLiteral("10070000"), 280));
  const auto added = directory.mainBankForBankIDCountry(QStringLiteral("10050000"), 280);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->name(), QStringLiteral("Landesbank Berlin - Berliner Sparkasse"));
  EXPECT_EQ(added->city(), QStringLiteral("Berlin"));
  // Latin-1 names arrive as text.
  const auto helaba = directory.mainBankForBankIDCountry(QStringLiteral("10019610"), 280);
  ASSERT_TRUE(helaba);
  EXPECT_EQ(helaba->name(), QStringLiteral("Landesbank Hessen-Th\u00fcringen Girozentrale"));
}

// Goes through the look-ups by BIC, code and prefix, and then through the values kept with a bank
// and its services.
TEST_F(KvBankInfoManagerTest, LookUpsAndTheirEdgeCases) {
  ASSERT_TRUE(imported);
  KvBankInfoManager directory(storePath());
  // BICs: 8 characters get "XXX"; 9 or 10 characters are no BIC.
  EXPECT_TRUE(directory.mainBankForBIC(QStringLiteral("DXIADEBB")));
  EXPECT_FALSE(directory.mainBankForBIC(QStringLiteral("DXIADEBBX")));
  EXPECT_FALSE(directory.mainBankForBIC(QStringLiteral("DXIADEBBXX")));
  EXPECT_FALSE(directory.bankForBIC(QStringLiteral("DXIADEBBXX")));
  ASSERT_TRUE(directory.mainBankForBIC(QStringLiteral("GENODED1PA6")));
  EXPECT_EQ(directory.mainBankForBIC(QStringLiteral("GENODED1PA6"))->bank_id(),
            QStringLiteral("10060198"));
  // Without country any country; another country nothing; only branches: the first branch.
  EXPECT_TRUE(directory.mainBankForBankIDCountry(QStringLiteral("10020890"), std::nullopt));
  // The code exists, as the line above shows, but a given country must match too.
  EXPECT_FALSE(directory.mainBankForBankIDCountry(QStringLiteral("10020890"), 40));
  const auto branchOnly = directory.mainBankForBankIDCountry(QStringLiteral("10070000"), 280);
  ASSERT_TRUE(branchOnly);
  // The mark is an optional value, so comparing with a set `false` also rules out a bank where the
  // mark is missing.
  EXPECT_EQ(branchOnly->is_main_office(), std::optional<bool>(false));
  // Branches without own name and BIC answer their main office's.
  const auto all = directory.banksForBankIDCountry(QStringLiteral("10020890"), 280);
  // One main office and its branches share the code, and the look-up returns all three records.
  ASSERT_EQ(all.size(), 3);
  QStringList cities;
  for (const auto& bank : all) {
    EXPECT_EQ(bank->name(), QStringLiteral("UniCredit Bank - HypoVereinsbank"));
    EXPECT_EQ(bank->bic(), QStringLiteral("HYVEDEMM488"));
    cities << bank->city();
  }
  // Sorted first, so the test does not depend on the order in which the records come back.
  cities.sort();
  EXPECT_EQ(cities, (QStringList{QStringLiteral("Berlin"), QStringLiteral("Kleinmachnow"),
                                 QStringLiteral("Oranienburg")}));
  // One bank per code, the main office.
  const auto prefix = directory.findBanksForBankIDPrefixCountry(QStringLiteral("1002089"), 280);
  ASSERT_TRUE(prefix);
  // The prefix lacks the last digit of 10020890 and so matches the three records above; they are
  // reduced to one.
  ASSERT_EQ(prefix->size(), 1);
  EXPECT_EQ(prefix->first()->is_main_office(), std::optional<bool>(true));
  EXPECT_EQ(prefix->first()->city(), QStringLiteral("Berlin"));
  // Marks, follow-up code, method, rules.
  const auto pax = directory.mainBankForBankIDCountry(QStringLiteral("10060198"), 280);
  ASSERT_TRUE(pax);
  EXPECT_TRUE(pax->marked_to_delete());
  EXPECT_EQ(pax->follow_up_bank_id(), QStringLiteral("37060193"));
  // The number 6 is written with two characters, as the codes have a fixed width.
  EXPECT_EQ(pax->pruefziffermethodeAsString(), QStringLiteral("06"));
  EXPECT_EQ(pax->change_mark(), std::optional<qint64>(3));
  EXPECT_FALSE(pax->iban_rule());
  EXPECT_EQ(directory.allDifferentIBANRuleNumbersForCountry(280), QSet<qint64>{503});
  // No data for a country gives none and not an empty set, so callers have to check before they
  // use the result.
  EXPECT_FALSE(directory.allDifferentIBANRuleNumbersForCountry(40));
  // Each method appears once, in rising order, however many banks use it.
  EXPECT_EQ(directory.allDifferentPruefziffermetodenForCountry(280), (QList<qint64>{6, 9, 63, 99}));
  // Services of the main office.
  const auto pinTan = directory.pinTanServiceForBankIDCountry(QStringLiteral("10050000"), 280);
  const auto ddv = directory.ddvServiceForBankIDCountry(QStringLiteral("10050000"), 280);
  ASSERT_TRUE(pinTan && ddv);
  // The two kinds of address differ in form: PIN/TAN has a full https URL, DDV a bare host name.
  EXPECT_EQ(pinTan->server_address(),
            QStringLiteral("https://banking-be3.s-fints-pt-be.de/fints30"));
  EXPECT_EQ(pinTan->protocol_version(), 300);
  EXPECT_EQ(ddv->server_address(), QStringLiteral("banking-be3.s-fints-pt-be.de"));
}

TEST_F(KvBankInfoManagerTest, SearchTextsAreArgumentsNeverPredicateSource) {
  ASSERT_TRUE(imported);
  KvBankInfoManager directory(storePath());
  // These texts hold quotes, wildcards and operators of a query language. Taken literally they
  // occur in no bank name or city, so a hit would mean the text had been read as part of the
  // query.
  for (const char* text : {"a' OR 1=1", "%", "*", "ANY x", "') OR (1=1", "name CONTAINS 'a'"})
    EXPECT_FALSE(directory.findBanksForBanknameCountry(QString::fromUtf8(text), 280)) << text;
  // The prefix searches get a wildcard and no country, the widest search there is, and still must
  // find nothing.
  EXPECT_FALSE(directory.findBanksForBicPrefixCountry(QStringLiteral("%"), std::nullopt));
  EXPECT_FALSE(directory.findBanksForBankIDPrefixCountry(QStringLiteral("*"), std::nullopt));
  // Case and diacritics do not matter; the city is searched too.
  const auto hypo = directory.findBanksForBanknameCountry(QStringLiteral("HYPO"), 280);
  ASSERT_TRUE(hypo);
  // Three records answer with this name, but they share one bank code and give one hit.
  EXPECT_EQ(hypo->size(), 1);
  EXPECT_TRUE(directory.findBanksForBanknameCountry(QStringLiteral("thuringen"), 280));
  // This city belongs to a branch and not to the main office, so branches are searched as well.
  EXPECT_TRUE(directory.findBanksForBanknameCountry(QStringLiteral("kleinmachnow"), std::nullopt));
}

// Covers reading through the directory, an attempt to write past it, and a store that does not
// exist.
TEST_F(KvBankInfoManagerTest, TheStoreIsOnlyRead) {
  ASSERT_TRUE(imported);
  const QByteArray before = fileDigest(storePath());
  {
    // The inner block closes the directory, the coordinator and the context before the file is
    // read again, so that a late write would show in the digest.
    KvBankInfoManager directory(storePath());
    EXPECT_TRUE(directory.mainBankForBankIDCountry(QStringLiteral("10020890"), 280));
    const auto coordinator = KvBankInfoManager::coordinatorForStoreAtPath(
        KvBankInfoManager::managedObjectModel(), storePath());
    ASSERT_TRUE(coordinator);
    kvp::ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    // Adding an object to the context is possible, as it lives in memory only. Saving is the step
    // that has to fail.
    kvp::ManagedObject* bank = context.insertNewObjectForEntityForName(QStringLiteral("Bank"));
    bank->setValueForKey(QStringLiteral("99999999"), QStringLiteral("bank_id"));
    kvp::StoreError error;
    EXPECT_FALSE(context.save(&error));
  }
  EXPECT_EQ(fileDigest(storePath()), before);
  // A missing store answers none and does not fail.
  KvBankInfoManager missing(dir->filePath(QStringLiteral("none.data")));
  EXPECT_FALSE(missing.mainBankForBankIDCountry(QStringLiteral("10020890"), 280));
  EXPECT_FALSE(missing.findBanksForBanknameCountry(QStringLiteral("x"), 280));
  // Checked after the look-ups, which shows that they do not create or open the store on the way.
  EXPECT_FALSE(missing.isOpen());
}

TEST_F(KvBankInfoManagerTest, RecordValues) {
  KvBankInfoBank bank;
  // The first character stands for the tens and goes on with letters after 9, so A is 10 and J is
  // 19. 100 becomes "A0" and 199 becomes "J9". 200 would need a letter after J and has no code.
  const struct {
    qint64 method;
    std::optional<QString> code;
  } writing[] = {{9, QStringLiteral("09")},
                 {100, QStringLiteral("A0")},
                 {199, QStringLiteral("J9")},
                 {200, std::nullopt}};
  for (const auto& row : writing) {
    bank.setPruefziffermethode(row.method);
    EXPECT_EQ(bank.pruefziffermethodeAsString(), row.code) << row.method;
  }
  // The old value is set again for each row to show that it survives. Refused are a small letter,
  // a letter after J, a single character and a letter in second place.
  for (const char* ignored : {"a0", "K1", "0", "0A"}) {
    bank.setPruefziffermethode(42);
    bank.setPruefziffermethodeAsString(QString::fromLatin1(ignored));
    EXPECT_EQ(bank.pruefziffermethode(), std::optional<qint64>(42)) << ignored;
  }
  bank.setPruefziffermethodeAsString(QStringLiteral("B3"));
  // B stands for 11, so "B3" is 11 * 10 + 3 = 113.
  EXPECT_EQ(bank.pruefziffermethode(), std::optional<qint64>(113));
  // No value clears the method, unlike a malformed code, which leaves it alone.
  bank.setPruefziffermethodeAsString(std::nullopt);
  EXPECT_FALSE(bank.pruefziffermethode());
  KvBankInfoOnlineService service;
  // Spaces, tabs and line ends are removed inside the text too, not just at its ends: "fin ts"
  // becomes "fints". The homepage below is treated the same way.
  service.setServer_address(QStringLiteral(" https://x.example/\tfin ts\n"));
  EXPECT_EQ(service.server_address(), QStringLiteral("https://x.example/fints"));
  bank.setHomepage(QStringLiteral("www. bank\t.de\n"));
  EXPECT_EQ(bank.homepage(), QStringLiteral("www.bank.de"));
  // A missing text stays missing and does not become an empty one.
  EXPECT_FALSE(KvBankInfoBank::removeUselessChars(std::optional<QString>()));
}

// Asks the controller for values the tests above read from the directory itself, so a difference
// would lie in the passing on.
TEST_F(KvBankInfoManagerTest, FacadeAndInterpreterAskTheInstalledDirectory) {
  ASSERT_TRUE(imported);
  auto directory = std::make_shared<KvBankInfoManager>(storePath());
  auto backend = std::make_shared<KvHBCIJobsControllerBackend>(
      KvCTransportSettings(), std::make_shared<KvHBCIFileCacheDataController>(), directory);
  auto& facade = KavaroHBCIController::defaultHBCIController();
  facade.installBackend(backend);
  const QString hypo = QStringLiteral("10020890");
  EXPECT_EQ(facade.getMainNameForBankIDAndCountry(hypo, 280),
            QStringLiteral("UniCredit Bank - HypoVereinsbank"));
  // Code and country are both required here, whereas the directory itself accepts a missing
  // country.
  EXPECT_FALSE(facade.getMainNameForBankIDAndCountry(hypo, std::nullopt));
  EXPECT_FALSE(facade.getMainNameForBankIDAndCountry(std::nullopt, 280));
  EXPECT_EQ(facade.getBICOfMainSubsidiaryForBankIDAndCountry(hypo, 280),
            QStringLiteral("HYVEDEMM488"));
  EXPECT_EQ(facade.getPINTANServerURLForBankIDAndCountry(hypo, 280),
            QStringLiteral("https://hbci-01.hypovereinsbank.de/bank/hbci"));
  EXPECT_EQ(facade.getPINTAN_HBCIVersion_ForBankIDAndCountry(hypo, 280), 300);
  // This bank has a PIN/TAN service but none for DDV, and the controller does not offer one in
  // place of the other.
  EXPECT_FALSE(facade.getDDVServerURLForBankIDAndCountry(hypo, 280));
  EXPECT_EQ(facade.getDDVServerURLForBankIDAndCountry(QStringLiteral("10050000"), 280),
            QStringLiteral("banking-be3.s-fints-pt-be.de"));
  EXPECT_EQ(facade.ibanRuleForBankIDCountry(hypo, 280), 503);
  EXPECT_EQ(facade.pruefzifferMethodeForBankIDCountry(hypo, 280), 99);
  EXPECT_TRUE(facade.isBankMarkedForDeletionForBankIDCountry(QStringLiteral("10060198"), 280));
  EXPECT_EQ(facade.getFollowUpBankIDForBankIDAndCountry(QStringLiteral("10060198"), 280),
            QStringLiteral("37060193"));
  EXPECT_EQ(facade.getMainBankIDForBIC(QStringLiteral("HYVEDEMM488")), hypo);
  EXPECT_FALSE(facade.getMainBankIDForBIC(QStringLiteral("HYVEDEM")));
  EXPECT_EQ(facade.getBankNameForBIC(QStringLiteral("GENODED1PA6")), QStringLiteral("Pax-Bank"));
  EXPECT_EQ(facade.getPossibleNamesForBankIDAndCountry(hypo, 280)->size(), 3);
  // The names are told apart by the city in brackets, which keeps three records with the same bank
  // name as three entries.
  EXPECT_TRUE(facade.getPossibleNamesForBankIDAndCountry(hypo, 280)->contains(
      QStringLiteral("UniCredit Bank - HypoVereinsbank (Kleinmachnow)")));
  EXPECT_FALSE(facade.findBanksWithNameCountry(QString(), 280));
  ASSERT_TRUE(facade.findBanksWithNameCountry(QStringLiteral("pax"), 280));
  // This fixture has no per-test teardown, so the test itself takes the backend and the cache out
  // of the shared controller.
  facade.installBackend(nullptr);
  KvHBCICacheDataController::install(nullptr);

  // The services object gets the directory directly and works although the controller no longer
  // has a backend.
  const KvHBCIDirectoryControllerServices services(directory);
  EXPECT_EQ(services.getMainNameForBankIDAndCountry(QStringLiteral("10060198"), 280),
            QStringLiteral("Pax-Bank"));
  EXPECT_FALSE(services.getMainNameForBankIDAndCountry(QStringLiteral("99999999"), 280));
}

}  // namespace
