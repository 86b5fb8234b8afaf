// The first-run set-up of a new database with a password: online banking (FinTS) chosen on its
// online-provider page runs the wizard in the real window against the loopback test bank, and
// the set-up goes on to its next page with the new provider.
#include "DatabaseWindowTestSupport.h"
#include "JobsTestBank.h"
#include "WizardTestSupport.h"

#include "FetchRequest.h"
#include "KavaroHBCIController.h"
#include "KvAppSectionServices.h"
#include "KvAppWizardServices.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvDBSetupCtrl.h"
#include "KvDBSetupOnlineProviderCtrl.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvInitialSetupSectionGuiCtrl.h"
#include "KvTextField.h"
#include "KvWizardAccountSelectionView.h"
#include "KvWizardCtrl.h"
#include "KvWizardHBCIBankNumberView.h"
#include "KvWizardHBCIUserIDView.h"
#include "KvWizardServices.h"
#include "KvWizardSummary.h"
#include "KvWizardView.h"
#include "Localization.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using dbwintest::DatabaseWindowFixture;
using Step = KvWizardCtrl::Step;
const QString kPassword = QStringLiteral("Tr0ub4dor&3");
// The PIN contains ':' and '?', the element separator and the release character of FinTS syntax,
// so it reaches the bank intact only if the message escapes them.
const QString kPin = QStringLiteral("Pa:5?");

// Reopens the fixture's database under a password and installs the application's services for it;
// TearDown takes these process-wide installations back so that the next test starts without them.
class WizardFirstRunTest : public DatabaseWindowFixture {
 protected:
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // looked up here before db is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), nullptr));
    // The URL is read before the manager is closed, because the reopening below needs it.
    const QUrl url = db->databaseURL();
    ASSERT_TRUE(db->saveChanges(nullptr));
    closeDatabase(db);
    auto manager = std::make_unique<KvCOpenDatabaseManager>(
        url, std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(manager->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    db = std::move(manager);
    KvSectionServices::install(std::make_shared<KvAppSectionServices>());
    KvWizardServices::install(std::make_shared<KvAppWizardServices>());
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
  }
  // The online manager is told first, then the jobs are cancelled and the context key unregistered
  // while db still exists to give its key. The backend and the shared sources go after the base
  // TearDown. The checks on db cover a SetUp that ended early.
  void TearDown() override {
    if (auto* online = db ? dynamic_cast<KvCOnlineManager*>(db->onlineManager()) : nullptr)
      online->databaseWillBeClosed();
    KavaroHBCIController& hbci = KavaroHBCIController::defaultHBCIController();
    hbci.cancelAllJobs();
    if (db) hbci.unregisterContextKey(db->contextKey());
    DatabaseWindowFixture::TearDown();
    hbci.installBackend(nullptr);
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
    KvWizardServices::install(nullptr);
  }
  // Gives null when the current view is of another type; the test therefore asserts currentStep()
  // before it uses the result.
  template <class T>
  T* step(KvWizardCtrl* ctrl) const {
    return dynamic_cast<T*>(ctrl->currentView());
  }
  // Waits until the step views have stopped moving, then clicks the real button. ASSERT_TRUE
  // returns from this function alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop
  // as well.
  static void next(KvWizardCtrl* ctrl) {
    ASSERT_TRUE(
        kvtest::waitUntil([&] { return !ctrl->wizardMainView()->isAnimatingContextViews(); }));
    QTest::mouseClick(ctrl->wizardMainView()->nextButton(), Qt::LeftButton);
  }
};

}  // namespace

TEST_F(WizardFirstRunTest, OnlineBankingFromTheFirstRunSetUp) {
  JobsTestBank bank(wizardtest::threeAccounts());
  ASSERT_GT(bank.port, 0);
  KavaroHBCIController& hbci = KavaroHBCIController::defaultHBCIController();
  hbci.installBackend(std::make_shared<KvHBCIJobsControllerBackend>(
      bank.trusting(), std::make_shared<KvHBCIFileCacheDataController>(20ms)));
  hbci.registerContextKeyWithSavePath(db->contextKey(), dir.filePath("hbci-cache"));

  // Set before the window is shown, since the window must come up in the initial set-up section,
  // as the cast below expects.
  db->setLastRunningSetupVersion(0);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  auto* initial =
      dynamic_cast<KvInitialSetupSectionGuiCtrl*>(window->currentSectionGuiController());
  ASSERT_TRUE(initial && initial->dbSetupCtrl());
  auto* pane =
      dynamic_cast<KvDBSetupOnlineProviderCtrl*>(initial->dbSetupCtrl()->currentSetupPane());
  ASSERT_TRUE(pane);
  // The online-banking choices are offered now.
  ASSERT_TRUE(pane->hbciTile().button->isEnabled());
  ASSERT_TRUE(pane->ofxTile().button->isEnabled());
  pane->hbciTile().button->click();
  auto* ctrl = dynamic_cast<KvWizardCtrl*>(pane->wizard());
  ASSERT_TRUE(ctrl);
  ASSERT_EQ(pane->wizardView(), ctrl->wizardMainView());
  ASSERT_TRUE(ctrl->wizardMainView()->isVisible());
  // Mode 1 belongs to the tile clicked here; the OFX tests create their controller with mode 2.
  EXPECT_EQ(ctrl->bankingMode(), 1);
  // The directory's entry for the test bank's code names the loopback bank.
  const QString address = QStringLiteral("https://localhost:%1/fints").arg(bank.port);
  // Replaces the look-ups before a bank code is entered, so the code typed below already resolves
  // to the loopback bank and its port.
  KvWizardCtrl::Directory directory;
  directory.serverURL = [address](const QString& code, std::optional<qint64>,
                                  std::optional<qint64>) {
    // The address is captured by value, so the look-up does not depend on the local variable;
    // other codes get an empty string.
    return code == QLatin1String("12030000") ? address : QString();
  };
  directory.hbciVersion = [](const QString& code, std::optional<qint64>,
                             std::optional<qint64>) -> std::optional<qint64> {
    if (code == QLatin1String("12030000")) return 300;
    return std::nullopt;
  };
  ctrl->setDirectory(directory);

  ASSERT_EQ(ctrl->currentStep(), Step::BankCode);
  KvTextField* code = step<KvWizardHBCIBankNumberView>(ctrl)->bankNumberTextField();
  code->setText(QStringLiteral("12030000"));
  // The field's change is reported by hand after the text is set from code, so that the step takes
  // note of the new number.
  step<KvWizardHBCIBankNumberView>(ctrl)->controlTextDidChange(*code);
  ASSERT_NO_FATAL_FAILURE(next(ctrl));
  ASSERT_NO_FATAL_FAILURE(next(ctrl));  // PIN/TAN
  ASSERT_EQ(ctrl->currentStep(), Step::UserID);
  step<KvWizardHBCIUserIDView>(ctrl)->firstTextField()->setText(QStringLiteral("user1"));
  ASSERT_NO_FATAL_FAILURE(next(ctrl));
  ASSERT_EQ(ctrl->currentStep(), Step::ImportSettings);
  // The answer is armed before the click that leads to the summary, because the connection test
  // there asks for the PIN. The wait below needs both asked and a successful test.
  bool asked = false;
  wizardtest::answerPinWindow(pane->wizardView(), kPin, &asked);
  ASSERT_NO_FATAL_FAILURE(next(ctrl));
  ASSERT_EQ(ctrl->currentStep(), Step::Summary);
  ASSERT_TRUE(jobsRunUntil([&] {
    auto* summary = step<KvWizardSummary>(ctrl);
    return asked && summary && summary->testWasSuccess();
  }));
  ASSERT_NO_FATAL_FAILURE(next(ctrl));
  ASSERT_EQ(ctrl->currentStep(), Step::AccountSelection);
  // Two accounts are preselected; the provider must end up with the same number of relations.
  EXPECT_EQ(step<KvWizardAccountSelectionView>(ctrl)->chosenAccounts().size(), 2);
  // The QPointer becomes null when the controller is deleted, which a plain pointer could not
  // show.
  QPointer<QObject> wizard = ctrl;
  ASSERT_NO_FATAL_FAILURE(next(ctrl));  // Done
  // The wizard goes once its call has returned; the set-up goes on with the provider.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // From here ctrl is a dangling pointer, so the remaining checks go through the set-up controller
  // and the database.
  EXPECT_FALSE(wizard);
  // Compares the addresses alone; the old pane is not used again.
  EXPECT_NE(initial->dbSetupCtrl()->currentSetupPane(), pane);
  auto* online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
  ASSERT_TRUE(online);
  const QList<KvCDHBCIProvider*> providers = online->allHBCIProviders();
  ASSERT_EQ(providers.size(), 1);
  EXPECT_EQ(providers[0]->user_id(), QStringLiteral("user1"));
  EXPECT_EQ(providers[0]->server_url(), address);
  EXPECT_EQ(providers[0]->account_relations().size(), 2);
}
