/*
 * Drives the shared HBCI controller through registration, job start, account look-ups and small
 * helpers, and checks what it answers. The fixture builds a cache, hands it to a queue backend and
 * installs that backend, so what a test puts into the cache is what the controller finds. The
 * context key "ctx", country 280, bank 12030000 and user "user1" tie the data together; a cached
 * user is found when they agree. No test bank is started here, so the one job that gets into the
 * queue ends with an error, which the recorder writes down. The controller outlives a test, so
 * teardown takes the backend out again.
 */
#include "KavaroHBCIController.h"
#include "KvHBCIBPDObject.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIJobStandardAccountSync.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIServerSimulator.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include "JobsTestBank.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// SetUp installs the backend through one call and the tests use it through others, so each call
// has to reach the same controller.
KavaroHBCIController& facadeUnderTest() { return KavaroHBCIController::defaultHBCIController(); }

// Expected texts come from the same "KvHBCI" table by key, so the comparisons do not depend on the
// language in use.
QString hbciTextOf(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                   QStringLiteral("KvHBCI"));
}

class KavaroHBCIControllerTest : public testing::Test {
 protected:
  // The test keeps its own pointer to the cache it gives the backend. That lets cacheUser fill it
  // directly and lets the tests read the save paths the controller set. The backend gets no bank
  // directory, which SmallHelpers relies on.
  void SetUp() override {
    cache = std::make_shared<KvHBCIFileCacheDataController>(20ms);
    backend = std::make_shared<KvHBCIJobsControllerBackend>(KvCTransportSettings(), cache);
    facadeUnderTest().installBackend(backend);
  }
  // The order matters. Jobs hold the address of `target`, so they are cancelled first, and the
  // keys are unregistered while the backend is still there to forget them. Only then are the
  // backend and the installed cache taken away, so the next test starts with neither.
  void TearDown() override {
    facadeUnderTest().cancelAllJobs();
    for (const QString& key : facadeUnderTest().managedContextKeys())
      facadeUnderTest().unregisterContextKey(key);
    facadeUnderTest().installBackend(nullptr);
    KvHBCICacheDataController::install(nullptr);
  }
  // The values match what cacheUser stores, so a look-up with these settings finds the cached user
  // and the account 1234567. Another bank code is passed where the controller is expected to
  // replace it.
  std::shared_ptr<KvHBCIOnlineAccountSettings> settings(
      const QString& bank = QStringLiteral("12030000")) {
    auto s = std::make_shared<KvHBCIOnlineAccountSettings>(QStringLiteral("ctx"));
    s->country = QStringLiteral("280");
    s->bank_id = bank;
    s->user_id = QStringLiteral("user1");
    s->account_id = QStringLiteral("1234567");
    return s;
  }
  // A user with accounts (number, IBAN, BIC, allowed job codes) and TAN codes, cached under "ctx".
  void cacheUser(const QList<std::tuple<QString, QString, QString, QStringList>>& accounts,
                 const QStringList& tanCodes = {}) {
    // Country, bank and user are fixed to the values of settings(); a change in one place needs
    // the same change in the other, or the look-ups find nothing.
    auto upd = KvHBCIUPDObject::initWithUserID(QStringLiteral("user1"));
    for (const auto& [number, iban, bic, jobs] : accounts) {
      auto account = KvHBCIUPDAccountObject::initWithAccountID(number);
      account->country_code = QStringLiteral("280");
      account->bank_id = QStringLiteral("12030000");
      account->customer_id = QStringLiteral("user1");
      account->iban = iban;
      account->bic = bic;
      // Each job code goes in as a map of its own with the code under one key, so {"HKKAZ"}
      // becomes a list holding a single map.
      QVariantList allowed;
      for (const QString& job : jobs)
        allowed << QVariantMap{{QStringLiteral("ErlaubteGeschaeftsvorfaelle_Kennung"), job}};
      account->addJobsFromArray(allowed);
      upd->addAccountDefinition(account);
    }
    for (const QString& code : tanCodes) upd->addTANCode(code);
    // User data is filed under country, bank, user and context, while the bank's own data below
    // has no user in its key. Both are needed: the look-up test asks for each of them.
    cache->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
        upd, QStringLiteral("280"), QStringLiteral("12030000"), QStringLiteral("user1"),
        QStringLiteral("ctx"));
    cache->setBPDForCountryCodeAndBankCodeContextKey(
        KvHBCIBPDObject::initWithCountryCodeBankCode(QStringLiteral("280"),
                                                     QStringLiteral("12030000")),
        QStringLiteral("280"), QStringLiteral("12030000"), QStringLiteral("ctx"));
  }
  // Declared before the cache and the backend, so it is destroyed after them and the save folders
  // exist as long as those two members do.
  QTemporaryDir dir;
  std::shared_ptr<KvHBCIFileCacheDataController> cache;
  std::shared_ptr<KvHBCIJobsControllerBackend> backend;
  // Jobs are started with the plain address of this member, so it must stay alive until TearDown
  // has cancelled them.
  JobsRecorder target;
};

// A name may have up to 25 characters and a version up to 5. One character more, or none at all,
// makes the controller use its default instead of cutting the text. The fixture does not reset
// these values, so the last row's name and version stay in the controller afterwards.
TEST_F(KavaroHBCIControllerTest, NameAndVersionLimits) {
  const struct {
    QString name;
    QString storedName;
    QString version;
    QString storedVersion;
  } rows[] = {
      {QString(25, QLatin1Char('n')), QString(25, QLatin1Char('n')), QStringLiteral("12345"),
       QStringLiteral("12345")},
      {QString(26, QLatin1Char('n')), QStringLiteral("BreloraHBCI"), QStringLiteral("123456"),
       QStringLiteral("1.0.7")},
      {QString(), QStringLiteral("BreloraHBCI"), QString(), QStringLiteral("1.0.7")},
      {QStringLiteral("Kavaro"), QStringLiteral("Kavaro"), QStringLiteral("4.2"),
       QStringLiteral("4.2")},
  };
  for (const auto& row : rows) {
    facadeUnderTest().setApplicationName(row.name);
    facadeUnderTest().setApplicationVersion(row.version);
    // The lengths are printed on failure, since they tell the rows apart: 25, 26, 0 and 6
    // characters.
    EXPECT_EQ(facadeUnderTest().applicationName(), row.storedName) << row.name.size();
    EXPECT_EQ(facadeUnderTest().applicationVersion(), row.storedVersion) << row.version.size();
  }
}

// A notification belongs to a key that becomes known, not to each call. Registering again with
// another path moves the folders in silence.
TEST_F(KavaroHBCIControllerTest, RegistrationNotifiesOnceAndMovesTheCaches) {
  int registered = 0;
  int unregistered = 0;
  auto& center = kvp::NotificationCenter::defaultCenter();
  // The observers listen to this controller alone and count into local variables by reference, so
  // they must be removed before the test returns.
  const auto a =
      center.addObserver(QStringLiteral("KvHBCINewContextKeyRegisteredNotification"),
                         &facadeUnderTest(), [&](const kvp::Notification&) { ++registered; });
  const auto b =
      center.addObserver(QStringLiteral("KvHBCIContextKeyUnregisteredNotification"),
                         &facadeUnderTest(), [&](const kvp::Notification&) { ++unregistered; });
  const QString first = dir.filePath(QStringLiteral("one"));
  const QString second = dir.filePath(QStringLiteral("two"));
  facadeUnderTest().registerContextKeyWithSavePath(QStringLiteral("ctx"), first);
  facadeUnderTest().registerContextKeyWithSavePath(QStringLiteral("ctx"), first);
  EXPECT_EQ(registered, 1);
  // The backend's cache gets its three locations from the one save path: a file for bank data and
  // a folder each for user data and public keys.
  EXPECT_EQ(cache->bpdSavePathForContextKey(QStringLiteral("ctx")),
            first + QStringLiteral("/BPDs/allBPDs.bpds"));
  EXPECT_EQ(cache->updsFolderSavePathForContextKey(QStringLiteral("ctx")),
            first + QStringLiteral("/UPDs"));
  EXPECT_EQ(cache->publicKeysFolderSavePathForContextKey(QStringLiteral("ctx")),
            first + QStringLiteral("/PublicKeys"));
  // The key is already known, so the count stays at 1 while the cache now points below the second
  // folder.
  facadeUnderTest().registerContextKeyWithSavePath(QStringLiteral("ctx"), second);
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(cache->updsFolderSavePathForContextKey(QStringLiteral("ctx")),
            second + QStringLiteral("/UPDs"));
  // Missing parts register nothing.
  facadeUnderTest().registerContextKeyWithSavePath(QString(), second);
  facadeUnderTest().registerContextKeyWithSavePath(QStringLiteral("other"), QString());
  // Neither the empty key nor the empty path left an entry, so "ctx" is still the only key.
  EXPECT_EQ(facadeUnderTest().managedContextKeys(), QStringList{QStringLiteral("ctx")});

  facadeUnderTest().unregisterContextKey(QStringLiteral("ctx"));
  facadeUnderTest().unregisterContextKey(QStringLiteral("never-registered"));
  // Both calls notify, also the one for a key that was never registered. Observers must therefore
  // cope with a key they do not know.
  EXPECT_EQ(unregistered, 2);
  EXPECT_TRUE(facadeUnderTest().managedContextKeys().isEmpty());
  EXPECT_FALSE(cache->isContextLoaded(QStringLiteral("ctx")));
  center.removeObserver(a);
  center.removeObserver(b);
}

// Each block removes the obstacle of the one before: context key, the job's own values, the
// account's BIC and IBAN, then the result target. A refused start returns 0. Whether an error
// comes with it depends on the check that refused.
TEST_F(KavaroHBCIControllerTest, StartJobChecksInOrder) {
  // The order is complete in itself, so a refusal in the account rows has to come from the cached
  // account. A new object is made for each row.
  const auto sepaOrder = [] {
    auto transfer = std::make_shared<KvHBCI_HKCCS_JobValues>();
    transfer->creditorName = QStringLiteral("Erika Mustermann");
    transfer->creditorAccIBAN = QStringLiteral("DE88100900001234567892");
    transfer->creditorAgentBIC = QStringLiteral("BEVODEBBXXX");
    transfer->amount = QStringLiteral("12.34");
    transfer->currency = QStringLiteral("EUR");
    transfer->remittanceInformation = QStringLiteral("Rechnung 42");
    return transfer;
  };
  // Not registered: the fixed English error, with an earlier error kept as its sub-error.
  {
    // The error argument works in both directions. When it already holds an error, the caller
    // keeps that same object and the new error is added below it, so the earlier cause is not
    // lost.
    auto earlier = KvHBCIError::errorWithTitleDescription(QStringLiteral("before"), QString());
    KvHBCIErrorPtr error = earlier;
    EXPECT_EQ(
        facadeUnderTest().startJobWithAccountSettingsResultTargetTanDelegateError(
            std::make_shared<KvHBCIJobStandardAccountSync>(), settings(), &target, nullptr, &error),
        0u);
    ASSERT_EQ(error, earlier);
    ASSERT_EQ(earlier->hbciSubErrors().size(), 1);
    EXPECT_EQ(earlier->hbciSubErrors().first()->title(), QStringLiteral("Error starting job"));
    EXPECT_EQ(earlier->hbciSubErrors().first()->error_description(),
              QStringLiteral("Missing context key."));
  }
  facadeUnderTest().registerContextKeyWithSavePath(QStringLiteral("ctx"), dir.path());
  // Invalid values: the job's own error.
  {
    // An order without any values is enough here; the test asks for some error and leaves its text
    // open.
    KvHBCIErrorPtr error;
    EXPECT_EQ(facadeUnderTest().startJobWithAccountSettingsResultTargetTanDelegateError(
                  std::make_shared<KvHBCI_HKCCS_JobValues>(), settings(), &target, nullptr, &error),
              0u);
    EXPECT_TRUE(error);
  }
  // SEPA orders need BIC and IBAN of the user's account.
  const struct {
    // Each row leaves out one of the two values and names the text key for it, so the message can
    // be checked to name the right one.
    QString iban;
    QString bic;
    const char* missing;
  } accountRows[] = {
      {QStringLiteral("DE02120300000000202051"), QString(), "_BIC"},
      {QString(), QStringLiteral("BYLADEM1001"), "_IBAN"},
  };
  for (const auto& row : accountRows) {
    cacheUser({{QStringLiteral("1234567"), row.iban, row.bic, {QStringLiteral("HKCCS")}}});
    KvHBCIErrorPtr error;
    auto order = sepaOrder();
    // Parameters are set by hand because the cached bank data has none for this job. validValues
    // is then asked directly, which proves the order is fine before the controller refuses it.
    order->jobParameters = std::make_shared<KvHBCIParameterObject>(QVariantMap(), 1u);
    KvHBCIErrorPtr own;
    ASSERT_TRUE(order->validValues(&own)) << own->logDescription().toStdString();
    EXPECT_EQ(facadeUnderTest().startJobWithAccountSettingsResultTargetTanDelegateError(
                  order, settings(), &target, nullptr, &error),
              0u);
    ASSERT_TRUE(error) << row.missing;
    EXPECT_EQ(error->title(), hbciTextOf("_SOME_VALUES_ARE_INVALID"));
    // The description is put together from two texts, for example the one for "_BIC" followed by
    // the common ending.
    EXPECT_EQ(error->error_description(),
              hbciTextOf(row.missing) + hbciTextOf("_VALUE_FOR_ACCOUNT_NOT_FOUND"));
    EXPECT_EQ(error->solution(), hbciTextOf("_REFRESH_ONLINE_ACCOUNT"));
  }
  // No target: refused by the queue, without error.
  {
    KvHBCIErrorPtr error;
    EXPECT_EQ(
        facadeUnderTest().startJobWithAccountSettingsResultTargetTanDelegateError(
            std::make_shared<KvHBCIJobStandardAccountSync>(), settings(), nullptr, nullptr, &error),
        0u);
    // Callers have to look at the returned 0, since a missing target leaves the error empty.
    EXPECT_FALSE(error);
  }
  // The bank code the bank answers under; the settings keep it. The job fails (no server).
  const auto moved = settings(QStringLiteral("83094495"));
  const quint64 id = facadeUnderTest().startJobWithAccountSettingsResultTargetTanDelegateError(
      std::make_shared<KvHBCIJobStandardAccountSync>(), moved, &target, nullptr);
  // The five refused starts above used up no job ID, so the first accepted job gets 1.
  EXPECT_EQ(id, 1u);
  // The replacement is written into the caller's settings object, which is why the test keeps a
  // pointer to it. A code without a replacement, such as 12030000, comes back as it was.
  EXPECT_EQ(moved->bank_id, QStringLiteral("83094494"));
  EXPECT_EQ(KavaroHBCIController::getBlzToUseWithHbciForOriginalBlz(QStringLiteral("12030000")),
            QStringLiteral("12030000"));
  // The job runs on after the start call has returned, so the test waits up to 10 seconds for an
  // event that ends in its ID. The list must then hold exactly that one report.
  ASSERT_TRUE(jobsRunUntil([&] { return target.ended(id); }, 10000));
  EXPECT_EQ(target.events, QStringList{QStringLiteral("error 1")});
}

// Begins with nothing cached, where the look-ups answer none, and then asks again after cacheUser
// has filled the cache.
TEST_F(KavaroHBCIControllerTest, TanMethodsAndAccountLookUps) {
  facadeUnderTest().registerContextKeyWithSavePath(QStringLiteral("ctx"), dir.path());
  EXPECT_FALSE(facadeUnderTest().getTANMethodsFor(nullptr));
  EXPECT_FALSE(facadeUnderTest().getTANMethodsFor(settings().get()));
  cacheUser(
      {{QStringLiteral("01234567"), QStringLiteral("DE1"), QString(), {QStringLiteral("HKSAL")}},
       {QStringLiteral("1234567"),
        QStringLiteral("DE2"),
        QStringLiteral("BIC2"),
        {QStringLiteral("HKKAZ")}}},
      {QStringLiteral("899"), QStringLiteral("900"), QStringLiteral("942"), QStringLiteral("997"),
       QStringLiteral("998"), QStringLiteral("999")});
  const auto methods = facadeUnderTest().getTANMethodsFor(settings().get());
  ASSERT_TRUE(methods);
  // The codes sit around both ends of the accepted range: 899 is dropped and 900 kept, 997 kept
  // and 998 dropped. 999 is left out as well.
  EXPECT_EQ(methods->keys(),
            (QStringList{QStringLiteral("900"), QStringLiteral("942"), QStringLiteral("997")}));
  EXPECT_EQ(methods->value(QStringLiteral("942")), QStringLiteral("???"));
  // Both numbers match; the one allowing statements with a BIC wins though it comes second.
  const auto account = facadeUnderTest().updAccountForOnlineAccountSettings(*settings());
  ASSERT_TRUE(account);
  EXPECT_EQ(account->iban, QStringLiteral("DE2"));
  EXPECT_TRUE(facadeUnderTest().isUPDAvailableForAccountSettings(*settings()));
  EXPECT_TRUE(facadeUnderTest().updForOnlineSettings(*settings()));
  const auto bpd = facadeUnderTest().bpdForOnlineSettings(*settings());
  ASSERT_TRUE(bpd);
  const auto accounts = facadeUnderTest().getAccountsForUserIDBankIDAndCountryContextKey(
      QStringLiteral("user1"), QStringLiteral("12030000"), 280, QStringLiteral("ctx"));
  ASSERT_TRUE(accounts);
  EXPECT_EQ(accounts->size(), 2);
  // A missing country is not treated as "any country" here; it answers none, just as an unknown
  // user does below.
  EXPECT_FALSE(facadeUnderTest().getAccountsForUserIDBankIDAndCountryContextKey(
      QStringLiteral("user1"), QStringLiteral("12030000"), std::nullopt, QStringLiteral("ctx")));
  EXPECT_FALSE(facadeUnderTest().getAccountsForUserIDBankIDAndCountryContextKey(
      QStringLiteral("user9"), QStringLiteral("12030000"), 280, QStringLiteral("ctx")));
  // A bank that offers one job without parameters; no TAN media kept.
  bpd->addAllowedPinTanJobThatNeedsNoTan(QStringLiteral("HKSAL"));
  // A job counts as supported once the bank allows it, even without parameters. The parameter
  // look-up for the same job therefore still answers none.
  const auto bankJobs = facadeUnderTest().jobsSupportedByBank(bpd);
  EXPECT_EQ(bankJobs.keys(), QStringList{QStringLiteral("HKSAL")});
  EXPECT_TRUE(facadeUnderTest().jobsSupportedByBank(nullptr).isEmpty());
  EXPECT_FALSE(
      facadeUnderTest().parameterForJobAccountSettings(QStringLiteral("HKSAL"), *settings()));
  EXPECT_FALSE(facadeUnderTest().getTANMediaFor(settings().get()));
  EXPECT_FALSE(facadeUnderTest().getTANMediaFor(nullptr));
}

TEST_F(KavaroHBCIControllerTest, SmallHelpers) {
  // Only leading zeros go: "0012" becomes "12" and "120" keeps its last digit. A text of nothing
  // but zeros stays whole, so "000" does not turn into an empty number.
  const struct {
    const char* in;
    const char* out;
  } zeroRows[] = {{"", ""}, {"000", "000"}, {"0012", "12"}, {"120", "120"}};
  for (const auto& row : zeroRows)
    EXPECT_EQ(KavaroHBCIController::removePrefixZeros(QString::fromLatin1(row.in)),
              QString::fromLatin1(row.out));
  EXPECT_TRUE(KavaroHBCIController::segmentCodeToName(QStringLiteral("HKSAL")).has_value());
  EXPECT_FALSE(KavaroHBCIController::segmentCodeToName(QStringLiteral("HKXXX")).has_value());
  EXPECT_FALSE(KavaroHBCIController::useNewParser());
  // Without a directory every look-up answers none.
  EXPECT_FALSE(facadeUnderTest().getMainNameForBankIDAndCountry(QStringLiteral("12030000"), 280));
  EXPECT_FALSE(facadeUnderTest().findBanksWithNameCountry(QString(), 280));
}

TEST_F(KavaroHBCIControllerTest, ServerSimulatorAnswersWithAChallenge) {
  // Gathers the answer in the order it arrives. The simulator must pass on the null connection, as
  // no real connection exists.
  struct Collector : KvHBCIServerSimulator::Delegate {
    void connectionDidReceiveData(const void* connection, const QByteArray& data) override {
      EXPECT_EQ(connection, nullptr);
      received += data;
    }
    void connectionDidFinishLoading(const void* connection) override {
      EXPECT_EQ(connection, nullptr);
      ++finished;
    }
    QByteArray received;
    int finished = 0;
  } collector;
  KvHBCIServerSimulator::instance().simulateServerRequestForDelegateData(&collector, "anything");
  // There is no waiting in between, so the simulator has to deliver data and end within the call
  // itself.
  EXPECT_EQ(collector.finished, 1);
  const QByteArray answer = QByteArray::fromBase64(collector.received);
  EXPECT_TRUE(answer.startsWith("HNHBK:1:3+"));
  // The header "HNHBK:1:3+" is 10 characters long, and the 12 digits after it give the message
  // size. A field of "000000000345" would be read as 345 and has to equal the length of the whole
  // decoded message.
  EXPECT_EQ(answer.mid(10, 12).toInt(), answer.size());
  EXPECT_TRUE(answer.contains("'HITAN:4:6:4+4++"));
  // Without a delegate there is nobody to answer, and the call simply has to return.
  KvHBCIServerSimulator::instance().simulateServerRequestForDelegateData(nullptr, QByteArray());
}

}  // namespace
