// What the online manager answers about accounts and providers from the banking libraries'
// caches, the bank directory look-ups, and the set-up wizard's account-information starts. The
// FinTS front controller gets a backend double that answers from tables and writes down every
// question it is asked.

#include "../transactions/LedgerTestSupport.h"

#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCHBCICommunicator.h"
#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCOnlineManager.h"

#include "KavaroHBCIController.h"
#include "NotificationCenter.h"
#include "KvHBCICommunicationController.h"
#include "KavaroOFXController.h"
#include "KvBankInfoBank.h"
#include "KvHBCIBPDObject.h"
#include "KvHBCICard.h"
#include "KvHBCIControllerBackend.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvOFXBankInfoBank.h"
#include "KvOFXBankInfoImporter.h"
#include "KvOFXBankInfoManager.h"
#include "KvOFXCacheController.h"

#include <QtCore/QFile>

#include <chrono>

using namespace ledgertest;

namespace {

// Differs from the card address, so a look-up that asks for the wrong service type shows up as the
// wrong URL and not only as a wrong line in the question log.
const QString kPinTanAddress = QStringLiteral("https://pintan.bank.test/fints");
const QString kCardAddress = QStringLiteral("https://ddv.bank.test/fints");

// Answers from its tables; every question is written down as one line.
class DirectoryBackendDouble : public KvHBCIControllerBackend {
 public:
  // Mutable because most of the backend's questions are const methods. The order of the lines is
  // the order of the questions, and the log grows until takeAsked() empties it.
  mutable QStringList asked;
  // Job code → job name. Both job questions below read this one table and ignore which account is
  // asked about, so a test changes the answer for its account by changing the table.
  QMap<QString, QString> jobs;
  // Null stands for a bank whose parameter data are not cached, which is also the state at the
  // start of each test.
  std::shared_ptr<KvHBCIBPDObject> bpd;
  std::optional<QMap<QString, QString>> tanMethods;
  std::optional<QList<std::shared_ptr<KvHBCITanMedium>>> tanMedia;
  // Bank code → attribute → value of the directory's main office.
  QMap<QString, QVariantMap> banks;
  // Holds the very settings objects the manager passed on, so a test can look at what a start
  // would have sent, including PIN and card.
  QList<std::shared_ptr<KvHBCIOnlineAccountSettings>> started;

  quint64 startJob(const std::shared_ptr<KvHBCIJobValues>&,
                   const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
                   KvHBCICommunicationResultProtocol*,
                   KvHBCIJobTanChallengeDelegateProtocol*) override {
    started.append(settings);
    // The size after the append serves as job ID, so the first start gets 1. A test that clears
    // the list starts the numbering at 1 again.
    return quint64(started.size());
  }
  bool cancelJobWithID(quint64) override { return true; }
  void cancelAllJobs() override {}
  std::optional<QList<quint64>> idsOfRunningJobs() const override { return std::nullopt; }
  void setCachePathsForContextKey(const QString&, const QString&, const QString&,
                                  const QString&) override {}
  void removeCachesForContextKey(const QString&) override {}
  void saveCachesForContextKey(const QString&) override {}
  std::shared_ptr<KvHBCIUPDAccountObject> updAccountForOnlineAccountSettings(
      const KvHBCIOnlineAccountSettings&) const override {
    return nullptr;
  }
  std::optional<QMap<QString, QString>> getTANMethodsFor(
      const KvHBCIOnlineAccountSettings& settings) const override {
    // TAN questions are logged with the user ID, job questions with the account number. The log
    // therefore shows which value of the settings had been filled in.
    asked << "tan methods " + settings.user_id.value_or(QString());
    return tanMethods;
  }
  bool accountSettingsSupportJob(const KvHBCIOnlineAccountSettings&,
                                 const QString& jobCode) const override {
    // Writes nothing into the log, unlike jobsSupportedByAccount. A test that compares the log
    // cannot see that this question was asked.
    return jobs.contains(jobCode);
  }
  QMap<QString, QString> jobsSupportedByAccount(
      const KvHBCIOnlineAccountSettings& settings) const override {
    asked << "jobs " + settings.account_id.value_or(QString());
    return jobs;
  }
  bool isUPDAvailableForAccountSettings(const KvHBCIOnlineAccountSettings&) const override {
    return false;
  }
  std::optional<QList<std::shared_ptr<KvHBCITanMedium>>> tanMediaForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const override {
    asked << "tan media " + settings.user_id.value_or(QString());
    return tanMedia;
  }
  std::shared_ptr<KvHBCIUPDObject> updForOnlineSettings(
      const KvHBCIOnlineAccountSettings&) const override {
    return nullptr;
  }
  std::shared_ptr<KvHBCIBPDObject> bpdForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const override {
    // The dash marks settings without an account number, which is a different case from an empty
    // number. The provider questions are expected to arrive as "bpd -".
    asked << "bpd " + settings.account_id.value_or(QStringLiteral("-"));
    return bpd;
  }
  std::optional<QList<std::shared_ptr<KvHBCIUPDAccountObject>>>
  getAccountsForUserIDBankIDAndCountryContextKey(const QString&, const QString&, qint64,
                                                 const QString&) const override {
    return std::nullopt;
  }
  QMap<QString, QString> jobsSupportedByBank(
      const std::shared_ptr<KvHBCIBPDObject>&) const override {
    return {};
  }
  std::shared_ptr<KvHBCIParameterObject> parameterForJobAccountSettings(
      const QString& jobCode, const KvHBCIOnlineAccountSettings& settings) const override {
    asked << "parameters " + jobCode + " " + settings.account_id.value_or(QString());
    // No parameters for any job. The test of this call looks at the question and at the missing
    // error, not at an answer.
    return nullptr;
  }
  std::optional<QVariant> mainBankAttribute(const QString& bankID, std::optional<qint64> country,
                                            const QString& attribute) const override {
    // The two texts go in with one arg() call and the country fills what is left, giving for
    // example "main city 10020030 280". A missing country is written as -1.
    asked << QStringLiteral("main %1 %2 %3").arg(attribute, bankID).arg(country.value_or(-1));
    // Neither an unknown bank nor an unknown attribute needs a check of its own: value() gives an
    // empty map, then an invalid QVariant, and the next line turns that into "no answer".
    const QVariant value = banks.value(bankID).value(attribute);
    return value.isValid() ? std::optional<QVariant>(value) : std::nullopt;
  }
  std::optional<QVariant> mainBankForBICAttribute(const QString& bic,
                                                  const QString& attribute) const override {
    asked << QStringLiteral("main bic %1 %2").arg(attribute, bic);
    // The same bank code for whatever BIC and attribute is asked, so only the log tells whether
    // the right ones arrived.
    return QVariant(QStringLiteral("10020030"));
  }
  std::optional<QVariant> bankForBICAttribute(const QString& bic,
                                              const QString& attribute) const override {
    asked << QStringLiteral("bic %1 %2").arg(attribute, bic);
    return QVariant(QStringLiteral("Testbank"));
  }
  std::optional<QVariant> serviceAttribute(const QString& bankID, std::optional<qint64> country,
                                           qint64 type, const QString& attribute) const override {
    // Fills type, attribute, bank code and country in this order, for example "service 11
    // server_address 10020030 280". The line is written before the bank is looked up, so a
    // question about an unknown bank is logged as well.
    asked << QStringLiteral("service %1 %2 %3 %4")
                 .arg(type)
                 .arg(attribute, bankID)
                 .arg(country.value_or(-1));
    // Only the presence of the bank in the table counts here, its attributes are not read. This is
    // how the tests get a bank without a server address: they use the code 99999999, which SetUp
    // does not insert.
    if (!banks.contains(bankID)) return std::nullopt;
    // Type 11 answers with version 300 and the PIN/TAN address, any other type with 220 and the
    // card address. Both attributes thus reveal which service type the manager chose for a medium.
    if (attribute == QStringLiteral("protocol_version")) return QVariant(type == 11 ? 300 : 220);
    return QVariant(type == 11 ? kPinTanAddress : kCardAddress);
  }
  QList<QPair<QString, QString>> namesAndCitiesForBankIDCountry(
      const QString&, std::optional<qint64>) const override {
    return {};
  }
  std::optional<Banks> findBanksForBankIDPrefix(const QString& prefix,
                                                std::optional<qint64> country) const override {
    return found(QStringLiteral("code"), prefix, country);
  }
  std::optional<Banks> findBanksForBicPrefix(const QString& prefix,
                                             std::optional<qint64> country) const override {
    return found(QStringLiteral("bic"), prefix, country);
  }
  std::optional<Banks> findBanksForBankname(const QString& name,
                                            std::optional<qint64> country) const override {
    return found(QStringLiteral("name"), name, country);
  }
  std::optional<QSet<qint64>> allDifferentIBANRuleNumbersForCountry(
      std::optional<qint64>) const override {
    return std::nullopt;
  }

 private:
  std::optional<Banks> found(const QString& kind, const QString& text,
                             std::optional<qint64> country) const {
    // The first word tells the three searches apart ("code", "bic" or "name"), since they share
    // this one answer.
    asked << QStringLiteral("find %1 %2 %3").arg(kind, text).arg(country.value_or(-1));
    // The search text comes back as the name of the bank, so a test can read from the result which
    // text arrived. There is a hit even for an empty text, so an empty result must come from the
    // manager itself.
    return Banks{std::make_shared<KvBankInfoBank>(
        QStringLiteral("10020030"), QStringLiteral("TESTDEFFXXX"), text, QStringLiteral("Berlin"))};
  }
};

// Cached bank accounts and the card reader come from the test; automatic syncing stays off.
class CapabilityOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;
  // Handed out for any provider. SetUp puts in the account under the bank's form of its number,
  // and the manager takes that form over into its settings.
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> cached;
  // The answer of the reader question. It is only of use where the manager gets as far as asking,
  // which cardQuestions records.
  bool cardInReader = true;
  // Not owned. While it is null the institution look-ups have no controller to ask and come back
  // empty.
  KavaroOFXController* ofxDirectory = nullptr;
  mutable QStringList cardQuestions;
  void updateAutomaticOnlineAccountSyncing() override {}
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> cachedAccountInfosForHBCIProvider(
      KvCDHBCIProvider*) override {
    return cached;
  }
  // Gives the tests a way to decide when the communicator comes into being, because several
  // answers change at that moment. The returned communicator is not needed.
  void makeHBCICommunicator() { hbciCommunicator(); }

 protected:
  // Kept apart from the directory controller below: OFX starts find no controller and are refused,
  // while the institution look-ups can still be given one.
  KavaroOFXController* ofxControllerForCommunicator() override { return nullptr; }
  KavaroOFXController* ofxDirectoryController() override { return ofxDirectory; }
  bool isHBCIChipcardAvailableForAccountSettings(
      const KvHBCIOnlineAccountSettings& settings) const override {
    // Logged as bank code and account number, for example "10020030 1234", before the answer is
    // given.
    cardQuestions << settings.bank_id.value_or(QString()) + " " +
                         settings.account_id.value_or(QString());
    return cardInReader;
  }
};

// Puts the test's online manager into the database it opens. The dynamic_cast in SetUp relies on
// this and fails if another factory is used.
class CapabilityFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<CapabilityOnlineManager>(manager);
  }
};

// Fills the target argument of the starts and ignores what it is told. The backend double never
// reports back, so no test here waits for one of these calls.
class SilentHBCITarget : public KvCHBCICommunicatorTargetProtocol {
 public:
  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>&,
                                              quint64) override {}
  void jobProgressUpdateJobID(float, quint64) override {}
  void jobEndedWithErrorResultJobID(const KvErrorPtr&, const std::shared_ptr<KvHBCIResultObject>&,
                                    quint64) override {}
  void jobCanceledWithJobID(quint64) override {}
  bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString&, const std::optional<QByteArray>&, std::function<void(const QString&)>,
      std::function<void()>, quint64) override {
    // Says that no TAN dialog was shown, and neither of the two callbacks is kept or called.
    return false;
  }
  void communicationFinished() override {}
};

// The titles of an error and its sub-errors, in order.
QStringList errorTitles(const KvErrorPtr& error) {
  QStringList titles;
  // A missing error becomes an empty list, so a refusal that reports nothing fails the comparison
  // of titles and does not crash the test. Rows that expect success compare with an empty list for
  // the same reason.
  if (!error) return titles;
  titles << error->title();
  // Goes depth first, each error before its own sub-errors. An error A with the sub-errors B and
  // D, where B holds C, gives A, B, C, D.
  for (const KvErrorPtr& sub : error->subErrors()) titles += errorTitles(sub);
  return titles;
}

// Each test gets a fresh database with one FinTS access linked to one account, and a fresh backend
// double behind the process-wide FinTS controller. The manager under test is reached through the
// database, its questions end up in the double, and takeAsked() reads them back. What SetUp
// installs process-wide, TearDown has to take out again.
class OnlineCapabilitiesTest : public LedgerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    // The controller is shared by the whole process, so the double must be in place before the
    // manager is made and must be removed in TearDown, or the next test would meet this one's
    // answers.
    KavaroHBCIController::defaultHBCIController().installBackend(backend);
    // The only bank the directory knows. The attributes name, bic, city and homepage are the ones
    // the look-up tests ask for.
    backend->banks.insert(QStringLiteral("10020030"),
                          {{QStringLiteral("name"), QStringLiteral("Testbank")},
                           {QStringLiteral("bic"), QStringLiteral("TESTDEFFXXX")},
                           {QStringLiteral("city"), QStringLiteral("Berlin")},
                           {QStringLiteral("homepage"), QStringLiteral("https://bank.test")}});
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(url(),
                                                  std::make_shared<CapabilityFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    // The manager belongs to the database. This pointer is good only until db is reset.
    online = dynamic_cast<CapabilityOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);

    // The context key comes from the opened database, so this cannot move before the opening.
    // TearDown unregisters the same key.
    KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(
        db->contextKey(), dir.filePath(QStringLiteral("banking")));

    hbci = online->addNewHBCIProvider();
    online->changeBankIdFor(QStringLiteral("10020030"), hbci);
    online->changeUserIdFor(QStringLiteral("user1"), hbci);
    // An address of its own, equal to neither directory address, so a test can tell whether the
    // stored value or the directory supplied the URL. Tests about the directory clear it first.
    online->changeServerURLFor(QStringLiteral("https://own.test/fints"), hbci);
    hbci->setCountry_id(280);
    giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
    giro->setBank_id(QStringLiteral("10020030"));
    // Stored with leading zeros on purpose: the cached account below has "1234", and the tests
    // check which of the two forms goes out in a question.
    giro->setAccount_id(QStringLiteral("0001234"));
    KvErrorPtr error;
    // The false keeps the new connection from starting an automatic sync, which would add
    // questions of its own to the log.
    online->createConnectionWithToDBAccountStartAutoSync(hbci, giro, false, &error);
    ASSERT_FALSE(error);
    // The bank writes the number without its leading zeros.
    auto cachedAccount = std::make_shared<KvHBCIUPDAccountObject>();
    cachedAccount->bank_id = QStringLiteral("10020030");
    cachedAccount->accountID = QStringLiteral("1234");
    // Gives the manager something to match the stored number against. From here on the settings
    // for this account carry "1234".
    online->cached = {cachedAccount};
  }
  void TearDown() override {
    // Must come first, since the key is read from the database that the following lines close. The
    // checks for db matter because TearDown also runs after SetUp has stopped at a failed
    // assertion, when there may be no database yet.
    if (db) KavaroHBCIController::defaultHBCIController().unregisterContextKey(db->contextKey());
    // Background work has to end before the database it uses is closed.
    if (db) db->waitForCryptAndSyncThread();
    if (db) db->closeDatabase();
    db.reset();
    // The double goes only after the manager is gone with its database, so nothing that runs
    // during closing finds the controller without a backend.
    KavaroHBCIController::defaultHBCIController().installBackend(nullptr);
    KvHelper::setCurrentDateProviderForTesting({});
  }
  // Reads and empties the log in one step, so each comparison covers just the questions since the
  // previous one. A test that skips a call carries the older questions into its next comparison.
  QStringList takeAsked() {
    const QStringList asked = backend->asked;
    backend->asked.clear();
    return asked;
  }

  // Shared with the controller while installed. The test keeps its own hold to change the tables
  // and read the log.
  std::shared_ptr<DirectoryBackendDouble> backend = std::make_shared<DirectoryBackendDouble>();
  CapabilityOnlineManager* online = nullptr;
  KvCDHBCIProvider* hbci = nullptr;
  KvCDAccount* giro = nullptr;
};

TEST_F(OnlineCapabilitiesTest, AccountCapabilitiesFollowTheJobGroupsTheBankAllows) {
  // Before the communicator exists the bank's answers are not read; the process-wide
  // controller answers already.
  backend->jobs = {{QStringLiteral("HKSAL"), QStringLiteral("Saldo")}};
  // The table already allows HKSAL, so these two answers are false only because the communicator
  // is missing. The single logged question below belongs to hbciJobsAvailableForAccount alone.
  EXPECT_FALSE(online->supportedHBCIJobsForAccount(giro));
  EXPECT_FALSE(online->syncSupportedForAcount(giro));
  ASSERT_TRUE(online->hbciJobsAvailableForAccount(giro));
  EXPECT_EQ(takeAsked(), QStringList{"jobs 1234"});
  // Made at last (a moment after a database window appeared), the communicator tells the windows
  // once that the bank's answers can be read now: what asked before (the sidebar's
  // synchronise-all button) asks again and hears them.
  int told = 0;
  // Asked from inside the notification, because a window would do the same. It is true only if the
  // communicator is already usable when the message goes out, so sending the message too early
  // fails the test.
  bool syncableWhenTold = false;
  auto& center = kvp::NotificationCenter::defaultCenter();
  const auto token =
      center.addObserver(KvHBCICommunicationController::updAndBPDUpdatedNotification(), nullptr,
                         [&](const kvp::Notification&) {
                           ++told;
                           syncableWhenTold = online->syncSupportedForAcount(giro);
                         });
  online->makeHBCICommunicator();
  // The second call finds the communicator already made and must not tell the windows again, hence
  // the count of one below.
  online->makeHBCICommunicator();
  // The observer holds references to local variables of this test and sits in the process-wide
  // center, so it must be gone before the test ends.
  center.removeObserver(token);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(syncableWhenTold);

  struct Row {
    const char* name;
    QStringList codes;
    bool sync, transfers, orders;
  };
  // Rows with a single code show that one job of a group is enough for its answer, and that it
  // does not switch on the other two. The last row has one code from each group.
  const Row rows[] = {
      {"nothing", {}, false, false, false},
      {"card-account statements only", {"DKKKU"}, true, false, false},
      {"card-account balance only", {"DKKKS"}, true, false, false},
      {"statements", {"HKKAZ"}, true, false, false},
      {"domestic transfer only", {"HKUEB"}, false, true, false},
      {"SEPA rebooking", {"HKCUM"}, false, true, false},
      {"domestic scheduled transfers listed", {"HKTUB"}, false, false, true},
      {"SEPA standing orders listed", {"HKCDB"}, false, false, true},
      {"PIN administration belongs to no account group", {"HKPAE", "HKPSP"}, false, false, false},
      {"all groups", {"HKSAL", "HKCCS", "HKCSB"}, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The table changes under a manager that stays the same, so an answer remembered from the
    // previous row would fail here.
    backend->jobs.clear();
    for (const QString& code : row.codes) backend->jobs.insert(code, code + " name");
    EXPECT_EQ(online->syncSupportedForAcount(giro), row.sync);
    EXPECT_EQ(online->transferJobsSupportedForAcount(giro), row.transfers);
    EXPECT_EQ(online->stockOrdersJobsSupportedForAcount(giro), row.orders);
    ASSERT_TRUE(online->supportedHBCIJobsForAccount(giro));
    // Both sides are keys of a sorted map, so the order in which the codes were inserted plays no
    // part.
    EXPECT_EQ(online->supportedHBCIJobsForAccount(giro)->keys(), backend->jobs.keys());
  }
  // The bank is asked with the number in its own form.
  for (const QString& question : takeAsked()) EXPECT_EQ(question, "jobs 1234");

  // No account, no connection, and a provider whose settings cannot be built give NO.
  KvCDAccount* loose = newAccount(QStringLiteral("Cash"), QStringLiteral("EUR"));
  // A job that allows syncing stays in the table, so the refusals that follow can only come from
  // the missing account, the missing connection or the missing user ID.
  backend->jobs = {{QStringLiteral("HKSAL"), QStringLiteral("Saldo")}};
  EXPECT_FALSE(online->syncSupportedForAcount(nullptr));
  EXPECT_FALSE(online->syncSupportedForAcount(loose));
  EXPECT_FALSE(online->hbciJobsAvailableForAccount(loose));
  // Without a user ID no settings can be built. The empty log at the end shows that the manager
  // gave up before it reached the backend.
  online->changeUserIdFor(QString(), hbci);
  EXPECT_FALSE(online->syncSupportedForAcount(giro));
  EXPECT_FALSE(online->hbciJobsAvailableForAccount(giro));
  EXPECT_TRUE(takeAsked().isEmpty());

  // The software's own job list.
  const QStringList software = KvCOnlineManager::hbciJobsSupportedByKavaroHBCI();
  EXPECT_TRUE(software.contains("HKKAZ"));
  EXPECT_TRUE(software.contains("HKPAE"));
  // HKPSP is missing from the software's list although the provider test counts it as an
  // administration job when the bank offers it. The two lists answer different questions.
  EXPECT_FALSE(software.contains("HKPSP"));
}

TEST_F(OnlineCapabilitiesTest, ProviderCapabilitiesAndTheTanLengthComeFromTheBankParameters) {
  auto bpd = std::make_shared<KvHBCIBPDObject>();
  // The bank parameters keep jobs with and without TAN in separate lists. A job counts as
  // supported in either one, so HKCCS and HKSAL both pass, while HKUEB is in neither and fails.
  bpd->addAllowedPinTanJobThatNeedsATan(QStringLiteral("HKCCS"));
  bpd->addAllowedPinTanJobThatNeedsNoTan(QStringLiteral("HKSAL"));
  bpd->setMaxTANLength(6);
  backend->bpd = bpd;
  // Not read before the communicator exists.
  EXPECT_FALSE(online->isHBCIJobSupportedForOnlineProvider("HKCCS", hbci));
  EXPECT_FALSE(online->maxTanLengthForAccount(giro));
  online->makeHBCICommunicator();

  EXPECT_TRUE(online->isHBCIJobSupportedForOnlineProvider("HKCCS", hbci));
  EXPECT_TRUE(online->isHBCIJobSupportedForOnlineProvider("HKSAL", hbci));
  EXPECT_FALSE(online->isHBCIJobSupportedForOnlineProvider("HKUEB", hbci));
  EXPECT_FALSE(online->isHBCIJobSupportedForOnlineProvider("HKCCS", nullptr));
  EXPECT_EQ(online->maxTanLengthForAccount(giro), std::optional<quint64>(6));
  // The provider questions and the TAN length use no account number.
  for (const QString& question : takeAsked()) EXPECT_EQ(question, "bpd -");

  struct Row {
    const char* name;
    QString code;
    bool administration;
  };
  const Row rows[] = {{"blocking the PIN", "HKPSP", true},
                      {"changing the PIN", "HKPAE", true},
                      {"neither", "HKTAB", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new object for each row, since a code added to the old one would stay allowed and make the
    // last row true.
    auto withAdmin = std::make_shared<KvHBCIBPDObject>();
    withAdmin->addAllowedPinTanJobThatNeedsNoTan(row.code);
    backend->bpd = withAdmin;
    EXPECT_EQ(online->administrationJobsSupportedForHBCIProvider(hbci), row.administration);
  }

  // Without cached parameter data nothing is known.
  backend->bpd = nullptr;
  EXPECT_FALSE(online->maxTanLengthForAccount(giro));
  EXPECT_FALSE(online->administrationJobsSupportedForHBCIProvider(hbci));
  EXPECT_FALSE(online->isHBCIJobSupportedForOnlineProvider("HKCCS", hbci));
}

TEST_F(OnlineCapabilitiesTest, TanDataPassTheSettingsInformationObjects) {
  backend->tanMethods = QMap<QString, QString>{{"942", "mobile TAN"}, {"972", "chipTAN"}};
  auto medium = std::make_shared<KvHBCITanMedium>();
  medium->setBezeichnung_des_tan_mediums(QStringLiteral("Phone"));
  backend->tanMedia = QList<std::shared_ptr<KvHBCITanMedium>>{medium};

  KvErrorPtr error;
  const auto methods = online->tanMethodsForAccountError(giro, &error);
  ASSERT_TRUE(methods);
  EXPECT_EQ(methods->value("942"), "mobile TAN");
  // The way through the provider ends in the same question as the way through the account, which
  // is why "tan methods user1" appears twice in the log.
  EXPECT_EQ(online->tanMethodsForHBCIProviderError(hbci, &error)->size(), 2);
  const auto media = online->tanMediaForAccountError(giro, &error);
  ASSERT_TRUE(media && media->size() == 1);
  EXPECT_EQ(media->first()->bezeichnung_des_tan_mediums(), "Phone");
  EXPECT_FALSE(error);
  EXPECT_EQ(takeAsked(),
            (QStringList{"tan methods user1", "tan methods user1", "tan media user1"}));

  // Neither server address nor directory entry: the information object, nothing asked.
  online->changeBankIdFor(QStringLiteral("99999999"), hbci);
  online->changeServerURLFor(QString(), hbci);
  EXPECT_FALSE(online->tanMethodsForHBCIProviderError(hbci, &error));
  // Gets the same error as the call before, without a reset. The second refusal must join the
  // first and not replace it, so the walk below finds two titles.
  EXPECT_FALSE(online->tanMediaForHBCIProviderError(hbci, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(errorTitles(error).size(), 2);
  for (const QString& title : errorTitles(error)) EXPECT_EQ(title, "Server address missing");
  // Only the TAN question is ruled out. The log need not be empty, because the search for an
  // address may have asked the directory.
  EXPECT_FALSE(takeAsked().contains("tan methods user1"));

  // An OFX connection has no TAN data.
  KvCDOFXProvider* ofx = online->addNewOFXProvider();
  KvCDAccount* checking = newAccount(QStringLiteral("Checking"), QStringLiteral("USD"));
  // The link is made by hand, since the helper used in SetUp is called there for a FinTS access.
  // These two setters are all that connects the account with the OFX provider.
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context());
  relation->setAccount(checking);
  relation->setOnline_provider(ofx);
  EXPECT_FALSE(online->tanMethodsForAccountError(checking, nullptr));
  EXPECT_FALSE(online->tanMediaForAccountError(checking, nullptr));
  EXPECT_FALSE(online->syncSupportedForAcount(checking));
  EXPECT_FALSE(online->isHBCICardAvailableForAccount(checking));
}

TEST_F(OnlineCapabilitiesTest, OnlyChipCardConnectionsLookForTheirCard) {
  struct Row {
    qint64 medium;
    bool cardInReader;
    bool available;
    QStringList questions;
  };
  // For media 0 and 2 the card is in the reader and the answer is still no, with no question
  // logged: the medium decides before the reader is asked. For medium 1 the reader's answer is
  // passed on.
  const Row rows[] = {{0, true, false, {}},
                      {1, true, true, {"10020030 1234"}},
                      {1, false, false, {"10020030 1234"}},
                      {2, true, false, {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.medium);
    online->changeAccessMediumFor(row.medium, hbci);
    online->cardInReader = row.cardInReader;
    // The manager is the same for all rows, so the questions of the row before must go first.
    online->cardQuestions.clear();
    EXPECT_EQ(online->isHBCICardAvailableForAccount(giro), row.available);
    EXPECT_EQ(online->cardQuestions, row.questions);
  }
}

TEST_F(OnlineCapabilitiesTest, JobParametersAreAskedWithTheDatabaseAccountsOwnNumber) {
  KvErrorPtr error;
  // The backend has no parameters for the job. That is an empty answer and not a failure, so the
  // error stays unset.
  EXPECT_FALSE(online->parameterForJobAccountError("HKCCS", giro, &error));
  EXPECT_FALSE(error);
  // The settings took the bank's form "1234" on the way; the question uses "0001234".
  EXPECT_EQ(takeAsked(), QStringList{"parameters HKCCS 0001234"});
}

TEST_F(OnlineCapabilitiesTest, BankDirectoryLookUps) {
  struct Row {
    const char* name;
    // A function and not a ready answer: the look-up must run inside the loop, so that the
    // questions it causes can be matched to its own row.
    std::function<QString()> ask;
    QString answer;
    QStringList asked;
  };
  CapabilityOnlineManager& m = *online;
  const Row rows[] = {
      {"name",
       [&] { return m.bankNameForBankIDAndCountry("10020030", 280); },
       "Testbank",
       {"main name 10020030 280"}},
      {"city",
       [&] { return m.cityNameForBankIDAndCountry("10020030", 280); },
       "Berlin",
       {"main city 10020030 280"}},
      {"home page",
       [&] { return m.hompageURLForBankIDAndCountry("10020030", 280); },
       "https://bank.test",
       {"main homepage 10020030 280"}},
      {"BIC of the head office loses XXX",
       [&] { return m.bicForBankIDAndCountry("10020030", 280); },
       "TESTDEFF",
       {"main bic 10020030 280"}},
      {"bank name for a BIC",
       [&] { return m.bankNameForBIC("TESTDEFF"); },
       "Testbank",
       {"bic name TESTDEFF"}},
      {"bank code for a BIC",
       [&] { return m.bankIDForBIC("TESTDEFF"); },
       "10020030",
       {"main bic bank_id TESTDEFF"}},
      {"no BIC asks nothing", [&] { return m.bankNameForBIC(QString()); }, "", {}},
      {"no BIC, no bank code", [&] { return m.bankIDForBIC(QString()); }, "", {}},
      {"PIN/TAN address for medium 0",
       [&] { return m.serverURLForBankIDCountryHbciMedium("10020030", 280, 0); },
       kPinTanAddress,
       {"service 11 server_address 10020030 280"}},
      {"chip-card address for medium 1",
       [&] { return m.serverURLForBankIDCountryHbciMedium("10020030", 280, 1); },
       kCardAddress,
       {"service 0 server_address 10020030 280"}},
      {"chip-card address for medium 2",
       [&] { return m.serverURLForBankIDCountryHbciMedium("10020030", 280, 2); },
       kCardAddress,
       {"service 0 server_address 10020030 280"}},
      {"no address for medium 3",
       [&] { return m.serverURLForBankIDCountryHbciMedium("10020030", 280, 3); },
       "",
       {}},
      {"no address without medium",
       [&] { return m.serverURLForBankIDCountryHbciMedium("10020030", 280, std::nullopt); },
       "",
       {}},
      {"no address without bank code",
       [&] { return m.serverURLForBankIDCountryHbciMedium(QString(), 280, 0); },
       "",
       {}},
      {"PIN/TAN version",
       [&] {
         // The version is turned into text to fit the answer column, with -1 for no version.
         return QString::number(
             m.hbciVersionForBankIDCountryHbciMedium("10020030", 280, 0).value_or(-1));
       },
       "300",
       {"service 11 protocol_version 10020030 280"}},
      {"chip-card version",
       [&] {
         return QString::number(
             m.hbciVersionForBankIDCountryHbciMedium("10020030", 280, 1).value_or(-1));
       },
       "220",
       {"service 0 protocol_version 10020030 280"}},
      {"no version for the key file",
       [&] {
         // The key file differs between the two look-ups: medium 2 takes the chip-card address
         // above but has no version, and the directory is not even asked for one.
         return QString::number(
             m.hbciVersionForBankIDCountryHbciMedium("10020030", 280, 2).value_or(-1));
       },
       "-1",
       {}},
      {"search by name",
       [&] { return m.findBanksWithNameCountry("Test", 280).first()->name(); },
       "Test",
       {"find name Test 280"}},
      {"search by BIC",
       [&] { return m.findBanksWithPrefixBICCountry("TEST", 280).first()->name(); },
       "TEST",
       {"find bic TEST 280"}},
      {"search by bank code",
       [&] { return m.findBanksWithPrefixBankIDCountry("1002", 280).first()->name(); },
       "1002",
       {"find code 1002 280"}},
      {"an empty name asks nothing",
       [&] { return QString::number(m.findBanksWithNameCountry("", 280).size()); },
       "0",
       {}},
      {"an empty BIC prefix asks nothing",
       [&] { return QString::number(m.findBanksWithPrefixBICCountry("", 280).size()); },
       "0",
       {}},
      {"an empty bank-code prefix asks nothing",
       [&] { return QString::number(m.findBanksWithPrefixBankIDCountry("", 280).size()); },
       "0",
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The look-up has to run before the log is taken, because it is what fills the log. An empty
    // list in the row means that the manager answered without the directory.
    EXPECT_EQ(row.ask(), row.answer);
    EXPECT_EQ(takeAsked(), row.asked);
  }

  // Only an eleven-letter BIC ending in "XXX" is shortened.
  for (const auto& [stored, answered] : {std::pair<QString, QString>{"TESTDEFFXXX", "TESTDEFF"},
                                         {"TESTDEFF123", "TESTDEFF123"},
                                         {"TESTDEFF", "TESTDEFF"}}) {
    backend->banks[QStringLiteral("10020030")][QStringLiteral("bic")] = stored;
    // "TESTDEFF123" has the length but another ending, "TESTDEFF" has neither, and both come back
    // whole.
    EXPECT_EQ(online->bicForBankIDAndCountry("10020030", 280), answered) << stored.toStdString();
  }
}

TEST_F(OnlineCapabilitiesTest, TheSetUpWizardStartsWithConnectionDataNotStoredYet) {
  online->makeHBCICommunicator();
  const auto target = std::make_shared<SilentHBCITarget>();
  // Compared by pointer further down, so the settings must carry this same card object.
  auto card = std::make_shared<KvHBCICard>();
  struct Row {
    const char* name;
    QString bankID, userID, serverURL;
    qint64 medium;
    QString expectedURL;
    qint64 expectedMedium;
  };
  const Row rows[] = {
      {"given address", "10020030", "user1", "https://own.test/fints", 0, "https://own.test/fints",
       0},
      {"PIN/TAN address of the directory", "10020030", "user1", "", 0, kPinTanAddress, 0},
      {"chip-card address of the directory", "10020030", "user1", "", 1, kCardAddress, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Makes the count of one below speak for this row alone.
    backend->started.clear();
    KvErrorPtr error;
    const auto id =
        online
            ->startGettingAccountInformationsForBankIDUserIDCustomerIDCountryIDHbciVersionHbciMediumHbciCardServerURLTargetPINError(
                row.bankID, row.userID, QStringLiteral("cust1"), 280, 300, row.medium, card,
                row.serverURL, target, kvp::SecureBuffer(u"12345"), &error);
    // The error text is read only if there is an error, since a refused start might leave none.
    ASSERT_TRUE(id) << (error ? error->description().toStdString() : std::string());
    ASSERT_EQ(backend->started.size(), 1);
    const auto& settings = backend->started.first();
    EXPECT_EQ(settings->server_url.value_or(QString()), row.expectedURL);
    EXPECT_EQ(settings->bank_id.value_or(QString()), row.bankID);
    EXPECT_EQ(settings->user_id.value_or(QString()), row.userID);
    EXPECT_EQ(settings->customer_id.value_or(QString()), "cust1");
    // Passed in as the number 280, kept in the settings as text.
    EXPECT_EQ(settings->country.value_or(QString()), "280");
    // The version given by the caller stands. The third row shows it best: its medium is the chip
    // card, for which the directory would answer 220.
    EXPECT_EQ(settings->hbci_version, 300u);
    // Must stop the test here if there is no PIN, because the next line dereferences it.
    ASSERT_TRUE(settings->pin);
    EXPECT_TRUE(settings->pin->equals(u"12345"));
    EXPECT_EQ(settings->hbciCard(), card);
    EXPECT_EQ(settings->securityProfile()->hbciMedium(), row.expectedMedium);
    // No TAN method has been chosen at this point of the set-up, so the profile must not claim
    // one.
    EXPECT_TRUE(settings->securityProfile()->defaultTANmethod().isEmpty());
    EXPECT_EQ(settings->context_key, std::optional<QString>(db->contextKey()));
  }

  // Refusals: the information objects in the Part's order, no start, no provider information.
  struct Refusal {
    const char* name;
    QString bankID, userID;
    QStringList titles;
  };
  // Customer ID and card are left out as well, yet no title names them: only bank code, user ID
  // and server address are required here.
  const Refusal refusals[] = {
      {"unknown bank, no address", "99999999", "user1", {"Server address missing"}},
      {"neither bank code nor user", "", "", {"Bank code missing", "User ID missing"}},
      {"no user", "10020030", "", {"User ID missing"}},
  };
  for (const Refusal& row : refusals) {
    SCOPED_TRACE(row.name);
    backend->started.clear();
    KvErrorPtr error;
    EXPECT_FALSE(
        online
            ->startGettingAccountInformationsForBankIDUserIDCustomerIDCountryIDHbciVersionHbciMediumHbciCardServerURLTargetPINError(
                row.bankID, row.userID, QString(), 280, 300, 0, nullptr, QString(), target,
                kvp::SecureBuffer(u"12345"), &error));
    // The whole list is compared, so an extra title, such as the name of an access, would fail.
    // There is no stored access yet whose name could be given.
    EXPECT_EQ(errorTitles(error), row.titles);
    EXPECT_TRUE(backend->started.isEmpty());
    // Without an out-parameter nothing is reported and nothing breaks.
    EXPECT_FALSE(
        online
            ->startGettingAccountInformationsForBankIDUserIDCustomerIDCountryIDHbciVersionHbciMediumHbciCardServerURLTargetPINError(
                row.bankID, row.userID, QString(), 280, 300, 0, nullptr, QString(), target,
                kvp::SecureBuffer(u"12345"), nullptr));
  }

  // OFX: each missing value is named, in order, when the start is refused.
  struct OFXRefusal {
    const char* name;
    QString userID, org, fid, serverURL;
    std::optional<qint64> version;
    QStringList titles;
  };
  // Each row lacks at least one required value. The first row lacks all of them and so fixes the
  // order of the titles.
  const OFXRefusal ofxRefusals[] = {
      {"nothing given",
       "",
       "",
       "",
       "",
       std::nullopt,
       {"Server address missing", "User ID missing", "ORG missing", "FID missing",
        "OFX version missing"}},
      {"no address", "jdoe", "KAV", "10898", "", 102, {"Server address missing"}},
      {"no user, no FID",
       "",
       "KAV",
       "",
       "https://ofx.test",
       102,
       {"User ID missing", "FID missing"}},
  };
  for (const OFXRefusal& row : ofxRefusals) {
    SCOPED_TRACE(row.name);
    KvErrorPtr error;
    // The app ID is empty and the target is null in each row, and neither is reported as missing.
    EXPECT_FALSE(
        online
            ->startGettingOFXAccountInformationsForUserIDFinancialInstituteOrganizationFinancialInstituteIDOfxVersionServerURLAppIDTargetPINError(
                row.userID, row.org, row.fid, row.version, row.serverURL, QString(), nullptr,
                kvp::SecureBuffer(u"pw"), &error));
    EXPECT_EQ(errorTitles(error), row.titles);
  }
}

TEST_F(OnlineCapabilitiesTest, ProviderSettingsTakeTheDirectoryAddressOfTheirMedium) {
  // While a stored address exists it would be used, so it must be cleared for the directory to be
  // asked.
  online->changeServerURLFor(QString(), hbci);
  struct Row {
    const char* name;
    QString bankID, userID;
    qint64 medium;
    QString address;
    QStringList titles;
  };
  const Row rows[] = {
      {"PIN/TAN", "10020030", "user1", 0, kPinTanAddress, {}},
      {"chip card", "10020030", "user1", 1, kCardAddress, {}},
      {"key file", "10020030", "user1", 2, kCardAddress, {}},
      {"bank unknown to the directory", "99999999", "user1", 0, "", {"Server address missing"}},
      // The address is not reported while the bank code that would find it is missing.
      {"neither bank code nor user", "", "", 0, "", {"Bank code missing", "User ID missing"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // All three values are set in each row because the provider keeps what the row before stored.
    online->changeBankIdFor(row.bankID, hbci);
    online->changeUserIdFor(row.userID, hbci);
    online->changeAccessMediumFor(row.medium, hbci);
    KvErrorPtr error;
    const auto settings =
        online->onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
            hbci, std::nullopt, std::nullopt, 0, std::nullopt, &error);
    // Refused settings and settings without an address both give an empty text. The titles in the
    // next line tell the two apart.
    EXPECT_EQ(settings ? settings->server_url.value_or(QString()) : QString(), row.address);
    EXPECT_EQ(errorTitles(error), row.titles);
  }
}

TEST_F(OnlineCapabilitiesTest, AFailedAccountInformationStartNamesTheAccessFirst) {
  online->changeTitleForOnlineProvider(QStringLiteral("Giro access"), hbci);
  // Taken from the manager itself, so the test depends only on the title at the end and not on the
  // words in front of it.
  const QString hbciInfo = KvCOnlineManager::onlineProviderInfoAsErrorFor(hbci)->title();
  ASSERT_TRUE(hbciInfo.endsWith(": Giro access")) << hbciInfo.toStdString();
  const auto target = std::make_shared<SilentHBCITarget>();

  // A PIN/TAN start without PIN is refused by the communicator.
  KvErrorPtr error;
  EXPECT_FALSE(online->startGettingAccountInformationsForTargetPINError(
      hbci, target, kvp::SecureBuffer(), &error));
  // Stops here if there are no sub-errors, since first() on an empty list is not allowed.
  ASSERT_TRUE(error && !error->subErrors().isEmpty());
  // The outer error is the refusal itself. The access comes first among its sub-errors, so the
  // reader learns which access failed before any detail.
  EXPECT_EQ(error->subErrors().first()->title(), hbciInfo);
  EXPECT_TRUE(backend->started.isEmpty());

  // Settings that cannot be built: the communicator's refusal keeps their information objects
  // behind the access's name.
  online->changeUserIdFor(QString(), hbci);
  // Errors can be added to one that is already there, so the refusal from above must be dropped
  // for the titles to be those of this call.
  error.reset();
  EXPECT_FALSE(online->startGettingAccountInformationsForTargetPINError(
      hbci, target, kvp::SecureBuffer(u"12345"), &error));
  const QStringList titles = errorTitles(error);
  ASSERT_GE(titles.size(), 3);
  // Skips the communicator's own title, whose wording is left open. The access and the missing
  // user ID must follow in this order, with nothing after them.
  EXPECT_EQ(titles.mid(1), (QStringList{hbciInfo, "User ID missing"}));

  // The OFX twin (no OFX controller here, so the communicator refuses).
  KvCDOFXProvider* ofx = online->addNewOFXProvider();
  // This access gets a user ID but no title, and the last check of the test shows that its
  // information then ends with the user ID.
  online->changeUserIdForOFXProvider(QStringLiteral("jdoe"), ofx);
  error.reset();
  EXPECT_FALSE(online->startGettingOFXAccountInformationsForTargetPINError(
      ofx, nullptr, kvp::SecureBuffer(u"pw"), &error));
  ASSERT_TRUE(error && !error->subErrors().isEmpty());
  EXPECT_EQ(error->subErrors().first()->title(),
            KvCOnlineManager::onlineProviderInfoAsErrorFor(ofx)->title());
  EXPECT_TRUE(error->subErrors().first()->title().endsWith(": jdoe"));
}

TEST_F(OnlineCapabilitiesTest, OFXInstitutionLookUps) {
  // A small institution list imported into a directory of the test's own.
  const QString csv = dir.filePath(QStringLiteral("ofx-banks.csv"));
  const QString store = dir.filePath(QStringLiteral("ofx-banks.data"));
  {
    // The inner block closes the file at its end, so the lines are written out before the importer
    // reads them.
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A heading, then one institution per line with name, FID, ORG and server address, as the
    // look-ups below use them.
    file.write(
        "ofxhome export\n"
        "First Bank;3120;FB;https://fb.test/ofx\n"
        "Westbank;4455;WB;https://wb.test/ofx\n");
  }
  // Writes the store that the directory's bank-info manager is given, so it has to run before the
  // look-ups.
  ASSERT_TRUE(KvOFXBankInfoImporter(csv, store).import());
  KavaroOFXController directory(std::make_shared<KvOFXCacheController>(std::chrono::seconds(1)),
                                KvCTransportSettings(),
                                std::make_shared<KvOFXBankInfoManager>(store));
  // Without a controller every look-up answers nothing.
  EXPECT_TRUE(online->findOFXBanksWithString(QStringLiteral("bank")).isEmpty());
  online->ofxDirectory = &directory;

  // Sorts the names, so the tests do not depend on the order in which the hits come back.
  const auto names = [](const KvCOnlineManager::OFXBankRecords& banks) {
    QStringList out;
    for (const auto& bank : banks) out << bank->name();
    out.sort();
    return out;
  };
  CapabilityOnlineManager& m = *online;
  // Finds "bank" inside "Westbank" and also "Bank" with a capital letter, so the search matches
  // parts of a name and ignores case.
  EXPECT_EQ(names(m.findOFXBanksWithString("bank")), (QStringList{"First Bank", "Westbank"}));
  EXPECT_EQ(names(m.findOFXBanksWithNameCountry("first", std::nullopt)), QStringList{"First Bank"});
  EXPECT_EQ(names(m.findOFXBanksWithFIDCountry("4455", std::nullopt)), QStringList{"Westbank"});
  // The imported lines name no country, and the bank is found with 840 just as the others are with
  // no country at all.
  EXPECT_EQ(names(m.findOFXBanksWithORGCountry("FB", 840)), QStringList{"First Bank"});
  EXPECT_EQ(m.ofxBankNameWithFIDORGServerURLCountry("3120", "FB", "https://fb.test/ofx", 840),
            "First Bank");
  // A window without country asks for any country.
  EXPECT_EQ(m.bankNameWithFIDORGServerURLCountry("3120", "FB", "https://fb.test/ofx", 0),
            "First Bank");
  // Empty search texts and incomplete name look-ups answer nothing.
  EXPECT_TRUE(m.findOFXBanksWithString("").isEmpty());
  EXPECT_TRUE(m.findOFXBanksWithNameCountry("", std::nullopt).isEmpty());
  EXPECT_TRUE(m.findOFXBanksWithFIDCountry("", std::nullopt).isEmpty());
  EXPECT_TRUE(m.findOFXBanksWithORGCountry("", std::nullopt).isEmpty());
  // FID and address fit the first institution, but one missing value of the three is enough for no
  // answer. The next check does the same with the address left out.
  EXPECT_TRUE(
      m.ofxBankNameWithFIDORGServerURLCountry("3120", "", "https://fb.test/ofx", 840).isEmpty());
  EXPECT_TRUE(m.ofxBankNameWithFIDORGServerURLCountry("3120", "FB", "", 840).isEmpty());
}

}  // namespace
