// The communicators against the loopback FinTS test bank and the loopback OFX server.

#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
// The new value is in force only while the next header is read. The pop that follows brings back
// the earlier folder, so code further down that uses the macro is not redirected.
#define KV_TEST_DATA_DIR "tests/ofx"
#include "OFXNetTestSupport.h"
#pragma pop_macro("KV_TEST_DATA_DIR")

#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"
#include "KvKeychainController.h"

#include "KavaroHBCIController.h"
#include "KavaroOFXController.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobStandardAccountSync.h"
#include "KvHBCIJobUpdateBpdUpd.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvOFXBankAccount.h"
#include "KvOFXCacheController.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXUserSettings.h"

#include "../../support/LogCapture.h"

#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace commtest;
using namespace std::chrono_literals;

namespace {

// The colon and the question mark matter: they make the FinTS-escaped spelling from secretForms
// differ from the plain one, so a leak in either spelling is noticed.
const QString kPin = QStringLiteral("Pa:5?");
// The less-than sign and the ampersand do the same for the markup-escaped spelling, which is the
// form a password takes inside an OFX request.
const QString kOFXPassword = QStringLiteral("pw<&5");

// The tests work on the default controller and not on one of their own, so whatever a test
// installs or registers here has to be undone in TearDown.
KavaroHBCIController& hbciFacade() { return KavaroHBCIController::defaultHBCIController(); }

// Every file below `folder` and every text given: none holds a form of `secret`.
void expectNoSecretIn(const QString& secret, const QString& folder, const QStringList& texts) {
  // Subfolders are walked too. A folder without files adds nothing, and then only the given texts
  // are checked; callers therefore first expect that log files exist.
  QStringList all = texts;
  for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    all << readText(it.next());
  // Each text is tried against each spelling, and a hit does not stop the loop. The failure
  // message quotes only the first 400 characters of the text.
  for (const QString& text : all)
    for (const QString& form : secretForms(secret))
      EXPECT_FALSE(text.contains(form))
          << "\"" << form.toStdString() << "\" in " << text.left(400).toStdString();
}

// Gathers both wordings of an error, since a secret could stand in one and not in the other. Null
// entries are skipped.
QStringList errorTexts(const std::map<quint64, KvErrorPtr>& errors) {
  QStringList texts;
  for (const auto& [id, error] : errors)
    if (error) texts << error->logDescription() << error->description();
  return texts;
}

// Runs the HBCI communicator against a test bank. A test calls useBank first, because settings()
// puts the port it stores into the server URL; startUpdate then starts a job and ended waits until
// the target has counted its end.
class HBCICommunicatorTest : public testing::Test {
 protected:
  // The TAN parameter source installed here is taken out again in TearDown. The formats have no
  // counterpart there and stay installed.
  void SetUp() override {
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
  }
  void TearDown() override {
    // The communicator goes first, then the jobs, then the context key, and only then the backend,
    // so cancelling and unregistering still find the backend that useBank installed.
    communicator.reset();
    hbciFacade().cancelAllJobs();
    hbciFacade().unregisterContextKey(QStringLiteral("comm-ctx"));
    hbciFacade().installBackend(nullptr);
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
  }
  // The backend is installed before the context key is registered on the controller. The key has
  // to be the same text that settings() passes on, or the jobs would name a context nobody
  // registered.
  void useBank(const JobsTestBank& bank) {
    backend = std::make_shared<KvHBCIJobsControllerBackend>(
        bank.trusting(), std::make_shared<KvHBCIFileCacheDataController>(20ms));
    hbciFacade().installBackend(backend);
    hbciFacade().registerContextKeyWithSavePath(QStringLiteral("comm-ctx"),
                                                folder.filePath(QStringLiteral("cache")));
    port = bank.port;
  }
  // Each call builds a new object, so a test can blank the PIN of one without touching the
  // settings of other jobs. The user ID also serves as the customer ID.
  std::shared_ptr<KvHBCIOnlineAccountSettings> settings(const QString& user = "user1") const {
    auto s = std::make_shared<KvHBCIOnlineAccountSettings>(QStringLiteral("comm-ctx"));
    s->country = QStringLiteral("280");
    s->bank_id = QStringLiteral("12030000");
    s->user_id = user;
    s->customer_id = user;
    s->account_id = QStringLiteral("1234567");
    // The port is read at this moment. Without an earlier useBank it is still 0 and the URL leads
    // to no bank, which is enough for starts that are refused anyway.
    s->server_url = QStringLiteral("https://localhost:%1/fints").arg(port);
    s->pin = kvp::SecureBuffer(kPin);
    s->hbci_version = 300;
    s->securityProfile()->setDefaultTANmethod(QStringLiteral("942"));
    return s;
  }
  // A refused start is reported with the error's text and gives 0, but it does not stop the test.
  // Each start uses fresh settings, so several jobs of one user share values and not objects.
  quint64 startUpdate(const std::shared_ptr<HBCITarget>& to, const QString& user = "user1") {
    KvErrorPtr error;
    const auto id =
        communicator->startGettingAccountInformationsForTargetError(settings(user), to, &error);
    EXPECT_TRUE(id) << (error ? error->logDescription().toStdString() : std::string());
    return id.value_or(0);
  }
  // True as soon as the target has counted at least one end for each ID. A second end would also
  // pass here, which is why tests that care compare ends() with 1 afterwards.
  bool ended(const std::shared_ptr<HBCITarget>& to, QList<quint64> ids) {
    return jobsRunUntil([&] {
      for (quint64 id : ids)
        if (to->ends(id) == 0) return false;
      return true;
    });
  }

  // Declared first and so destroyed last: the cache and log files keep their folder until the
  // backend and the communicator are gone.
  QTemporaryDir folder;
  std::shared_ptr<KvHBCIJobsControllerBackend> backend;
  // The text given to the constructor contains the current time in milliseconds and so changes
  // from run to run. It is not the registered context key, which reaches the jobs through
  // settings().
  std::unique_ptr<KvCHBCICommunicator> communicator = std::make_unique<KvCHBCICommunicator>(
      QStringLiteral("comm-ctx-%1").arg(QDateTime::currentMSecsSinceEpoch()));
  std::shared_ptr<HBCITarget> target = std::make_shared<HBCITarget>();
  int port = 0;
};

// Three incomplete sets of arguments go through three ways to start a job, nine refusals in all.
// The backend gets no bank, and the checks after the loop show that neither the controller nor the
// communicator kept a job.
TEST_F(HBCICommunicatorTest, MissingSettingsPinOrTargetAreRefusedBeforeTheController) {
  backend = std::make_shared<KvHBCIJobsControllerBackend>();
  hbciFacade().installBackend(backend);
  // The last row holds this same object. It gets its key file profile only after the loop, because
  // with that profile the missing PIN would no longer be a reason to refuse.
  auto noPin = settings();
  noPin->pin = kvp::SecureBuffer();
  struct Row {
    const char* name;
    std::shared_ptr<KvHBCIOnlineAccountSettings> settings;
    std::shared_ptr<HBCITarget> target;
    QString title;
  };
  // The expected titles come from the functions that build the errors, so a change of wording does
  // not break the test. Missing settings and a missing target share one title.
  const QString startError = KvCOnlineCommunicatorBase::missingSettingsOrManagerError("x")->title();
  const QString pinError = KvCOnlineCommunicatorBase::missingPINError("x")->title();
  const Row rows[] = {{"no settings", nullptr, target, startError},
                      {"no target", settings(), nullptr, startError},
                      {"no PIN", noPin, target, pinError}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Kind 0 asks for account information, 1 for balance and transactions with null job values,
    // and 2 starts a job object that the caller supplies.
    for (int kind = 0; kind < 3; ++kind) {
      // The error variable is filled beforehand to show that a refusal does not drop what it held:
      // the earlier error must come back as the only sub-error of the new one.
      KvErrorPtr error = KvError::errorWithTitleDescription("earlier", "held before");
      const KvErrorPtr earlier = error;
      std::optional<quint64> id;
      if (kind == 0)
        id = communicator->startGettingAccountInformationsForTargetError(row.settings, row.target,
                                                                         &error);
      else if (kind == 1)
        id = communicator->startBalanceAndTransactionsForTargetJobValuesError(
            row.settings, row.target, nullptr, &error);
      else
        id = communicator->startJobForAccountSettingsTargetJobValuesError(
            row.settings, row.target, std::make_shared<KvHBCIJobUpdateBpdUpd>(), &error);
      EXPECT_FALSE(id);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->title(), row.title);
      ASSERT_EQ(error->subErrors().size(), 1);
      EXPECT_EQ(error->subErrors().first(), earlier);
    }
  }
  // With nothing running the controller answers with an empty optional, not with an empty list.
  EXPECT_FALSE(hbciFacade().idsOfRunningJobs());
  EXPECT_TRUE(communicator->registeredJobIDs().isEmpty());
  // Cancelling succeeds even though no job is registered.
  EXPECT_TRUE(communicator->cancelAllJobs());
  // Chip card and key file need no PIN: the job reaches the controller.
  noPin->setSecurityProfile(std::make_shared<KvHBCISecurityProfile>(
      KvHBCISecurityProfile::initForKeyFileWithMethodAndVersion(3, 10)));
  KvErrorPtr error;
  const auto id = communicator->startJobForAccountSettingsTargetJobValuesError(
      noPin, target, std::make_shared<KvHBCIJobUpdateBpdUpd>(), &error);
  // Both outcomes are accepted, since no context or bank is set up here: the job starts, or it is
  // refused for a reason other than the PIN.
  EXPECT_TRUE(id || (error && error->title() != pinError));
  if (id) {
    EXPECT_TRUE(communicator->cancelJobWithID(*id));
  }
  // A TAN challenge of a job nobody waits for is refused.
  EXPECT_FALSE(communicator->tanForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      "challenge", std::nullopt, [](const QString&) {}, [] {}, 77));
  EXPECT_FALSE(communicator->acceptAuthenticationChallenge("localhost"));
}

TEST_F(HBCICommunicatorTest, FinishedCancelledRunningAndCancelledQueuedJobsEachEndOnce) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0) << "the test bank did not start";
  useBank(bank);
  const quint64 finished = startUpdate(target);
  ASSERT_TRUE(ended(target, {finished}));
  // The whole list is compared, so an additional report or a "done" before the end of the job
  // would fail.
  EXPECT_EQ(target->events, (QStringList{"finished " + QString::number(finished), "done"}));
  EXPECT_FALSE(target->progress_[finished].isEmpty());
  // This asks with a newly built settings object, so the answer has to come from the values in it
  // and not from the object the job was started with.
  EXPECT_TRUE(communicator->isUPDAvailableForOnlineSettings(settings().get()));

  // The running job is cancelled from inside its first progress report; the queued one at once.
  target->events.clear();
  const quint64 running = startUpdate(target);
  const quint64 queued = startUpdate(target);
  EXPECT_TRUE(communicator->cancelJobWithID(queued));
  // Checked without waiting: the cancel reports the end before it returns. "done" follows although
  // the other job has not ended, so it belongs to a single job and not to the whole batch.
  EXPECT_EQ(target->events, (QStringList{"canceled " + QString::number(queued), "done"}));
  EXPECT_FALSE(communicator->isJobRegistered(queued));
  bool answer = false;
  bool asked = false;
  // The callback holds references to local variables, so the running job has to end before the
  // test returns. The waits below take care of that.
  target->onProgress = [&](quint64 id) {
    if (id != running || asked) return;
    // Set before the cancel, so that a progress report arriving during the cancel cannot start a
    // second one.
    asked = true;
    answer = communicator->cancelJobWithID(running);
  };
  ASSERT_TRUE(ended(target, {running}));
  EXPECT_TRUE(answer);
  // The controller may need longer than the communicator to drop the job. Counting only after it
  // is idle also catches an end that is reported late.
  EXPECT_TRUE(jobsRunUntil([] { return !hbciFacade().idsOfRunningJobs().has_value(); }, 10000));
  EXPECT_EQ(target->ends(running), 1);
  EXPECT_EQ(target->ends(queued), 1);
  // The list was cleared after the first job, so the two entries belong to the queued and the
  // running job.
  EXPECT_EQ(target->events.count("done"), 2);
  EXPECT_TRUE(communicator->registeredJobIDs().isEmpty());
  EXPECT_FALSE(communicator->cancelJobWithID(running));
}

// Three jobs of one user are started and the bank refuses the first. That job must end with the
// error, the two behind it as cancelled, and the stored PIN must be gone.
TEST_F(HBCICommunicatorTest, ARefusedPinEndsEveryJobOfTheUserAndForgetsThePin) {
  JobsTestBank bank(
      {{QStringLiteral("faults"), QJsonObject{{QStringLiteral("1:1"), QStringLiteral("9942")}}}});
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  // Error and full communication logs are switched on to give the PIN every chance to reach a file
  // before the check at the end.
  communicator->setHbciFolderURL(QUrl::fromLocalFile(folder.filePath("HBCI")));
  communicator->setLogHBCIErrors(true);
  communicator->setLogHBCICompleteCommunication(true);
  // User, bank and country are the ones settings() uses. With another account string the test
  // would watch an entry that the communicator never touches.
  const QString account = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      "user1", "12030000", "280");
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
      KvKeychainController::hbciPinServiceName(), account, kPin));
  // Created before the jobs start, so that their messages are caught from the first one on.
  LogCapture messages;
  // One target for each job keeps the event lists apart, so each can be compared as a whole.
  const auto first = std::make_shared<HBCITarget>();
  const auto second = std::make_shared<HBCITarget>();
  const auto third = std::make_shared<HBCITarget>();
  const quint64 a = startUpdate(first);
  const quint64 b = startUpdate(second);
  const quint64 c = startUpdate(third);
  ASSERT_TRUE(ended(first, {a}));
  ASSERT_TRUE(ended(second, {b}));
  ASSERT_TRUE(ended(third, {c}));
  ASSERT_TRUE(first->errors.count(a));
  EXPECT_EQ(first->events, (QStringList{"error " + QString::number(a), "done"}));
  EXPECT_EQ(second->events, (QStringList{"canceled " + QString::number(b), "done"}));
  EXPECT_EQ(third->events, (QStringList{"canceled " + QString::number(c), "done"}));
  EXPECT_TRUE(communicator->registeredJobIDs().isEmpty());
  EXPECT_TRUE(KvKeychainController::getPasswordForServiceAccount(
                  KvKeychainController::hbciPinServiceName(), account)
                  .isEmpty());
  // Without a log file the search for the PIN would pass with nothing to read.
  EXPECT_TRUE(communicator->hbciLogFiles().has_value());
  expectNoSecretIn(kPin, folder.filePath("HBCI"), errorTexts(first->errors) + messages.lines());
}

// The test gives up its pointer right after the start. The job must still run to its end and leave
// the communicator's register without a target to report to.
TEST_F(HBCICommunicatorTest, ATargetThatWentAwayIsNotCalled) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  auto gone = std::make_shared<HBCITarget>();
  const quint64 id = startUpdate(gone);
  gone.reset();
  ASSERT_TRUE(jobsRunUntil([&] { return !communicator->isJobRegistered(id); }));
  // The bank is a local variable, so the controller has to be idle before the test returns and the
  // bank goes away.
  EXPECT_TRUE(jobsRunUntil([] { return !hbciFacade().idsOfRunningJobs().has_value(); }, 10000));
}

// Unlike the HBCI tests, these own their controller, so no process-wide backend has to be put
// back. Jobs of one user queue behind each other in it, which both tests rely on.
class OFXCommunicatorTest : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves out the test body, but TearDown still runs, and so it has to cope with
    // a facade that was never made.
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
    facade = std::make_unique<KavaroOFXController>(std::make_shared<KvOFXCacheController>(20ms),
                                                   ofxnet::trustingTestCA());
    facade->registerContextKeyWithSavePath("ctx", folder.filePath("cache"));
    // The communicator gets a plain pointer to the facade. The facade must outlive it, hence the
    // reset at the start of TearDown and the order of the members.
    communicator = std::make_unique<KvCOFXCommunicator>("ctx", facade.get());
  }
  void TearDown() override {
    communicator.reset();
    if (facade) facade->unregisterContextKey("ctx");
  }
  std::shared_ptr<KvOFXUserSettings> settings(const QString& url) const {
    auto s = ofxnet::settings("ctx", url);
    s->setUserPassword(kOFXPassword);
    s->setCountryID("840");
    return s;
  }
  // All jobs ask for the same account and user, so a test controls them only through the server's
  // answers and the order of the starts.
  quint64 start(const QString& url, const std::shared_ptr<OFXTarget>& to) {
    KvErrorPtr error;
    const auto id = communicator->startJobForUserSettingsTargetJobError(
        settings(url), to,
        std::make_shared<KvOFXJobGetBalanceAndTransactions>(
            std::make_shared<KvOFXBankAccount>("121000248", "123456789", 0)),
        &error);
    EXPECT_TRUE(id) << (error ? error->logDescription().toStdString() : std::string());
    return id.value_or(0);
  }

  QTemporaryDir folder;
  std::unique_ptr<KavaroOFXController> facade;
  std::unique_ptr<KvCOFXCommunicator> communicator;
};

TEST_F(OFXCommunicatorTest, StartChecksFinishedAndCancelledJobsEachEndOnce) {
  // The first answer is held, so the user's second job waits in the controller's queue.
  bool hold = true;
  OfxTestServer server(OfxTestServer::certificateFolder(), "server",
                       [&hold](const OfxTestServer::Request&) {
                         // The flag is read anew for each request. Changing it later affects only
                         // requests that arrive after that.
                         return OfxTestServer::Answer{ofxnet::statementAnswer(), 200, hold};
                       });
  const auto target = std::make_shared<OFXTarget>();

  auto noPassword = settings(server.url());
  noPassword->setUserPassword(QString());
  KvErrorPtr error = KvError::errorWithTitleDescription("earlier", "held before");
  EXPECT_FALSE(
      communicator->startGettingAccountInformationsForTargetError(noPassword, target, &error));
  EXPECT_EQ(error->title(), KvCOnlineCommunicatorBase::missingPINError("x")->title());
  EXPECT_EQ(error->subErrors().size(), 1);
  EXPECT_FALSE(communicator->startGettingAccountInformationsForTargetError(settings(server.url()),
                                                                           nullptr, &error));
  // A communicator without a controller has to refuse as well. The null error pointer shows that a
  // caller need not ask for the reason.
  KvCOFXCommunicator withoutController("ctx", nullptr);
  EXPECT_FALSE(withoutController.startGettingAccountInformationsForTargetError(
      settings(server.url()), target, nullptr));
  EXPECT_FALSE(facade->idsOfRunningJobs());

  const quint64 running = start(server.url(), target);
  const quint64 queued = start(server.url(), target);
  // Two jobs were started but only one request has arrived, so the second is still queued when it
  // is cancelled.
  ASSERT_TRUE(jobsRunUntil([&] { return server.requestCount() == 1; }));
  EXPECT_TRUE(communicator->cancelJobWithID(queued));
  EXPECT_EQ(target->events, QStringList{"canceled " + QString::number(queued)});
  EXPECT_TRUE(communicator->cancelJobWithID(running));
  EXPECT_EQ(target->ends(running), 1);
  EXPECT_FALSE(communicator->cancelJobWithID(running));
  EXPECT_TRUE(communicator->registeredJobIDs().isEmpty());
  // The held answer is released only after both cancels, so the running job was cancelled while
  // its request was still unanswered.
  server.release();

  // Has to change before the next start, or the third job would wait for an answer that is held
  // again.
  hold = false;
  const quint64 finished = start(server.url(), target);
  ASSERT_TRUE(jobsRunUntil([&] { return target->ends(finished) == 1; }));
  EXPECT_EQ(target->events.last(), "finished " + QString::number(finished))
      << errorTexts(target->errors).join("\n").toStdString();
  EXPECT_FALSE(communicator->isJobRegistered(finished));
  EXPECT_FALSE(communicator->acceptAuthenticationChallenge({}));
}

// The server refuses each request. One target serves all three jobs, so its list also fixes the
// order of the reports: the error of the first, then the cancelled jobs in the order they were
// started.
TEST_F(OFXCommunicatorTest, ARefusedSignOnEndsEveryJobOfTheUserAndForgetsThePassword) {
  OfxTestServer server(OfxTestServer::certificateFolder(), "server",
                       [](const OfxTestServer::Request&) {
                         return OfxTestServer::Answer{ofxnet::errorAnswer(true, true)};
                       });
  communicator->setOfxFolderURL(QUrl::fromLocalFile(folder.filePath("OFX")));
  communicator->setLogOFXErrors(true);
  communicator->setLogOFXCompleteCommunication(true);
  // For OFX the bank part is the FID and the organisation joined by a hyphen, and the country is
  // the one from settings().
  const QString account = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      ofxnet::kUser, ofxnet::kFID + "-" + ofxnet::kORG, "840");
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
      KvKeychainController::ofxPinServiceName(), account, kOFXPassword));
  LogCapture messages;
  const auto target = std::make_shared<OFXTarget>();
  const quint64 a = start(server.url(), target);
  const quint64 b = start(server.url(), target);
  const quint64 c = start(server.url(), target);
  ASSERT_TRUE(jobsRunUntil([&] { return target->ends(a) && target->ends(b) && target->ends(c); }));
  EXPECT_EQ(target->events,
            (QStringList{"error " + QString::number(a), "canceled " + QString::number(b),
                         "canceled " + QString::number(c)}))
      << errorTexts(target->errors).join("\n").toStdString();
  EXPECT_TRUE(communicator->registeredJobIDs().isEmpty());
  EXPECT_TRUE(KvKeychainController::getPasswordForServiceAccount(
                  KvKeychainController::ofxPinServiceName(), account)
                  .isEmpty());
  EXPECT_TRUE(communicator->ofxLogFiles().has_value());
  expectNoSecretIn(kOFXPassword, folder.filePath("OFX"),
                   errorTexts(target->errors) + messages.lines());
}

}  // namespace
