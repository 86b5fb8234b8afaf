// The Database section end to end: the application's services, the real database window on a
// database opened with a password, and the loopback FinTS test bank. The section lists the
// panes; the set-up wizard started from the online-providers pane runs to its end and the
// finances section then shows exactly the new accounts; a cancelled wizard gives the choices
// back; the manual menu makes empty providers and selects their panes; an account connected in
// the FinTS pane gets its bookings by the automatic synchronisation; leaving the section while a
// test runs touches no freed pane; and a password set in the saved-passwords pane is the one the
// database opens with afterwards.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtCore/QJsonArray>
#include <gtest/gtest.h>

#include "../core/cryptstore/SqlcipherCli.h"
#include "AppWindowTestSupport.h"
#include "../gui/wizard/WizardTestSupport.h"
#include "FetchRequest.h"
#include "JobsTestBank.h"
#include "KavaroHBCIController.h"
#include "KvAccountRepresentationButton.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAlert.h"
#include "AppTestDatabase.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHBCIProviderPrefPane.h"
#include "KvGeneralPrefPane.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvKeyChainPrefPanView.h"
#include "KvKeychainController.h"
#include "KvKeychainPrefPane.h"
#include "KvLogsPrefPane.h"
#include "KvOFXProviderPrefPane.h"
#include "KvOnlineProviderPrefPane.h"
#include "KvOnlineProviderPrefPaneView.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvSettingsOrganizerDataSource.h"
#include "KvTextField.h"
#include "KvWLANSyncPrefPane.h"
#include "KvWizardAccountSelectionView.h"
#include "KvWizardCountryView.h"
#include "KvWizardCtrl.h"
#include "KvWizardHBCIBankNumberView.h"
#include "KvWizardHBCIUserIDView.h"
#include "KvWizardSummary.h"
#include "KvWizardView.h"
#include "Localization.h"
#include "LocalizedCount.h"
#include "KvOsxSecureTextField.h"
#include "KvLabel.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

using namespace std::chrono_literals;

namespace {

// Runs the application with a password-protected database against a test bank on the local machine
// and drives the Database section as a user would. SetUp launches the application, points its
// FinTS backend at the bank, opens the database and keeps plain pointers to its managers and
// window. The tests reach the panes through settings(), list() and showPane(), click or call them,
// and let the event loop run until jobs, alerts or deletions are done. The last two change the
// database password and count wrong ones. TearDown cancels running jobs before it quits the
// application.
const QString kPassword = QStringLiteral("Girokonto 2026!");
// Contains a colon and a question mark, which FinTS messages use as separator and escape
// character, so the PIN arrives whole only if it is escaped on the way.
const QString kPin = QStringLiteral("Pa:5?");
using Step = KvWizardCtrl::Step;

// Runs queued events and deferred deletions. The deletions are sent explicitly because
// processEvents, called from a test body outside a running event loop, can leave them waiting; the
// last call handles what the destructors have queued.
void nextTurn() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

class AppSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_GT(bank.port, 0) << "the test bank did not start";
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    KavaroHBCIController& facade = KavaroHBCIController::defaultHBCIController();
    // The launched application must already have a backend of this kind. It is replaced by one
    // built with the bank's trusting() that goes on using the same cache, so this step has to
    // follow the launch.
    const auto installed = std::dynamic_pointer_cast<KvHBCIJobsControllerBackend>(facade.backend());
    ASSERT_TRUE(installed);
    facade.installBackend(
        std::make_shared<KvHBCIJobsControllerBackend>(bank.trusting(), installed->cache()));
    // Fills url as well, which the password tests use later to close, inspect and reopen the same
    // database.
    db = kvtest::openNewProtectedDatabase(databases, QStringLiteral("Settings"), kPassword, url);
    ASSERT_TRUE(db);
    QTest::qWait(400);  // the automatic updates at opening find nothing to do
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(accounts && online && window);
    // TearDown deletes the same entry; doing it here too removes a PIN left by a run that stopped
    // before its TearDown.
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
  }
  void TearDown() override {
    // Jobs are cancelled while the application still exists, so that none of them reports to a
    // window or pane that is being taken down.
    KavaroHBCIController::defaultHBCIController().cancelAllJobs();
    kvtest::quitApplication(delegate);
    nextTurn();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
  }
  // The keychain entry is found by user, bank code and country. They have to match what
  // manualProvider() enters, or the saved PIN would not be found for that provider.
  static QString pinAccount() {
    return KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
        QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  }
  // Built on demand, since the port is known only when the bank is running.
  QString bankAddress() const {
    return QStringLiteral("https://localhost:%1/fints").arg(bank.port);
  }
  // Brings the window to the Database section as a side effect; gives null if another kind of
  // controller comes back.
  KvDBSettingsSectionGuiCtrl* settings() {
    return dynamic_cast<KvDBSettingsSectionGuiCtrl*>(window->loadDatabaseSettingsGui());
  }
  KvSettingsOrganizerDataSource* list() {
    KvDBSettingsSectionGuiCtrl* section = settings();
    return section ? dynamic_cast<KvSettingsOrganizerDataSource*>(section->datasource()) : nullptr;
  }
  // showWizard() moves the section to the online-providers pane, and the current pane is then read
  // back from the list. Null means that another pane is selected.
  KvOnlineProviderPrefPaneView* onlineProvidersView() {
    settings()->showWizard();
    auto* pane = dynamic_cast<KvOnlineProviderPrefPane*>(list()->currentPane());
    return pane ? pane->paneView() : nullptr;
  }
  // A click during the slide between two steps could be lost, so the animation is waited for. The
  // assertion leaves only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  static void next(KvWizardCtrl* ctrl) {
    ASSERT_TRUE(
        kvtest::waitUntil([&] { return !ctrl->wizardMainView()->isAnimatingContextViews(); }));
    QTest::mouseClick(ctrl->wizardMainView()->nextButton(), Qt::LeftButton);
  }
  // Null when the wizard shows the view of another step, so it also tells whether a step has been
  // reached.
  template <class T>
  static T* step(KvWizardCtrl* ctrl) {
    return dynamic_cast<T*>(ctrl->currentView());
  }
  // Fetches the entries of the whole database and counts those of the account that are not marked
  // deleted. A failed fetch counts as an empty list and gives 0.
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
  // A PIN/TAN access of the test bank made by hand, its PIN in the keychain.
  KvCDHBCIProvider* manualProvider() {
    KvCDHBCIProvider* provider = online->addNewHBCIProvider();
    online->changeBankIdFor(QStringLiteral("12030000"), provider);
    online->changeUserIdFor(QStringLiteral("user1"), provider);
    online->changeServerURLFor(bankAddress(), provider);
    online->changeHBCIVersionFor(300, provider);
    provider->setCountry_id(280);
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    // With the PIN saved, the connection test and the synchronisation need no PIN window.
    EXPECT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        KvKeychainController::hbciPinServiceName(), pinAccount(), kPin));
    return provider;
  }
  // Goes through the window as a link to the provider would, and gives null if the section or the
  // pane is of another kind.
  KvHBCIProviderPrefPane* showPane(KvCDHBCIProvider* provider) {
    window->showOnlineProviderInSettingsGui(provider);
    auto* section =
        dynamic_cast<KvDBSettingsSectionGuiCtrl*>(window->currentSectionGuiController());
    return section ? dynamic_cast<KvHBCIProviderPrefPane*>(section->currentPreferencePane())
                   : nullptr;
  }

  // The first member and so the last destroyed: the bank outlives the application that talks to
  // it.
  JobsTestBank bank{wizardtest::threeAccounts()};
  QTemporaryDir folder;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  QUrl url;
  // This pointer and the three below are borrowed from the running application. A test that closes
  // the database has to fetch db again before it uses it, as the password test does.
  KvCOpenDatabaseManager* db = nullptr;
  KvCAccountsManager* accounts = nullptr;
  KvCOnlineManager* online = nullptr;
  KvOpenDatabaseGuiCtrl* window = nullptr;
};

}  // namespace

TEST_F(AppSettingsTest, TheWizardFromTheSectionRunsToItsEndAndTheFinancesShowTheNewAccounts) {
  KvSettingsOrganizerDataSource* panes = list();
  ASSERT_TRUE(panes);
  QStringList names;
  // A row without a pane is written as a dash, which lets the expected list state its position
  // too.
  for (int row = 0; row < panes->rowCount(); ++row)
    names << (panes->paneAtRow(row) ? panes->paneAtRow(row)->paneName() : QStringLiteral("-"));
  EXPECT_EQ(names, (QStringList{kvp::tr("_GENERAL"), kvp::tr("_DB_LOGS"),
                                kvp::tr("_DB_PINS_AND_PASSWORDS"), kvp::tr("_WLAN_SYNC_TITLE"),
                                QStringLiteral("-"), kvp::tr("_DB_ONLINE_PROVIDER")}));
  // An account that does not come from the bank. It gives the later check something to leave out:
  // the finances must show two accounts, not three.
  KvCDAccount* unrelated = accounts->addNewAccountToAccountList(nullptr);
  unrelated->setTitle(QStringLiteral("Cash"));

  KvOnlineProviderPrefPaneView* view = onlineProvidersView();
  ASSERT_TRUE(view);
  QTest::mouseClick(view->wizardButton(), Qt::LeftButton);
  auto* ctrl = dynamic_cast<KvWizardCtrl*>(view->wizardCtrl());
  ASSERT_TRUE(ctrl);
  EXPECT_EQ(view->wizardView(), ctrl->wizardMainView());
  // Replaces the wizard's bank lookup, so that the one bank code typed below leads to the test
  // bank with version 300 and other codes find nothing. It is set on the first step, before a code
  // is entered.
  KvWizardCtrl::Directory directory;
  // Copied into the lambda by value, so the lookup needs nothing of the fixture when the wizard
  // calls it.
  const QString address = bankAddress();
  directory.serverURL = [address](const QString& code, std::optional<qint64>,
                                  std::optional<qint64>) {
    return code == QLatin1String("12030000") ? address : QString();
  };
  directory.hbciVersion = [](const QString& code, std::optional<qint64>,
                             std::optional<qint64>) -> std::optional<qint64> {
    return code == QLatin1String("12030000") ? std::optional<qint64>(300) : std::nullopt;
  };
  ctrl->setDirectory(directory);
  ASSERT_EQ(ctrl->currentStep(), Step::Country);
  step<KvWizardCountryView>(ctrl)->changeCountryAction(280);
  ASSERT_NO_FATAL_FAILURE(next(ctrl));
  ASSERT_EQ(ctrl->currentStep(), Step::BankCode);
  KvTextField* code = step<KvWizardHBCIBankNumberView>(ctrl)->bankNumberTextField();
  code->setText(QStringLiteral("12030000"));
  // The text is set by code and not typed, so the view is told of the change by hand before the
  // test goes on.
  step<KvWizardHBCIBankNumberView>(ctrl)->controlTextDidChange(*code);
  ASSERT_NO_FATAL_FAILURE(next(ctrl));
  ASSERT_NO_FATAL_FAILURE(next(ctrl));  // PIN/TAN
  ASSERT_EQ(ctrl->currentStep(), Step::UserID);
  step<KvWizardHBCIUserIDView>(ctrl)->firstTextField()->setText(QStringLiteral("user1"));
  ASSERT_NO_FATAL_FAILURE(next(ctrl));
  ASSERT_EQ(ctrl->currentStep(), Step::ImportSettings);
  bool asked = false;
  // Prepared before the click on Next, because that click starts the connection test that asks for
  // the PIN.
  wizardtest::answerPinWindow(view->wizardView(), kPin, &asked);
  ASSERT_NO_FATAL_FAILURE(next(ctrl));
  ASSERT_EQ(ctrl->currentStep(), Step::Summary);
  // Waits for all three: the PIN was asked for, the summary is on screen and its test succeeded.
  // The null check covers a moment in which another view is shown.
  ASSERT_TRUE(jobsRunUntil([&] {
    auto* summary = step<KvWizardSummary>(ctrl);
    return asked && summary && summary->testWasSuccess();
  }));
  ASSERT_NO_FATAL_FAILURE(next(ctrl));
  ASSERT_EQ(ctrl->currentStep(), Step::AccountSelection);
  // Two of the bank's three accounts are already chosen, so two relations are expected after the
  // wizard.
  ASSERT_EQ(step<KvWizardAccountSelectionView>(ctrl)->chosenAccounts().size(), 2);
  // Both are watched through QPointers because the last click destroys them; ctrl and view must
  // not be used after it.
  QPointer<QObject> wizard = ctrl;
  QPointer<KvOnlineProviderPrefPaneView> oldView = view;
  ASSERT_NO_FATAL_FAILURE(next(ctrl));  // Done: the provider is made, the list rebuilds
  nextTurn();
  EXPECT_FALSE(wizard);
  EXPECT_FALSE(oldView);

  const QList<KvCDHBCIProvider*> providers = online->allHBCIProviders();
  ASSERT_EQ(providers.size(), 1);
  QList<kvp::ManagedObject*> made;
  for (KvCDOnlineProviderRelation* relation : providers[0]->account_relations())
    made << relation->account();
  ASSERT_EQ(made.size(), 2);
  // Each account takes the currency the bank gave it.
  for (kvp::ManagedObject* object : made)
    EXPECT_EQ(dynamic_cast<KvCDAccount*>(object)->currency(), QStringLiteral("EUR"));
  // The finances section shows exactly the new accounts.
  ASSERT_EQ(window->currentSection(), KvOpenDatabaseGuiCtrl::Section::Finances);
  KvAccountsSectionGuiCtrlInterface* finances = window->accountsSectionGuiCtrl();
  ASSERT_TRUE(finances);
  QList<kvp::ManagedObject*> shown = finances->selectedElements();
  // Both lists are sorted by address, so the comparison checks which accounts are shown and not
  // their order.
  std::sort(shown.begin(), shown.end());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(shown, made);
  // Back in the section, the new provider has its pane.
  panes = list();
  ASSERT_TRUE(panes);
  // The six rows from the beginning plus the new provider, which comes last at index 6. The list
  // is fetched again because the old one went with the rebuild.
  EXPECT_EQ(panes->rowCount(), 7);
  EXPECT_EQ(panes->paneAtRow(6)->provider(), providers[0]);
}

TEST_F(AppSettingsTest, ACancelledWizardGivesTheChoicesBack) {
  KvOnlineProviderPrefPaneView* view = onlineProvidersView();
  ASSERT_TRUE(view);
  view->showNewWizard();
  auto* ctrl = dynamic_cast<KvWizardCtrl*>(view->wizardCtrl());
  ASSERT_TRUE(ctrl);
  // While the wizard is shown, the choices are taken out of the pane; the wait below ends when
  // they have the pane as parent again.
  EXPECT_NE(view->choicesView()->parentWidget(), view);
  QTest::mouseClick(ctrl->wizardMainView()->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return view->choicesView()->parentWidget() == view; }));
  EXPECT_FALSE(view->wizardCtrl());
  nextTurn();
  // Cancelling leaves no half-made provider in the database.
  EXPECT_TRUE(online->allHBCIProviders().isEmpty());
}

TEST_F(AppSettingsTest, TheManualMenuMakesAnEmptyProviderAndSelectsItsPane) {
  KvOnlineProviderPrefPaneView* view = onlineProvidersView();
  ASSERT_TRUE(view);
  // Calls what the menu entry does. The following turn of the loop lets the section rebuild its
  // list and select the new pane.
  view->addNewHBCISettings();
  nextTurn();
  ASSERT_EQ(online->allHBCIProviders().size(), 1);
  KvCDHBCIProvider* hbci = online->allHBCIProviders().first();
  EXPECT_TRUE(hbci->bank_id().isEmpty());
  KvDBSettingsSectionGuiCtrl* section = settings();
  ASSERT_TRUE(section->currentPreferencePane());
  EXPECT_EQ(section->currentPreferencePane()->provider(), hbci);
  // isHidden() asks about the button's own state. isVisible() would also be false whenever the
  // window around it is not shown.
  EXPECT_FALSE(section->deleteButton()->isHidden());

  // Asked for again, since the section has moved to the new provider's pane and the earlier view
  // may no longer exist.
  view = onlineProvidersView();
  ASSERT_TRUE(view);
  view->addNewOFXSettings();
  nextTurn();
  const auto ofx = online->allOFXProviders();
  // Checked for a value before its size is read, as the list of OFX providers can be absent.
  ASSERT_TRUE(ofx && ofx->size() == 1);
  ASSERT_TRUE(settings()->currentPreferencePane());
  EXPECT_EQ(settings()->currentPreferencePane()->provider(), ofx->first());
  EXPECT_EQ(settings()->currentPreferencePane()->kind(),
            KvPreferencePaneInterface::Kind::OFXProvider);
}

TEST_F(AppSettingsTest, AnAccountConnectedInTheFinTSPaneGetsItsBookings) {
  KvCDHBCIProvider* provider = manualProvider();
  KvHBCIProviderPrefPane* pane = showPane(provider);
  ASSERT_TRUE(pane);
  QTest::mouseClick(pane->testHBCIConnectionButton(), Qt::LeftButton);
  // One button for each of the bank's three accounts shows that the connection test has finished.
  // The bank's requests are printed if it does not get there.
  ASSERT_TRUE(jobsRunUntil([&] { return pane->accountButtons().size() == 3; }))
      << bank.requestLines().join('\n').toStdString();
  // Looks the account up by its number instead of by position; a button without account data or
  // number is passed over.
  KvAccountRepresentationButton* giro = nullptr;
  for (const auto& button : pane->accountButtons())
    if (button && button->accountObj() &&
        button->accountObj()->accountID.value_or(QString()) == QLatin1String("1234567"))
      giro = button;
  ASSERT_TRUE(giro);
  QTest::mouseClick(giro, Qt::LeftButton);
  // The click on the button alone connects the account, which makes the first relation of this
  // provider.
  ASSERT_EQ(provider->account_relations().size(), 1);
  KvCDAccount* account = provider->account_relations().first()->account();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->currency(), QStringLiteral("EUR"));
  // The automatic synchronisation brings the bookings with the saved PIN.
  ASSERT_TRUE(jobsRunUntil([&] { return entriesOf(account) > 0; }))
      << bank.requestLines().join('\n').toStdString();
}

// A bank whose account data name no currency: the account made from them takes the currency
// its statement is in.
TEST_F(AppSettingsTest, AnAccountWhoseBankNamesNoCurrencyTakesTheStatementsCurrency) {
  QJsonObject scenario = wizardtest::threeAccounts();
  QJsonArray accountsOfBank = scenario.value(QStringLiteral("accounts")).toArray();
  for (qsizetype i = 0; i < accountsOfBank.size(); ++i) {
    QJsonObject account = accountsOfBank[i].toObject();
    // insert() replaces the value under an existing key. toObject() and toArray() give copies, so
    // the object goes back into the array and the array back into the scenario before the second
    // bank reads it.
    account.insert(QStringLiteral("currency"), QString());
    accountsOfBank[i] = account;
  }
  scenario.insert(QStringLiteral("accounts"), accountsOfBank);
  const JobsTestBank silent(scenario);
  KvCDHBCIProvider* provider = manualProvider();
  // manualProvider() enters the address of the fixture's bank, so it is changed to this one before
  // the pane starts its test.
  online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(silent.port),
                             provider);
  KvHBCIProviderPrefPane* pane = showPane(provider);
  ASSERT_TRUE(pane);
  QTest::mouseClick(pane->testHBCIConnectionButton(), Qt::LeftButton);
  ASSERT_TRUE(jobsRunUntil([&] { return pane->accountButtons().size() == 3; }))
      << silent.requestLines().join('\n').toStdString();
  KvAccountRepresentationButton* giro = nullptr;
  for (const auto& button : pane->accountButtons())
    if (button && button->accountObj() &&
        button->accountObj()->accountID.value_or(QString()) == QLatin1String("1234567"))
      giro = button;
  ASSERT_TRUE(giro);
  // Makes sure that the case is really set up: the account reaches the pane with no currency.
  EXPECT_TRUE(giro->accountObj()->currency.value_or(QString()).isEmpty());
  QTest::mouseClick(giro, Qt::LeftButton);
  ASSERT_EQ(provider->account_relations().size(), 1);
  KvCDAccount* account = provider->account_relations().first()->account();
  ASSERT_TRUE(account);
  ASSERT_TRUE(jobsRunUntil([&] { return entriesOf(account) > 0; }))
      << silent.requestLines().join('\n').toStdString();
  // Asked after the bookings have arrived, as the currency can be known only from the statement.
  EXPECT_EQ(account->currency(), QStringLiteral("EUR"));
}

TEST_F(AppSettingsTest, LeavingTheSectionWhileATestRunsTouchesNoFreedPane) {
  KvCDHBCIProvider* provider = manualProvider();
  KvHBCIProviderPrefPane* pane = showPane(provider);
  ASSERT_TRUE(pane);
  QPointer<KvHBCIProviderPrefPane> alive(pane);
  pane->testHBCIConnection();
  // A job ID shows that the test is under way; without it, leaving the section would prove
  // nothing.
  ASSERT_TRUE(pane->jobID());
  window->openAccountGui(nullptr);  // the section, its list and panes go
  nextTurn();
  // The pane is gone although its job has not reported back.
  EXPECT_FALSE(alive);
  // The bank answers; the sanitizer would report a call on the freed pane.
  ASSERT_TRUE(jobsRunUntil([&] { return bank.requestLines().size() >= 2; }));
  // The condition is never met, so the loop simply runs for 1500 ms to let late answers arrive.
  // The result is ignored on purpose.
  jobsRunUntil([] { return false; }, 1500);
  EXPECT_EQ(window->currentSection(), KvOpenDatabaseGuiCtrl::Section::Finances);
}

TEST_F(AppSettingsTest, TheSixRowsAndAPasswordSetInThePaneIsAskedAtTheNextOpening) {
  KvSettingsOrganizerDataSource* rows = list();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->rowCount(), 6);
  EXPECT_TRUE(dynamic_cast<KvGeneralPrefPane*>(rows->paneAtRow(0)));
  EXPECT_TRUE(dynamic_cast<KvLogsPrefPane*>(rows->paneAtRow(1)));
  EXPECT_TRUE(dynamic_cast<KvKeychainPrefPane*>(rows->paneAtRow(2)));
  EXPECT_TRUE(dynamic_cast<KvWLANSyncPrefPane*>(rows->paneAtRow(3)));
  EXPECT_FALSE(rows->paneAtRow(4));
  EXPECT_TRUE(dynamic_cast<KvOnlineProviderPrefPane*>(rows->paneAtRow(5)));
  rows->selectRow(2);
  auto* pane = dynamic_cast<KvKeychainPrefPane*>(rows->currentPane());
  ASSERT_TRUE(pane && pane->paneView());

  // Remove the password (the current one answered), then add a new one through the dialog.
  pane->enteredOldPasswordForDelete(kPassword);
  db->waitForCryptAndSyncThread();
  ASSERT_FALSE(db->isPasswordProtected());
  const QString newPassword = QStringLiteral("Zq7#mark");
  pane->paneView()->addOrChangeDatabasePasswordButton()->click();
  std::shared_ptr<KvAlert> alert = pane->newPasswordAlert();
  ASSERT_TRUE(alert);
  ASSERT_EQ(alert->textFields().size(), 2);
  alert->setTextForTextField(newPassword, 0);
  alert->setTextForTextField(newPassword, 1);
  // The button is found by its action's name and not by its translated caption.
  for (const QPointer<KvButton>& button : alert->buttons())
    if (button && button->actionName().contains(QLatin1String("ok"), Qt::CaseInsensitive))
      button->click();
  // The new password's keys are derived off the window's thread; the change follows.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !pane->isChangingPassword(); }));
  db->waitForCryptAndSyncThread();
  // The typed passwords must not stay in the fields once the change is done. A field that has been
  // deleted with its alert is skipped.
  for (const QPointer<QLineEdit>& field : alert->textFields())
    if (field) EXPECT_TRUE(field->text().isEmpty());
  nextTurn();
  ASSERT_TRUE(db->isPasswordProtected());
  EXPECT_EQ(pane->paneView()->addOrChangeDatabasePasswordButton()->text(),
            kvp::tr("_DB_PASSWORD_CHANGE"));

  // Closed and opened again: the old password is refused, the new one opens it.
  databases->closeDatabaseAtURL(url);
  // Closing may take some turns of the loop, and the store file is examined only after it is
  // finished. From here on db is not used until it is fetched again.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  EXPECT_TRUE(KvCDatabaseManager::isDatabaseEncryptedAtURL(url));
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  // Reads the store with a separate SQLCipher tool, so the result does not rest on the
  // application's own opening. SQLCipher notices a wrong key at the first read, which is why a
  // query is run and not just a connection made.
  const auto withNew = SqlcipherCli::run(store, "SELECT count(*) FROM sqlite_master;", newPassword);
  EXPECT_EQ(withNew.exitCode, 0) << withNew.errors.toStdString();
  const auto withOld = SqlcipherCli::run(store, "SELECT count(*) FROM sqlite_master;", kPassword);
  EXPECT_NE(withOld.exitCode, 0);
  EXPECT_FALSE(databases->openDatabaseAtURLWithPassword(url, kPassword));
  // The refused attempt has to be wound up completely before the same database is opened with the
  // right password.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, newPassword));
  db = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->isPasswordProtected());
  QTest::qWait(400);
}

// The current password asked by the saved-passwords pane counts with the open's wrong passwords:
// after the third wrong one the next question shows the wait and refuses an answer until it is
// over, while the window goes on with its timers and paints; each check draws a message first.
TEST_F(AppSettingsTest, WrongCurrentPasswordsInThePaneWaitWithTheOpensCountWithoutFreezing) {
  QDateTime now = QDateTime::currentDateTimeUtc();
  // The application asks this lambda for the time. Since now is captured by reference, adding
  // seconds to it below moves the clock without real waiting.
  delegate->mainAppManager()->setCurrentDateForTesting([&now] { return now; });
  KvSettingsOrganizerDataSource* rows = list();
  ASSERT_TRUE(rows);
  rows->selectRow(2);
  auto* pane = dynamic_cast<KvKeychainPrefPane*>(rows->currentPane());
  ASSERT_TRUE(pane && pane->paneView());
  KvButton* change = pane->paneView()->addOrChangeDatabasePasswordButton();
  ASSERT_TRUE(change);
  // The window has to be on screen, otherwise it would get no paint events to count.
  QWidget* holder = pane->paneView()->window();
  holder->show();
  holder->activateWindow();
  // The texts of the drawn busy messages, and the paints and timer ticks the window makes.
  struct Watcher : QObject {
    QStringList busyTexts;
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      // Returning false lets the event go on to its receiver, so watching changes nothing about
      // the drawing.
      if (event->type() != QEvent::Paint) return false;
      ++paints;
      if (watched->objectName() == QLatin1String("KvBusySheet"))
        if (auto* label = static_cast<QWidget*>(watched)->findChild<KvLabel*>("busyText"))
          busyTexts << label->text();
      return false;
    }
  } watcher;
  // A filter on the application object sees the events of every widget, including a busy sheet or
  // password window that appears later.
  qApp->installEventFilter(&watcher);
  int ticks = 0;
  QTimer ticker;
  // With KV_SCREENSHOT_DIR set, the drawn message and the waiting question are saved to look at.
  const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
  bool busyShot = false;
  // Ticks arrive only while the event loop runs, so their count shows whether the window is
  // frozen. Pictures are taken until one has been saved.
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    if (shots.isEmpty() || busyShot) return;
    for (QWidget* sheet : holder->findChildren<QWidget*>(QStringLiteral("KvBusySheet")))
      if (sheet->isVisible())
        busyShot = sheet->grab().save(QDir(shots).filePath("password-checking.png"));
  });
  ticker.start(10);
  const auto typeAndReturn = [](QWidget& passwordWindow, const QString& text) {
    auto* field = kvtest::childOf<KvOsxSecureTextField>(&passwordWindow);
    ASSERT_TRUE(field);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  };
  // Answers the next alert that comes up (alerts an earlier test left on screen aside).
  const auto answerAlert = [] {
    // Remembers the alerts already on screen, so that only a new one is answered. The QPointer
    // turns null if the alert is deleted while the test waits for it to close.
    const QList<QWidget*> before = kvtest::visibleAlertWindows();
    QPointer<QWidget> alert;
    EXPECT_TRUE(kvtest::waitUntil([&] {
      for (QWidget* shown : kvtest::visibleAlertWindows())
        if (!before.contains(shown)) alert = shown;
      return alert != nullptr;
    }));
    QString text;
    if (!alert) return text;
    // The texts are collected before OK is clicked, as the labels may disappear with the alert.
    for (const QWidget* child : alert->findChildren<QWidget*>())
      if (const auto* label = dynamic_cast<const KvLabel*>(child)) text += label->text() + u'\n';
    for (QWidget* child : alert->findChildren<QWidget*>())
      if (auto* button = dynamic_cast<KvButton*>(child); button && button->text() == kvp::tr("_OK"))
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !alert || !alert->isVisible(); }));
    return text;
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    kvtest::PasswordWindowAnswer prompt;
    // Set up before the click that opens the question. The first three questions must come without
    // a wait line.
    prompt.later([&](QWidget& passwordWindow) {
      EXPECT_FALSE(passwordWindow.findChild<KvLabel*>("waitLine"));
      typeAndReturn(passwordWindow, QStringLiteral("wrong"));
    });
    // Cleared for each try, so the first text found afterwards belongs to this password check.
    watcher.busyTexts.clear();
    QTest::mouseClick(change, Qt::LeftButton);
    EXPECT_TRUE(answerAlert().contains(kvp::tr("_DB_WRONG_PASSWORD")));
    EXPECT_TRUE(prompt.appeared);
    EXPECT_EQ(watcher.busyTexts.value(0), kvp::tr("_DB_PASSWORD_CHECKING"));
  }
  // One count for the database: the open waits as long.
  EXPECT_EQ(databases->secondsBeforeNextPasswordTry(url), 2);

  // The fourth question: the right password, typed and confirmed while it waits, is refused; the
  // window keeps drawing and its timers keep firing; once the wait is over it is taken.
  int step = 0;
  int ticksAtWait = 0;
  int paintsAtWait = 0;
  bool taken = false;
  kvtest::PasswordWindowAnswer prompt;
  prompt.until([&](QWidget& passwordWindow) {
    auto* ok = passwordWindow.findChild<KvButton*>("okButton");
    auto* line = passwordWindow.findChild<KvLabel*>("waitLine");
    auto* field = kvtest::childOf<KvOsxSecureTextField>(&passwordWindow);
    if (!ok || !field) return false;
    if (step == 0) {
      ++step;
      EXPECT_TRUE(line && line->isVisibleTo(&passwordWindow));
      if (line) EXPECT_EQ(line->text(), kvp::trCount("_DB_PASSWORD_WAIT", 2).arg(2));
      typeAndReturn(passwordWindow, kPassword);
      EXPECT_FALSE(ok->isEnabled());
      // The refused password stays in the field, so a single Return is enough once the wait is
      // over.
      EXPECT_EQ(field->text(), kPassword);
      if (!shots.isEmpty())
        passwordWindow.grab().save(QDir(shots).filePath("pane-password-waiting.png"));
      // The counts at the start of the wait, with a repaint requested, so that the next stage can
      // tell new ticks and paints from old ones.
      ticksAtWait = ticks;
      paintsAtWait = watcher.paints;
      passwordWindow.update();
      return false;
    }
    // Needs three more ticks of the 10 ms timer and at least one paint before it goes on. That the
    // button is still disabled and no dialog is open shows that the early Return had no effect.
    if (step == 1) {
      // Still asking, still waiting, and the application is not frozen meanwhile.
      if (ticks < ticksAtWait + 3 || watcher.paints <= paintsAtWait) return false;
      EXPECT_FALSE(ok->isEnabled());
      EXPECT_FALSE(pane->newPasswordAlert());
      // Exactly the 2 seconds of the wait; the window then has to enable its button by itself.
      now = now.addSecs(2);
      ++step;
      return false;
    }
    if (!ok->isEnabled()) return false;
    EXPECT_FALSE(line && line->isVisibleTo(&passwordWindow));
    QTest::keyClick(field, Qt::Key_Return);
    taken = true;
    return true;
  });
  QTest::mouseClick(change, Qt::LeftButton);
  // Both are needed: the callback has confirmed the password, and the dialog for the new one has
  // opened.
  ASSERT_TRUE(kvtest::waitUntil([&] { return taken && pane->newPasswordAlert() != nullptr; }));
  ticker.stop();
  qApp->removeEventFilter(&watcher);
  EXPECT_GE(step, 2);
  // The right password clears the count, so the next opening does not have to wait.
  EXPECT_EQ(databases->secondsBeforeNextPasswordTry(url), 0);
  // Cancelling the dialog ends the change, and the database keeps the password it had.
  if (std::shared_ptr<KvAlert> alert = pane->newPasswordAlert())
    for (const QPointer<KvButton>& button : alert->buttons())
      if (button && button->actionName().contains(QLatin1String("cancel"), Qt::CaseInsensitive))
        button->click();
  nextTurn();
  EXPECT_TRUE(db->isPasswordProtected());
}
