// The FinTS PIN/TAN way of the set-up wizard against the loopback test bank: bank code, login
// data, the connection test with the PIN typed into the PIN window, the account choice and the
// provider made on Done, whose accounts then synchronise.
#include "BankingTestSupport.h"
#include "JobsTestBank.h"
#include "WizardTestSupport.h"
#include "LedgerTestSupport.h"
#include "PasswordMemoryScan.h"

#include "AttributeDescription.h"
#include "EntityDescription.h"
#include "FetchRequest.h"
#include "KavaroHBCIController.h"
#include "KvAccountRepresentationButton.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvCheckbox.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvKeychainController.h"
#include "KvOsxSecureTextField.h"
#include "KvPasswordController.h"
#include "KvTextField.h"
#include "KvWizardAccountSelectionView.h"
#include "KvWizardCtrl.h"
#include "KvWizardHBCIBankNumberView.h"
#include "KvWizardHBCIUserIDView.h"
#include "KvWizardInformations.h"
#include "KvWizardProtocol.h"
#include "KvWizardSummary.h"
#include "KvWizardView.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <QtCore/QDirIterator>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>

using namespace ledgertest;
using namespace std::chrono_literals;

namespace {

// Contains ':' and '?', which are syntax characters in FinTS messages, so the login works only if
// the PIN is escaped on its way to the bank.
const QString kPin = QStringLiteral("Pa:5?");

// Every Qt message while a test runs.
QStringList& messages() {
  // A message handler is a plain function and can't capture anything, so the list is a function
  // static. It outlives the single test, which is why a test clears it before recording.
  static QStringList list;
  return list;
}
// Takes the place of the previous handler without passing messages on, so they are collected here
// and not printed meanwhile.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
  messages() << text;
}
using Step = KvWizardCtrl::Step;

// The real online manager with automatic syncing and the OFX controller taken out, so that neither
// adds work to what the wizard starts.
class WizardOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;
  void updateAutomaticOnlineAccountSyncing() override {}

 protected:
  KavaroOFXController* ofxControllerForCommunicator() override { return nullptr; }
};

// Gives the database manager the reduced online manager in place of the usual one; the rest comes
// from the base factory.
class WizardFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<WizardOnlineManager>(manager);
  }
};

// Plays the window around the wizard: it shows each view at a fixed size and notes how the wizard
// ended. Since every end is appended, comparing the whole list also catches a second end or a
// cancel besides the finish.
class Host : public KvWizardProtocol {
 public:
  void showWizardView(QWidget* view) override {
    view->setParent(window);
    if (auto* v = dynamic_cast<kvp::ViewInterface*>(view)) v->setFrame(QRectF(0, 0, 1000, 650));
    view->show();
  }
  void wizardDidFinishWithObject(kvp::ManagedObject* provider) override {
    ends << QStringLiteral("finished");
    finishedWith = provider;
  }
  void wizardWasCanceled() override { ends << QStringLiteral("canceled"); }
  QWidget* window = nullptr;
  QStringList ends;
  kvp::ManagedObject* finishedWith = nullptr;
};

class WizardBankTest : public LedgerFixture {
 protected:
  // Installs the shared HBCI parts first, then opens a database with an empty password through the
  // factory above. An assertion that fails here leaves later members unset, which is why TearDown
  // tests db and online for null.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(url(), std::make_shared<WizardFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);
    // The window is shown and activated because the tests set focus and send mouse clicks to its
    // children.
    window.resize(1000, 650);
    window.show();
    window.activateWindow();
    host.window = &window;
  }
  // The order matters: the wizard goes first because it works on the online manager, then jobs are
  // cancelled, and the background thread is waited for before the database closes. The context key
  // is unregistered while db can still name it.
  void TearDown() override {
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
    // These are shared by the whole process, so they are taken out again before the next test
    // installs its own.
    hbci.installBackend(nullptr);
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
    // Windows left open, such as one a failed test never answered, would otherwise still be there
    // for the next test.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &window && w->isVisible()) w->hide();
  }
  // Connects the HBCI controller to the given test bank and creates the wizard with a directory
  // that knows this one bank. It has to run before walkToSummary, and the bank must be listening
  // already because its port goes into the address.
  void startWizard(JobsTestBank& bank) {
    KavaroHBCIController& controller = KavaroHBCIController::defaultHBCIController();
    controller.installBackend(std::make_shared<KvHBCIJobsControllerBackend>(
        bank.trusting(), std::make_shared<KvHBCIFileCacheDataController>(20ms)));
    // The cache lies inside the test's folder, so a search through that folder's files covers it
    // too.
    controller.registerContextKeyWithSavePath(db->contextKey(), dir.filePath("hbci-cache"));
    ctrl = std::make_unique<KvWizardCtrl>(online, 1, &host);
    // The directory's entry for the test bank's code names the loopback bank.
    KvWizardCtrl::Directory directory;
    const QString address = QStringLiteral("https://localhost:%1/fints").arg(bank.port);
    // The address is captured by value, as the wizard calls this long after the local variable is
    // gone.
    directory.serverURL = [address](const QString& code, std::optional<qint64>,
                                    std::optional<qint64>) {
      return code == QLatin1String("12030000") ? address : QString();
    };
    directory.hbciVersion = [](const QString& code, std::optional<qint64>,
                               std::optional<qint64>) -> std::optional<qint64> {
      if (code == QLatin1String("12030000")) return 300;
      return std::nullopt;
    };
    ctrl->setDirectory(directory);
    // Errors are collected for the tests to examine; a test clears the list before checking that
    // no further ones arrive.
    ctrl->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
  }
  template <class T>
  T* step() const {
    // Null when the wizard stands at another step, so callers check currentStep first or test the
    // result.
    return dynamic_cast<T*>(ctrl->currentView());
  }
  // A failed assertion leaves this helper but not its caller, so calls are wrapped in
  // ASSERT_NO_FATAL_FAILURE.
  void next() {
    // Each press waits for the slide, as a user would.
    ASSERT_TRUE(
        kvtest::waitUntil([&] { return !ctrl->wizardMainView()->isAnimatingContextViews(); }));
    QTest::mouseClick(ctrl->wizardMainView()->nextButton(), Qt::LeftButton);
  }
  // Types the bank code and the user ID and goes on to the summary.
  void walkToSummary() {
    ASSERT_EQ(ctrl->currentStep(), Step::BankCode);
    KvTextField* code = step<KvWizardHBCIBankNumberView>()->bankNumberTextField();
    code->setFocus();
    code->setText(QStringLiteral("12030000"));
    // The text is set by the program rather than typed, so the change is reported to the view by
    // hand.
    step<KvWizardHBCIBankNumberView>()->controlTextDidChange(*code);
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_EQ(ctrl->currentStep(), Step::AccessMedium);
    // The access medium is left as preselected; the first test checks that this gives medium 0.
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_EQ(ctrl->currentStep(), Step::UserID);
    step<KvWizardHBCIUserIDView>()->firstTextField()->setText(QStringLiteral("user1"));
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_EQ(ctrl->currentStep(), Step::ImportSettings);
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_EQ(ctrl->currentStep(), Step::Summary);
  }
  void answerPinWith(const QString& pin) {
    // Cleared before the helper gets it, so that an answer to an earlier PIN window can't count
    // for the next run.
    pinAsked = false;
    wizardtest::answerPinWindow(&window, pin, &pinAsked);
  }
  // The summary's test run to its end.
  bool testEnds() {
    return jobsRunUntil([&] {
      // isTesting is also false before the test has begun, so the PIN must have been asked for as
      // well. The summary is looked up each time because the wizard may be showing another view.
      KvWizardSummary* summary = step<KvWizardSummary>();
      return summary && !summary->isTesting() && pinAsked;
    });
  }
  // Fetches all entries and filters them here, leaving out those already marked deleted. A failed
  // fetch counts as no entries.
  qsizetype entriesOf(const KvCDAccount* account) const {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    qsizetype count = 0;
    for (kvp::ManagedObject* object :
         db->managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (auto* entry = dynamic_cast<KvCDEntry*>(object);
          entry && !entry->isDeleted() && entry->account() == account)
        ++count;
    return count;
  }

  QWidget window;
  Host host;
  // Borrowed from db, so it must not be used once db is reset.
  KvCOnlineManager* online = nullptr;
  // Keeps a pointer to host and is therefore declared after it: members are destroyed in reverse
  // order.
  std::unique_ptr<KvWizardCtrl> ctrl;
  QList<KvErrorPtr> errors;
  bool pinAsked = false;
};

}  // namespace

TEST_F(WizardBankTest, SetsUpAPinTanProviderWhoseAccountsSynchronise) {
  messages().clear();
  const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
  JobsTestBank bank(wizardtest::threeAccounts());
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(startWizard(bank));
  ASSERT_NO_FATAL_FAILURE(walkToSummary());
  // A reference and not a copy, since the later checks of cachedPIN have to see what the wizard
  // does with it.
  const KvWizardInformations& info = ctrl->wizardInformations();
  EXPECT_EQ(info.blz, QStringLiteral("12030000"));
  EXPECT_EQ(info.serverURL, QStringLiteral("https://localhost:%1/fints").arg(bank.port));
  EXPECT_EQ(info.hbciVersion, 300);
  EXPECT_EQ(info.medium, 0);
  EXPECT_EQ(info.userID, QStringLiteral("user1"));

  // Going on before the test has passed is refused with the reason.
  answerPinWith(kPin);
  // Called directly, because next() may process events while it waits for the slide and so let the
  // connection test move on.
  ctrl->nextView();
  EXPECT_EQ(ctrl->currentStep(), Step::Summary);
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_EQ(errors.last()->title(), kvp::tr("_HBCI_WIZARD_ERROR_CONNECTION_NOT_SCESSFULL"));
  errors.clear();

  // The test starts by itself; the PIN goes into the window.
  ASSERT_TRUE(testEnds());
  KvWizardSummary* summary = step<KvWizardSummary>();
  ASSERT_TRUE(summary->testWasSuccess()) << summary->testSuccessLabel()->text().toStdString();
  EXPECT_EQ(summary->testSuccessLabel()->text(), kvp::tr("_HBCI_WIZARD_TEST_SUCCESSFUL"));
  // Asserted first because the next line dereferences it.
  ASSERT_TRUE(info.cachedPIN);
  EXPECT_TRUE(info.cachedPIN->equals(kPin));
  EXPECT_TRUE(errors.isEmpty());

  ASSERT_NO_FATAL_FAILURE(next());
  ASSERT_EQ(ctrl->currentStep(), Step::AccountSelection);
  EXPECT_EQ(ctrl->wizardMainView()->nextButton()->text(), kvp::tr("_DONE"));
  auto* selection = step<KvWizardAccountSelectionView>();
  ASSERT_EQ(selection->accountButtons().size(), 3);
  EXPECT_TRUE(selection->accountButtons()[0]->isEnabled());
  EXPECT_TRUE(selection->accountButtons()[1]->isEnabled());
  // The third account is offered but can't be chosen, so two of three stay in the choice and two
  // relations are expected later.
  EXPECT_FALSE(selection->accountButtons()[2]->isEnabled());
  EXPECT_TRUE(selection->accountButtons()[0]->active());
  EXPECT_TRUE(selection->accountButtons()[1]->active());
  EXPECT_FALSE(selection->accountButtons()[2]->active());
  // A click takes an account out of the choice and a second one puts it back.
  selection->accountButtonAction(*selection->accountButtons()[1]);
  EXPECT_EQ(selection->chosenAccounts().size(), 1);
  selection->accountButtonAction(*selection->accountButtons()[1]);
  EXPECT_EQ(selection->chosenAccounts().size(), 2);

  ASSERT_NO_FATAL_FAILURE(next());
  // The whole list is compared, so the wizard must have ended exactly once and without a cancel.
  ASSERT_EQ(host.ends, QStringList{QStringLiteral("finished")});
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(host.finishedWith);
  // A null here would mean the wizard handed over nothing, or an object that isn't an HBCI
  // provider.
  ASSERT_TRUE(provider);
  EXPECT_EQ(provider->bank_id(), QStringLiteral("12030000"));
  EXPECT_EQ(provider->user_id(), QStringLiteral("user1"));
  EXPECT_EQ(provider->server_url(), QStringLiteral("https://localhost:%1/fints").arg(bank.port));
  EXPECT_EQ(provider->country_id(), 280);
  EXPECT_FALSE(info.cachedPIN);  // wiped once the wizard is done
  const QList<KvCDOnlineProviderRelation*> relations = provider->account_relations();
  ASSERT_EQ(relations.size(), 2);
  QStringList numbers;
  for (KvCDOnlineProviderRelation* relation : relations) {
    ASSERT_TRUE(relation->account());
    numbers << relation->account()->account_id();
  }
  // Sorted because the order of the relations doesn't matter to this check.
  numbers.sort();
  EXPECT_EQ(numbers, (QStringList{QStringLiteral("1234567"), QStringLiteral("7654321")}));
  // The first synchronisation runs with the PIN of the test.
  ASSERT_TRUE(jobsRunUntil([&] {
    // Waits until each chosen account has at least one entry; one account still without any keeps
    // the wait going. If it fails, the bank's request lines are printed.
    for (KvCDOnlineProviderRelation* relation : relations)
      if (entriesOf(relation->account()) == 0) return false;
    return true;
  })) << bank.requestLines().join('\n').toStdString();
  EXPECT_TRUE(errors.isEmpty());
  // The PIN appears in no message, no stored value of the provider and no database file.
  qInstallMessageHandler(previous);
  for (const QString& message : messages())
    EXPECT_FALSE(message.contains(kPin)) << message.toStdString();
  // Goes through the entity's attributes instead of naming them, so attributes added later are
  // checked too. Each value is compared both as text and as UTF-8 bytes.
  for (const auto* attribute : provider->entity()->attributes()) {
    const QString key = attribute->name();
    const QVariant value = provider->valueForKey(key);
    EXPECT_FALSE(value.toString().contains(kPin)) << key.toStdString();
    EXPECT_FALSE(value.toByteArray().contains(kPin.toUtf8())) << key.toStdString();
  }
  // Changes still held in memory are saved first, so that they are in the files searched next.
  ASSERT_TRUE(db->saveChanges(nullptr));
  QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly))
      EXPECT_FALSE(file.readAll().contains(kPin.toUtf8())) << file.fileName().toStdString();
  }
}

TEST_F(WizardBankTest, AWrongPinFailsTheTestWithTheBanksReasonThenTheRightOnePasses) {
  JobsTestBank bank(wizardtest::threeAccounts());
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(startWizard(bank));
  // Prepared before the summary is reached, as the connection test starts there by itself.
  answerPinWith(QStringLiteral("wrong"));
  ASSERT_NO_FATAL_FAILURE(walkToSummary());
  ASSERT_TRUE(testEnds());
  KvWizardSummary* summary = step<KvWizardSummary>();
  EXPECT_FALSE(summary->testWasSuccess());
  // Compares just the beginning, which leaves room for a reason after the fixed text.
  EXPECT_TRUE(
      summary->testSuccessLabel()->text().startsWith(kvp::tr("_HBCI_WIZARD_TEST_NOT_SUCCESSFUL")));
  // Asks for visibility relative to the summary, so the result doesn't depend on whether its
  // parents are shown.
  EXPECT_TRUE(summary->accessTestButton()->isVisibleTo(summary));
  // A PIN the bank refused must not be kept for later use.
  EXPECT_FALSE(ctrl->wizardInformations().cachedPIN);
  ASSERT_FALSE(errors.isEmpty());  // the bank's refusal is shown
  errors.clear();
  // A failed test blocks the way on just like one that hasn't ended.
  ctrl->nextView();
  EXPECT_EQ(ctrl->currentStep(), Step::Summary);

  // This also clears pinAsked, without which testEnds could return at once with the first run's
  // result.
  answerPinWith(kPin);
  QTest::mouseClick(summary->accessTestButton(), Qt::LeftButton);
  ASSERT_TRUE(testEnds());
  EXPECT_TRUE(summary->testWasSuccess()) << summary->testSuccessLabel()->text().toStdString();
}

TEST_F(WizardBankTest, CancelDuringTheTestIgnoresItsEnd) {
  JobsTestBank bank(wizardtest::threeAccounts());
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(startWizard(bank));
  answerPinWith(kPin);
  ASSERT_NO_FATAL_FAILURE(walkToSummary());
  // Waits for a job that is really under way, so that the click cancels something and doesn't
  // start a test.
  ASSERT_TRUE(jobsRunUntil([&] { return pinAsked && ctrl->jobID().has_value(); }));
  KvWizardSummary* summary = step<KvWizardSummary>();
  QTest::mouseClick(summary->accessTestButton(), Qt::LeftButton);  // reads "Cancel" now
  // No events are processed after the click, so the cancel has to take effect within the click
  // itself.
  EXPECT_FALSE(ctrl->jobID());
  EXPECT_FALSE(summary->isTesting());
  EXPECT_EQ(summary->accessTestButton()->text(), kvp::tr("_HBCI_SETTINGS_TEST_CONNECTION"));
  // The job's late end changes nothing.
  jobsRunUntil([] { return false; }, 1500);
  // The wait above can't end early, as its condition is never true; it gives the cancelled job its
  // full 1500 ms to report. A late success must not turn the cancelled test into a passed one.
  EXPECT_FALSE(summary->testWasSuccess());
  EXPECT_FALSE(summary->isTesting());
}

TEST_F(WizardBankTest, BackFromTheSummaryWhileTheTestRuns) {
  JobsTestBank bank(wizardtest::threeAccounts());
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(startWizard(bank));
  answerPinWith(kPin);
  ASSERT_NO_FATAL_FAILURE(walkToSummary());
  ASSERT_TRUE(jobsRunUntil([&] { return pinAsked && ctrl->jobID().has_value(); }));
  // Leaves while the job is running, which takes away the summary that would have received the
  // result.
  ctrl->previousView();
  ASSERT_EQ(ctrl->currentStep(), Step::ImportSettings);
  // The test ends without a summary to tell; a new summary tests again.
  ASSERT_TRUE(jobsRunUntil([&] { return !ctrl->jobID().has_value(); }));
  // The flag is still true from the first run and has to be cleared, or testEnds could be
  // satisfied before the new test asks for its PIN.
  answerPinWith(kPin);
  ASSERT_NO_FATAL_FAILURE(next());
  ASSERT_EQ(ctrl->currentStep(), Step::Summary);
  ASSERT_TRUE(testEnds());
  // Looked up afresh, since going back and forward leads to a new summary.
  EXPECT_TRUE(step<KvWizardSummary>()->testWasSuccess());
}

// The PIN the connection test used waits in the wizard for the synchronisation after Done: only
// masked, so that it stands nowhere in memory while the user chooses the accounts. It comes from
// the keychain here, as for a user who saved it, so that no field of the test typed it.
TEST_F(WizardBankTest, TheTestedPinWaitsOnlyMasked) {
  using passwordscan::MaskedPassword;
  // The test holds its PIN masked as well, because a plain copy of its own would be found by the
  // scan at the end.
  const MaskedPassword pin(MaskedPassword::kAlphanumeric);
  // Stands in for the PIN in the scenario and has the same length. The real one is put into the
  // finished JSON bytes, so that it never passes through the JSON objects built here.
  const QString holder(passwordscan::kPasswordLength, QLatin1Char('P'));
  QJsonObject scenario = wizardtest::threeAccounts();
  scenario.insert(QStringLiteral("users"),
                  QJsonArray{QJsonObject{{QStringLiteral("user"), QStringLiteral("user1")},
                                         {QStringLiteral("pin"), holder},
                                         {QStringLiteral("tan"), QStringLiteral("T+4'1")}}});
  JobsTestBank bank(scenario,
                    [&](QByteArray& json) { ASSERT_TRUE(pin.replaceIn(json, holder.toLatin1())); });
  ASSERT_GT(bank.port, 0);
  // The saved PIN goes with this test: the later ones expect to be asked.
  const auto forget = qScopeGuard([] {
    // Runs on every way out of the test, including a failed assertion; the guard is set up before
    // the PIN is saved so that it covers the saving too.
    KvKeychainController::deleteHBCIPasswordForUserIDBankIDCountryID(
        QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  });
  // The one plain copy made here, needed for the keychain call and wiped right after it.
  QString text = pin.text();
  // A false result is the good case here.
  ASSERT_FALSE(KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
      text, KvKeychainController::hbciPinServiceName(),
      KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
          QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"))));
  kvp::SecureBuffer::wipe(text);
  ASSERT_NO_FATAL_FAILURE(startWizard(bank));
  ASSERT_NO_FATAL_FAILURE(walkToSummary());
  // testEnds is no use here because it waits for a PIN window, and with the PIN in the keychain
  // none is answered. Success itself is awaited instead.
  ASSERT_TRUE(jobsRunUntil([&] {
    KvWizardSummary* summary = step<KvWizardSummary>();
    return summary && summary->testWasSuccess();
  }));
  // Without a PIN still waiting in the wizard, finding no plain copy would prove nothing.
  ASSERT_TRUE(ctrl->wizardInformations().cachedPIN);
  // Objects given to deleteLater are destroyed now, so that memory they still hold doesn't show up
  // in the scan.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QStringList places = passwordscan::placesOf(pin);
  EXPECT_TRUE(places.isEmpty()) << places.join(QLatin1Char('\n')).toStdString();
}
