// The online manager's capability queries after one account-information job has filled the
// banking libraries' caches: against the loopback FinTS test bank and the loopback OFX server.

#include "../transactions/LedgerTestSupport.h"
#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
// Must be set before the OFX helpers are included and is undone right after them, so the ledger
// and bank helpers included above keep their own folder.
#define KV_TEST_DATA_DIR "tests/ofx"
#include "OFXNetTestSupport.h"
#pragma pop_macro("KV_TEST_DATA_DIR")

#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"

#include "KavaroHBCIController.h"
#include "KavaroOFXController.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvOFXCacheController.h"

#include <chrono>

using namespace ledgertest;
using namespace std::chrono_literals;

namespace {

// The OFX controller is the test's, bound to the loopback server's certificate authority.
class LoopbackOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;
  // Not owned, and null until SetUp fills it in. It has to be set before a test starts an OFX job,
  // because the override below hands out exactly this pointer.
  KavaroOFXController* ofx = nullptr;
  // Left empty, so a call from the base class sets up no automatic syncing and the jobs on the
  // servers are those the test starts.
  void updateAutomaticOnlineAccountSyncing() override {}

 protected:
  KavaroOFXController* ofxControllerForCommunicator() override { return ofx; }
};

// Makes the database manager build the loopback manager in place of the usual one. The cast in
// SetUp depends on this.
class LoopbackFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<LoopbackOnlineManager>(manager);
  }
};

// Opens a real database whose online manager talks to loopback servers. Each test enters a
// provider, links accounts to it, checks that nothing is known yet, runs one account-information
// job and then asks the manager again, so the later answers have to come from what the job left in
// the caches.
class OnlineCapabilitiesNetworkTest : public LedgerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // After a skip or a failed check the test body is left out but TearDown still runs, hence its
    // tests for null pointers.
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
    // Fixes the current date for the whole test. TearDown has to remove this provider, or it would
    // stay in force for tests that run later in the same process.
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
    ofxFacade = std::make_unique<KavaroOFXController>(std::make_shared<KvOFXCacheController>(20ms),
                                                      ofxnet::trustingTestCA());
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(url(),
                                                  std::make_shared<LoopbackFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    // A null result would mean that the database was opened without the factory above, and then
    // the OFX jobs would not go to the test's controller.
    online = dynamic_cast<LoopbackOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);
    online->ofx = ofxFacade.get();
    // Possible only after the database is open, since it supplies the context key. The cache goes
    // into the fixture's temporary folder.
    ofxFacade->registerContextKeyWithSavePath(db->contextKey(), dir.filePath("ofx-cache"));
  }
  void TearDown() override {
    // The manager learns of the closing first. Then the jobs are cancelled and the context keys
    // released while the database can still name its key, and the background thread is awaited
    // before the database closes.
    if (online) online->databaseWillBeClosed();
    KavaroHBCIController& hbci = KavaroHBCIController::defaultHBCIController();
    hbci.cancelAllJobs();
    if (db) {
      hbci.unregisterContextKey(db->contextKey());
      if (ofxFacade) ofxFacade->unregisterContextKey(db->contextKey());
      db->waitForCryptAndSyncThread();
      db->closeDatabase();
    }
    // The online manager keeps a plain pointer to the OFX controller. Resetting the database here,
    // while that controller still exists as a member of the fixture, keeps the pointer valid to
    // the end.
    db.reset();
    // Backend, parameter source and cache controller are shared by the whole process, so they are
    // cleared for the next test.
    hbci.installBackend(nullptr);
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
    KvHelper::setCurrentDateProviderForTesting({});
  }
  // Links a new account to the provider through a relation object. Number and bank are what ties
  // the account to an entry in the bank's list, so a number the bank does not know gives an
  // account without capabilities.
  KvCDAccount* connectedAccount(KvCDOnlineProvider* provider, const QString& number,
                                const QString& bank) {
    KvCDAccount* account = newAccount("Account " + number, QStringLiteral("EUR"));
    account->setBank_id(bank);
    account->setAccount_id(number);
    auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context());
    relation->setAccount(account);
    relation->setOnline_provider(provider);
    return account;
  }

  std::unique_ptr<KavaroOFXController> ofxFacade;
  LoopbackOnlineManager* online = nullptr;
};

// Asks the same questions about an account the bank lists and one it does not, and about jobs the
// bank offers and one it does not, so each kind of answer is seen both as yes and as no.
TEST_F(OnlineCapabilitiesNetworkTest, FinTSCapabilitiesAfterTheAccountInformationJob) {
  JobsTestBank bank;
  ASSERT_NE(bank.port, 0);
  KavaroHBCIController& controller = KavaroHBCIController::defaultHBCIController();
  // Installed on the default controller before the context key is registered there. TearDown
  // removes both again.
  controller.installBackend(std::make_shared<KvHBCIJobsControllerBackend>(
      bank.trusting(), std::make_shared<KvHBCIFileCacheDataController>(20ms)));
  controller.registerContextKeyWithSavePath(db->contextKey(), dir.filePath("hbci-cache"));

  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  online->changeBankIdFor(QStringLiteral("12030000"), provider);
  online->changeUserIdFor(QStringLiteral("user1"), provider);
  online->changeCustomerIdFor(QStringLiteral("user1"), provider);
  online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port), provider);
  online->changeHBCIVersionFor(300, provider);
  // The country is set on the provider directly and as a number, while the other values go through
  // the online manager.
  provider->setCountry_id(280);
  KvCDAccount* giro = connectedAccount(provider, QStringLiteral("1234567"), "12030000");
  KvCDAccount* unknown = connectedAccount(provider, QStringLiteral("7654321"), "12030000");

  // Nothing is cached before the job.
  EXPECT_FALSE(online->isBPDAvailableForHBCIProvider(provider));
  EXPECT_FALSE(online->syncSupportedForAcount(giro));

  const auto target = std::make_shared<commtest::HBCITarget>();
  KvErrorPtr error;
  // The PIN is handed over with the call, so it need not be stored with the provider first.
  const auto id = online->startGettingAccountInformationsForTargetPINError(
      provider, target, kvp::SecureBuffer(u"Pa:5?"), &error);
  ASSERT_TRUE(id) << (error ? error->logDescription().toStdString() : std::string());
  ASSERT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
  // The wait above ends on any outcome, so this line tells success from failure. If there is no
  // error for the ID, the index operator yields a null entry, which the message allows for.
  ASSERT_EQ(target->events.first(), QStringLiteral("finished %1").arg(*id))
      << (target->errors[*id] ? target->errors[*id]->logDescription().toStdString() : "");

  EXPECT_TRUE(online->isBPDAvailableForHBCIProvider(provider));
  EXPECT_TRUE(online->isUPDAvailableForHBCIProvider(provider));
  // The account's jobs are those of the user parameter data the bank also supports.
  const auto jobs = online->supportedHBCIJobsForAccount(giro);
  ASSERT_TRUE(jobs);
  for (const char* code : {"HKSAL", "HKKAZ", "HKCCS", "HKCSB", "HKCDB"})
    EXPECT_TRUE(jobs->contains(code)) << code;
  // Only the job codes are compared, not what the two maps hold for them.
  EXPECT_EQ(online->hbciJobsAvailableForAccount(giro)->keys(), jobs->keys());
  EXPECT_TRUE(online->syncSupportedForAcount(giro));
  EXPECT_TRUE(online->transferJobsSupportedForAcount(giro));
  EXPECT_TRUE(online->stockOrdersJobsSupportedForAcount(giro));
  // An account the bank does not list offers nothing.
  EXPECT_FALSE(online->syncSupportedForAcount(unknown));
  EXPECT_FALSE(online->transferJobsSupportedForAcount(unknown));

  EXPECT_TRUE(online->isHBCIJobSupportedForOnlineProvider("HKCCS", provider));
  EXPECT_TRUE(online->isHBCIJobSupportedForOnlineProvider("HKKAZ", provider));
  // This code is absent from the bank's offer. The parameter query further down must come back
  // empty for the same code.
  EXPECT_FALSE(online->isHBCIJobSupportedForOnlineProvider("HKUEB", provider));
  EXPECT_FALSE(online->administrationJobsSupportedForHBCIProvider(provider));
  // HIPINS: PIN 5 to 20 characters, TAN at most 6.
  EXPECT_EQ(online->maxTanLengthForAccount(giro), std::optional<quint64>(6));
  const auto methods = online->tanMethodsForAccountError(giro, &error);
  ASSERT_TRUE(methods);
  EXPECT_TRUE(methods->contains("942"));
  // A null error pointer is passed on purpose in both parameter queries: a caller who only wants
  // the parameters need not supply one.
  EXPECT_TRUE(online->parameterForJobAccountError("HKKAZ", giro, nullptr));
  EXPECT_FALSE(online->parameterForJobAccountError("HKUEB", giro, nullptr));
  EXPECT_FALSE(online->isHBCICardAvailableForAccount(giro));
}

TEST_F(OnlineCapabilitiesNetworkTest, OFXCapabilitiesAfterTheAccountListJob) {
  // The second account of the list is pending, so only the first may be synchronised.
  QByteArray accounts = ofxnet::accountsAnswer();
  // The replacement changes every match, so the first account must not carry this exact element or
  // it would become pending too. The local variable hides the fixture's accounts manager of the
  // same name.
  accounts.replace("<SVCSTATUS>ACTIVE</SVCSTATUS>", "<SVCSTATUS>PEND</SVCSTATUS>");
  OfxTestServer signUp(
      OfxTestServer::certificateFolder(), "server",
      [&](const OfxTestServer::Request&) { return OfxTestServer::Answer{accounts}; });
  // The profile names the address of the sign-up server, so a job asks this server first and then
  // fetches the account list from the other. The sign-up server is declared earlier and so
  // outlives this one, whose answers refer to it.
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request&) {
                       return OfxTestServer::Answer{ofxnet::profileAnswer(signUp.url("/signup"))};
                     });

  KvCDOFXProvider* provider = online->addNewOFXProvider();
  online->changeUserIdForOFXProvider(ofxnet::kUser, provider);
  online->changeFIDForOFXProvider(ofxnet::kFID, provider);
  online->changeOrgForOFXProvider(ofxnet::kORG, provider);
  online->changeServerURLForOFXProvider(bank.url(), provider);
  online->changeOFXVersionForOFXProvider(102, provider);
  // The three accounts stand for the three possible results: listed and active, listed but
  // pending, and not listed at all.
  KvCDAccount* active = connectedAccount(provider, QStringLiteral("123456789"), "121000248");
  KvCDAccount* pending = connectedAccount(provider, QStringLiteral("555000111"), "121000248");
  KvCDAccount* unlisted = connectedAccount(provider, QStringLiteral("999"), "121000248");
  EXPECT_FALSE(online->isFiProfileAvailableForOFXProvider(provider));
  EXPECT_FALSE(online->isUserDataAvailableForOFXProvider(provider));

  const auto target = std::make_shared<commtest::OFXTarget>();
  KvErrorPtr error;
  const auto id = online->startGettingOFXAccountInformationsForTargetPINError(
      provider, target, kvp::SecureBuffer(ofxnet::kPassword), &error);
  ASSERT_TRUE(id) << (error ? error->logDescription().toStdString() : std::string());
  ASSERT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
  // The first event is compared with the finished line, so a job that ended with an error or was
  // cancelled stops the test before the capability checks.
  ASSERT_EQ(target->events.first(), QStringLiteral("finished %1").arg(*id))
      << (target->errors[*id] ? target->errors[*id]->logDescription().toStdString() : "");

  EXPECT_TRUE(online->isFiProfileAvailableForOFXProvider(provider));
  EXPECT_TRUE(online->isUserDataAvailableForOFXProvider(provider));
  EXPECT_TRUE(online->syncSupportedForAcount(active));
  // A pending account is in the list, so being listed is not enough: the status counts as well.
  EXPECT_FALSE(online->syncSupportedForAcount(pending));
  EXPECT_FALSE(online->syncSupportedForAcount(unlisted));
  // FinTS questions about an OFX account answer nothing.
  EXPECT_FALSE(online->transferJobsSupportedForAcount(active));
  // For an account at an OFX provider the job map and the TAN length are empty optionals, not an
  // empty map or zero.
  EXPECT_FALSE(online->supportedHBCIJobsForAccount(active));
  EXPECT_FALSE(online->maxTanLengthForAccount(active));

  // The set-up wizard's start with connection data not stored: the application identity given
  // as "name;version" reaches the server.
  const auto wizardTarget = std::make_shared<commtest::OFXTarget>();
  // No provider object is passed here: user, organisation, FID, version and URL come as arguments.
  // The separate target keeps this job's end apart from the first one's.
  const auto wizardID =
      online
          ->startGettingOFXAccountInformationsForUserIDFinancialInstituteOrganizationFinancialInstituteIDOfxVersionServerURLAppIDTargetPINError(
              ofxnet::kUser, ofxnet::kORG, ofxnet::kFID, 102, bank.url(),
              QStringLiteral("QWIN;2700"), wizardTarget, kvp::SecureBuffer(ofxnet::kPassword),
              &error);
  ASSERT_TRUE(wizardID);
  ASSERT_TRUE(jobsRunUntil([&] { return wizardTarget->ends(*wizardID) > 0; }));
  // Stops the test if there is nothing to look at, because last() needs a list that is not empty.
  ASSERT_FALSE(bank.requests().isEmpty());
  const QByteArray body = bank.requests().last().body;
  // The identity is split at the semicolon: the part before it arrives as APPID, the part after it
  // as APPVER. On failure the whole request body is printed.
  EXPECT_TRUE(body.contains("<APPID>QWIN")) << body.toStdString();
  EXPECT_TRUE(body.contains("<APPVER>2700")) << body.toStdString();
}

}  // namespace
