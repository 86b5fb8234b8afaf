// The PIN change against the loopback FinTS test bank: the bank checks the old PIN with the
// change and afterwards accepts only the new one.
#include "BankTestOnlineFactory.h"
#include "BankingTestSupport.h"
#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
#include "LedgerTestSupport.h"

#include "KavaroHBCIController.h"
#include "KvCDHBCIProvider.h"
#include "KvCHBCICommunicator.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvHBCIAdministrationJobGuiCtrl.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvKeychainController.h"
#include "KvMultiPopUpAlert.h"
#include "KvPasswordController.h"
#include "UserDefaults.h"
#include "KvTextField.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>

using namespace ledgertest;
using namespace std::chrono_literals;

namespace {

// Both PINs have five characters, the bank's lower limit. The old PIN holds ':' and '?', the TAN
// '+' and a quote; FinTS uses these as syntax characters, so they reach the bank intact only if
// the message escapes them.
const QString kPin = QStringLiteral("Pa:5?");
const QString kNewPin = QStringLiteral("Nq7#x");
const QString kTan = QStringLiteral("T+4'1");

// Puts a window and an administration controller on top of the ledger fixture's database. A test
// calls connect first, which fills provider, account and ctrl; the dialog helpers then work on
// ctrl. Helpers that assert are called inside ASSERT_NO_FATAL_FAILURE, because a failed assertion
// leaves just the helper and not the test.
class PinChangeBankTest : public LedgerFixture {
 protected:
  void SetUp() override {
    // A failed assertion ends SetUp early; googletest then skips the test body but still runs
    // TearDown, which is why that method checks online and db for null.
    ASSERT_TRUE(dir.isValid());
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(
        url(), std::make_shared<BankTestOnlineFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);
    window.resize(700, 500);
    window.show();
    window.activateWindow();
  }
  void TearDown() override {
    // The controller goes first, since it was built with online, provider and account. Then online
    // is told, jobs are cancelled, the context key is given up while db can still supply it, and
    // the database's thread is waited for before the close.
    ctrl.reset();
    if (online) online->databaseWillBeClosed();
    KavaroHBCIController& hbci = KavaroHBCIController::defaultHBCIController();
    hbci.cancelAllJobs();
    if (db) {
      hbci.unregisterContextKey(db->contextKey());
      db->waitForCryptAndSyncThread();
      db->closeDatabase();
    }
    db.reset();
    // The static install functions hold these for the whole process; null keeps this test's
    // objects from reaching the next one.
    hbci.installBackend(nullptr);
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
    // Other tests look for alerts by the text of visible windows, so a leftover alert or sheet
    // would give them false hits.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &window && w->isVisible()) w->hide();
  }
  // A PIN/TAN access of the test bank with one account; its parameters fetched once.
  void connect(JobsTestBank& bank) {
    account = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
    provider = connectToTestBank(bank, *db, *online, account, dir.filePath("hbci-cache"));
    ASSERT_TRUE(informationJobWith(kPin));
    ctrl = std::make_unique<KvHBCIAdministrationJobGuiCtrl>(online, provider, account);
    ctrl->setParentWindow(&window);
  }
  // An account-information job with `pin`; whether the bank took it.
  bool informationJobWith(const QString& pin) {
    // False covers a job that got no id, one that did not end in time and one whose first event is
    // not success: with id 3, "finished 3" is what counts.
    const auto target = std::make_shared<commtest::HBCITarget>();
    KvErrorPtr error;
    const auto id = online->startGettingAccountInformationsForTargetPINError(
        provider, target, kvp::SecureBuffer(pin), &error);
    if (!id) return false;
    if (!jobsRunUntil([&] { return target->ends(*id) > 0; })) return false;
    return target->events.first() == QStringLiteral("finished %1").arg(*id);
  }
  // Has to name the same user, bank code and country as the access under test, otherwise savePin
  // would write an entry that the controller neither removes nor replaces.
  static QString pinAccount() {
    return KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
        QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  }
  static void savePin() {
    ASSERT_FALSE(KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
        kPin, KvKeychainController::hbciPinServiceName(), pinAccount()));
  }
  QString savedPin() const {
    return KvKeychainController::getPasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
  }
  // Fills the PIN dialog and confirms it through its window.
  void answerPins(const QStringList& pins) {
    // pins needs three entries in field order: the old PIN, the new one and its repeat. The click
    // is handled at once, so a caller can check ctrl's state right after it.
    KvAlert* alert = ctrl->jobValuesAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(kvtest::waitUntil([&] { return alert->isShown(); }));
    for (int i = 0; i < 3; ++i) alert->textFields()[i]->setText(pins[i]);
    buttonTitled(alert->window(), kvp::tr("_OK"))->click();
  }
  void confirmTanMethod() {
    // Takes the method the dialog has preselected. The job starts with this click and not with the
    // PIN dialog, so a test can still change the setup between the two.
    KvMultiPopUpAlert* methods = ctrl->selectTanMethodAlert();
    ASSERT_TRUE(methods);
    ASSERT_TRUE(kvtest::waitUntil([&] { return methods->isShown(); }));
    buttonTitled(methods->window(), kvp::tr("_OK"))->click();
  }

  QWidget window;
  KvCOnlineManager* online = nullptr;
  KvCDHBCIProvider* provider = nullptr;
  KvCDAccount* account = nullptr;
  std::unique_ptr<KvHBCIAdministrationJobGuiCtrl> ctrl;
};

// Pairs of a FinTS segment and J or N for whether it needs a TAN. HKPAE, the PIN change, is J and
// brings up the prompt; the others are N, so informationJobWith can finish without one.
QJsonObject pinChangeBank() {
  return QJsonObject{
      {QStringLiteral("pin_tan_jobs"), QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKSPA:N:HKPAE:J")}};
}

}  // namespace

TEST_F(PinChangeBankTest, ChangesThePinWithTheTan) {
  JobsTestBank bank(pinChangeBank());
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  EXPECT_EQ(online->pinLengthsForHBCIProvider(provider), std::make_pair(quint64(5), quint64(20)));
  EXPECT_TRUE(online->administrationJobsSupportedForHBCIProvider(provider));
  ASSERT_NO_FATAL_FAILURE(savePin());
  ASSERT_EQ(savedPin(), kPin);
  // The FinTS logs of the database kept for the whole change.
  KvCHBCICommunicator* communicator = online->hbciCommunicator();
  ASSERT_TRUE(communicator);
  communicator->setLogHBCICompleteCommunication(true);
  communicator->setLogHBCIErrors(true);

  ctrl->startJobChangePIN();
  ASSERT_NO_FATAL_FAILURE(answerPins({kPin, kNewPin, kNewPin}));
  ASSERT_EQ(ctrl->state(), KvHBCIAdministrationJobGuiCtrl::State::TanMethodDialog);
  ctrl->startJobChangePIN();  // busy: nothing new
  ASSERT_NO_FATAL_FAILURE(confirmTanMethod());
  ASSERT_EQ(ctrl->state(), KvHBCIAdministrationJobGuiCtrl::State::Sheet);
  KvHbciJobProgressSheet* sheet = ctrl->progressSheet();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->runningJob());
  EXPECT_TRUE(savedPin().isEmpty());  // gone once the job started
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().integerForKey(
                KvHBCIAdministrationJobGuiCtrl::tanMethodPrefKeyForAccount(account)),
            942);
  // The view is checked before use because the sheet drops it once the job has succeeded.
  ASSERT_TRUE(jobsRunUntil(
      [&] { return sheet->progressView() && sheet->progressView()->waitingForTanInput(); }));
  KvHbciTANChallengeView* prompt = sheet->progressView()->tanChallengeView();
  prompt->tanTextField()->setText(kTan);
  prompt->submitBtnClicked();
  ASSERT_TRUE(
      jobsRunUntil([&] { return sheet->closeButton() && sheet->closeButton()->isVisible(); }));
  EXPECT_EQ(sheet->infoLabel()->text(), kvp::tr("_HBCI_JOB_SUCCESSFUL"));
  sheet->closeButton()->click();
  EXPECT_EQ(ctrl->state(), KvHBCIAdministrationJobGuiCtrl::State::Idle);
  // The user had saved the PIN: the new one takes its place.
  EXPECT_EQ(savedPin(), kNewPin);
  // The bank now takes the new PIN only.
  EXPECT_FALSE(informationJobWith(kPin));
  // This success after the old PIN's refusal shows that the PIN was the cause and not a broken
  // access.
  EXPECT_TRUE(informationJobWith(kNewPin));
  const QStringList lines = bank.requestLines();
  EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("HKPAE HKTAN")))
      << lines.join('\n').toStdString();
  // The dialogs were logged, without the old or new PIN or the TAN.
  const QStringList logs = communicator->logFiles().value_or(QStringList());
  ASSERT_FALSE(logs.isEmpty());
  QString logged;
  for (const QString& path : logs) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) logged += QString::fromUtf8(file.readAll());
  }
  // Finding HKPAE proves that the change was logged; with an empty log, the search for the secrets
  // below would pass without showing anything.
  EXPECT_TRUE(logged.contains(QStringLiteral("HKPAE"))) << logged.left(2000).toStdString();
  for (const QString& secret : {kPin, kNewPin, kTan})
    EXPECT_FALSE(logged.contains(secret)) << secret.toStdString();
}

TEST_F(PinChangeBankTest, RefusalsSendNothing) {
  JobsTestBank bank(pinChangeBank());
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  // Counted after connect, whose information job has already sent messages.
  const int before = bank.records().size();
  ASSERT_NO_FATAL_FAILURE(savePin());
  ASSERT_EQ(savedPin(), kPin);
  // One case per local check: a repeat that differs in its last letter, an empty new PIN, four
  // characters against the minimum of 5, and 21 against the maximum of 20. The old PIN is right in
  // each, so it cannot be the cause.
  for (const QStringList& pins :
       {QStringList{kPin, kNewPin, QStringLiteral("Nq7#y")},
        QStringList{kPin, QString(), QString()},
        QStringList{kPin, QStringLiteral("1234"), QStringLiteral("1234")},
        QStringList{kPin, QString(21, QLatin1Char('a')), QString(21, QLatin1Char('a'))}}) {
    SCOPED_TRACE(pins[1].size());
    // Opens a new dialog because the refusal before it led back to Idle; a start while busy is
    // ignored.
    ctrl->startJobChangePIN();
    ASSERT_NO_FATAL_FAILURE(answerPins(pins));
    EXPECT_EQ(ctrl->state(), KvHBCIAdministrationJobGuiCtrl::State::Idle);
    EXPECT_FALSE(ctrl->progressSheet());
  }
  // Lets queued work run, so that a message sent late would still be counted.
  QApplication::processEvents();
  EXPECT_EQ(bank.records().size(), before);
  EXPECT_EQ(savedPin(), kPin);  // the keychain untouched
}

TEST_F(PinChangeBankTest, AWrongOldPinIsRefusedByTheBank) {
  JobsTestBank bank(pinChangeBank());
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ctrl->startJobChangePIN();
  ASSERT_NO_FATAL_FAILURE(answerPins({QStringLiteral("Wrong1"), kNewPin, kNewPin}));
  ASSERT_NO_FATAL_FAILURE(confirmTanMethod());
  KvHbciJobProgressSheet* sheet = ctrl->progressSheet();
  ASSERT_TRUE(sheet);
  // Unlike after success, no button is pressed: the error itself brings the controller back to
  // Idle.
  ASSERT_TRUE(
      jobsRunUntil([&] { return ctrl->state() == KvHBCIAdministrationJobGuiCtrl::State::Idle; }));
  EXPECT_TRUE(
      kvtest::waitUntil([] { return !visibleWindowsShowing(QStringLiteral("9942")).isEmpty(); }));
  // The bank's text shows once in the alert (also seen through the window it is a sheet of).
  for (const QWidget* shown : visibleWindowsShowing(QStringLiteral("9942"))) {
    const QString texts = shownTexts(shown);
    EXPECT_EQ(texts.count(QStringLiteral("PIN falsch.")), 1) << texts.toStdString();
  }
  // One signed message with the wrong PIN reached the bank: no dialog end was signed with it.
  int wrongPins = 0;
  for (const QJsonValue& entry : bank.records())
    if (entry.toObject().value(QStringLiteral("note")).toString() == QLatin1String("PIN in HNSHA"))
      ++wrongPins;
  EXPECT_EQ(wrongPins, 1) << bank.requestLines().join('\n').toStdString();
  EXPECT_FALSE(bank.requestLines().last().contains(QStringLiteral("HKEND")));
  // Comes after the look at the last request, because this job adds requests of its own.
  EXPECT_TRUE(informationJobWith(kPin));  // unchanged
}

// A job that cannot start: the sheet, which has no way out before an outcome, closes (its owner
// hears it first) and the start error follows.
TEST_F(PinChangeBankTest, AStartErrorClosesTheSheetBeforeItsAlert) {
  JobsTestBank bank(pinChangeBank());
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ctrl->startJobChangePIN();
  ASSERT_NO_FATAL_FAILURE(answerPins({kPin, kNewPin, kNewPin}));
  online->changeUserIdFor(QString(), provider);  // the job's settings cannot be built now
  int closings = 0;
  // Starts at -1 so that an observer that never ran cannot pass for zero alerts.
  qsizetype alertsAtClosing = -1;
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvHbciJobProgressSheet::willCloseNotification(), nullptr, [&](const kvp::Notification&) {
        ++closings;
        alertsAtClosing = visibleWindowsShowing(kvp::tr("_HBCI_MISSING_USER_ID")).size();
      });
  // The sheet opens and closes within this click, so the observer can be removed right after it.
  ASSERT_NO_FATAL_FAILURE(confirmTanMethod());
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(closings, 1);
  EXPECT_EQ(alertsAtClosing, 0);
  EXPECT_EQ(ctrl->state(), KvHBCIAdministrationJobGuiCtrl::State::Idle);
  // The alert comes up through the event loop, hence the wait. A window with OK but without the
  // progress text is taken for it, since that text belongs to the sheet.
  EXPECT_TRUE(kvtest::waitUntil([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && dynamic_cast<QWidget*>(w) && !shownTexts(w).isEmpty() &&
          shownTexts(w).contains(kvp::tr("_OK")) &&
          !shownTexts(w).contains(kvp::tr("_HBCI_JOB_IS_BEING_PROCESSED")))
        return true;
    return false;
  }));
}
