// The account and folder settings through the database window: opened from the sidebar, a title
// changed in the settings shows in the sidebar, the Print command prints the data sheet of the
// data segment and the close button returns to the transaction list.
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QPageSize>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

#include "KvAccountFolderSettings.h"
#include "KvAccountListOrganizerLayer.h"
#include "KvAccountOrganizerLayer.h"
#include "KvAccountSettings.h"
#include "KvAccountSettingsMainView.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppFinancesContentServices.h"
#include "KvAppOrganizer.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseSectionServices.h"
#include "KvGeneralSettingsPaneCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvPrintController.h"
#include "KvSectionServices.h"
#include "KvSegmentedControl.h"
#include "KvSettingsContentHeaderBarView.h"
#include "KvTextField.h"
#include "KvTextLayer.h"
#include "TestEnvironment.h"

namespace {

// Fixture over a real database file in a temporary folder, holding one open folder "Household"
// with the account "Joint" in it. It installs the services itself and makes no application
// delegate. SetUp builds only the data; the window controller exists once a test has called
// openFinances, so each test begins with that call.
class AppAccountSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // These installs are static and would outlast the fixture object, so TearDown installs null in
    // both places again.
    KvSectionServices::install(std::make_shared<KvDatabaseSectionServices>());
    KvFinancesPaneServices::install(std::make_shared<KvAppFinancesContentServices>());
    printController = std::make_unique<KvPrintController>();
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("0A1B - Household.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    KvErrorPtr error;
    ASSERT_TRUE(
        db->setNewPasswordWithOldPasswordError(QStringLiteral("Settings 98!"), QString(), &error));
    // The password check below is asked only once the crypt and sync thread has ended its work on
    // the change.
    db->waitForCryptAndSyncThread();
    ASSERT_TRUE(db->isPasswordProtected());
    db->setLastRunningSetupVersion(2);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    list = accounts->addNewAccountListToAccountList(nullptr);
    accounts->changeTitleForAccountList(QStringLiteral("Household"), list);
    // The folder is marked open because the rename test later asks the sidebar for the row of the
    // account inside it.
    accounts->changeIsOpenForAccountList(true, list);
    account = accounts->addNewAccountToAccountList(list);
    accounts->changeTitleForAccount(QStringLiteral("Joint"), account);
    accounts->changeIBANForAccount(QStringLiteral("DE02120300000000202051"), account);
  }
  // Runs even when an ASSERT in SetUp failed, so the controller may still be null here. The
  // controller goes first because it was shown with a raw pointer to the database; the database is
  // then written, closed and destroyed, and the services leave last.
  void TearDown() override {
    controller.reset();
    if (db) {
      db->waitForCryptAndSyncThread();
      db->closeDatabaseWithSaveingWithCloudSync(false, false);
    }
    db.reset();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // Objects given to deleteLater outside a running exec() are not destroyed by processEvents, so
    // their deletion is forced here while the services are still installed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    printController.reset();
    KvFinancesPaneServices::install(nullptr);
    KvSectionServices::install(nullptr);
  }
  // Gives the database its controller before showing the window, then switches to the accounts
  // section. Returns null when the current section is of another type, which the tests assert
  // against.
  KvAccountsSectionGuiCtrl* openFinances() {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openAccountGui(nullptr);
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
  }
  KvOrganizerGuiCtrl* sidebar(KvAccountsSectionGuiCtrl* section) {
    auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
    return organizer ? organizer->organizerCtrl() : nullptr;
  }
  // An ASSERT in here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop as well. The bar is fetched on each call, because the cast succeeds only while a settings
  // header is the current one.
  static void clickClose(KvAccountsSectionGuiCtrl* section) {
    auto* bar = dynamic_cast<KvSettingsContentHeaderBarView*>(section->currentContentBarView());
    ASSERT_TRUE(bar && bar->closeButton());
    bar->closeButton()->click();
    QCoreApplication::processEvents();
  }

  // Declared first and so destroyed last: the database file and the printed PDF lie in it.
  QTemporaryDir folder;
  std::unique_ptr<KvPrintController> printController;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  // This pointer and the two below are obtained through `db` and never deleted here; they must not
  // be used after TearDown resets it.
  KvCAccountsManager* accounts = nullptr;
  KvCDAccountList* list = nullptr;
  KvCDAccount* account = nullptr;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
};

}  // namespace

TEST_F(AppAccountSettingsTest, AccountSettingsFromTheSidebarRenamePrintAndClose) {
  KvAccountsSectionGuiCtrl* section = openFinances();
  ASSERT_TRUE(section);
  KvOrganizerGuiCtrl* ctrl = sidebar(section);
  ASSERT_TRUE(ctrl);
  section->selectElement(account);
  section->openCloseAccSettings(nullptr);
  auto* settings = dynamic_cast<KvAccountSettings*>(section->currentContentCtrl());
  ASSERT_TRUE(settings) << "the account's settings replace the transaction list";
  ASSERT_TRUE(settings->mainView() && settings->mainView()->isVisible());
  EXPECT_EQ(settings->mainView()->accountTitle(), QStringLiteral("Joint"));
  EXPECT_FALSE(section->isPrintAvailable()) << "only the data segment prints";

  // A title typed in the general pane shows in the sidebar.
  auto* general = dynamic_cast<KvGeneralSettingsPaneCtrl*>(settings->currentPane());
  ASSERT_TRUE(general);
  // The text is set by code, not typed, so the test calls changeTitle itself to carry it to the
  // account.
  general->accountNameField()->setText(QStringLiteral("Joint account"));
  general->changeTitle();
  QCoreApplication::processEvents();
  // The row is looked up after the rename and a turn of events, so the check reads the row the
  // sidebar has now, not one kept from before.
  auto* row = dynamic_cast<KvAccountOrganizerLayer*>(ctrl->layerForObject(account));
  ASSERT_TRUE(row && row->titleLayer());
  EXPECT_EQ(row->titleLayer()->text(), QStringLiteral("Joint account"));
  EXPECT_EQ(settings->mainView()->accountTitle(), QStringLiteral("Joint account"));

  // The Print command prints the data sheet while the data segment is shown.
  settings->mainView()->settingsSectionControl()->buttonAtIndex(1)->click();
  // The same question was answered with false in the general pane; only the switch to the segment
  // at index 1 lies between.
  ASSERT_TRUE(section->isPrintAvailable());
  const QString pdf = folder.filePath(QStringLiteral("sheet.pdf"));
  // Sends the output to a file in the temporary folder, so the test needs no printer.
  printController->setPrintsToPDFFileForTesting(pdf, QPageSize(QPageSize::A4));
  section->printAction(nullptr);
  QElapsedTimer timer;
  timer.start();
  // Printing may go on after printAction returns, so events are turned until it ends, for at most
  // 20000 ms. Running out of time does not fail by itself; the size check below decides, and
  // QFileInfo gives 0 for a file that does not exist.
  while (printController->isPrinting() && timer.elapsed() < 20000)
    QCoreApplication::processEvents();
  EXPECT_GT(QFileInfo(pdf).size(), 0);

  // The close button returns to the transaction list.
  ASSERT_NO_FATAL_FAILURE(clickClose(section));
  ASSERT_TRUE(section->currentContentCtrl());
  EXPECT_EQ(section->currentContentCtrl()->kind(), KvFinancesContentCtrl::Kind::TransactionList);
  EXPECT_FALSE(section->elementSettingsShown());
}

TEST_F(AppAccountSettingsTest, FolderSettingsFromTheSidebarRenameAndClose) {
  KvAccountsSectionGuiCtrl* section = openFinances();
  ASSERT_TRUE(section);
  KvOrganizerGuiCtrl* ctrl = sidebar(section);
  ASSERT_TRUE(ctrl);
  // The same two calls as for an account; the selected element being a folder is what brings up
  // KvAccountFolderSettings.
  section->selectElement(list);
  section->openCloseAccSettings(nullptr);
  auto* settings = dynamic_cast<KvAccountFolderSettings*>(section->currentContentCtrl());
  ASSERT_TRUE(settings) << "the folder's settings replace the transaction list";
  EXPECT_EQ(settings->mainView()->accountTitle(), QStringLiteral("Household"));
  settings->accountListNameField()->setText(QStringLiteral("Family"));
  settings->changeTitle();
  QCoreApplication::processEvents();
  auto* row = dynamic_cast<KvAccountListOrganizerLayer*>(ctrl->layerForObject(list));
  ASSERT_TRUE(row && row->titleLayer());
  EXPECT_EQ(row->titleLayer()->text(), QStringLiteral("Family"));
  EXPECT_FALSE(section->isPrintAvailable());
  ASSERT_NO_FATAL_FAILURE(clickClose(section));
  ASSERT_TRUE(section->currentContentCtrl());
  EXPECT_EQ(section->currentContentCtrl()->kind(), KvFinancesContentCtrl::Kind::TransactionList);
}
