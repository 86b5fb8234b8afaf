// A new account or account folder is named by what the user types next, and Tab walks an
// account's general settings in the order they are drawn: the keys go where the focus is, as on a
// screen.

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "KvAccountSettings.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppOrganizerEditBar.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvGeneralSettingsPaneCtrl.h"
#include "KvImageViewEditable.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerEditBar.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxDBWindow.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "Localization.h"
#include "TestEnvironment.h"

namespace {

const QString kPassword = QStringLiteral("Account focus 2026!");

bool holds(const QWidget* view, const QWidget* focus) {
  return view && focus && (view == focus || view->isAncestorOf(focus));
}

class AppAccountFocusTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    QUrl url;
    db = kvtest::openNewProtectedDatabase(databases, QStringLiteral("Focus"), kPassword, url);
    ASSERT_TRUE(db);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    gui->openAccountGui(nullptr);
    QWidget* window = gui->mainWindow();
    ASSERT_TRUE(window);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(kvtest::waitUntil([&] { return window->isActiveWindow(); }));
    section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    ASSERT_TRUE(section);
  }
  void TearDown() override {
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }
  KvGeneralSettingsPaneCtrl* generalPane() const {
    auto* settings = dynamic_cast<KvAccountSettings*>(section->currentContentCtrl());
    return settings ? dynamic_cast<KvGeneralSettingsPaneCtrl*>(settings->currentPane()) : nullptr;
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  KvAccountsSectionGuiCtrl* section = nullptr;
};

}  // namespace

TEST_F(AppAccountFocusTest, NewAccountTakesTheTypedNameAndTabFollowsTheDrawing) {
  section->addOrganizerObject(nullptr);
  KvGeneralSettingsPaneCtrl* pane = generalPane();
  ASSERT_TRUE(pane);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return holds(pane->accountNameField(), QApplication::focusWidget());
  })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                      : "no focus");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Holiday"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  KvCDAccount* account = nullptr;
  for (KvCDAccount* a : accounts->allActiveAccounts())
    if (a->title() == QStringLiteral("Holiday")) account = a;
  EXPECT_TRUE(account) << "the typed name was not stored";

  // Row by row from the top, left to right within a row, from the name on.
  const std::vector<std::pair<std::string, QWidget*>> drawn{
      {"colour", pane->colorChooser()},
      {"colour marked", pane->colorMarkedCheckbox()},
      {"start balance", pane->startBalanceField()},
      {"currency", pane->currencyPopUp()},
      {"widget", pane->showInNotificationCenterCheckbox()},
      {"include in funds", pane->includeInFundsCheckbox()},
      {"old account", pane->oldAccountCheckbox()},
      {"comment", pane->commentField()}};
  for (const auto& [name, widget] : drawn) {
    if (!widget->isVisible()) continue;  // Tab passes what is not shown
    EXPECT_TRUE(holds(widget, QApplication::focusWidget()))
        << name << ": on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
}

TEST_F(AppAccountFocusTest, NewAccountFolderTakesTheNameTypedRightAfter) {
  auto* appBar = dynamic_cast<KvAppOrganizerEditBar*>(section->editBar());
  ASSERT_TRUE(appBar && appBar->bar());
  std::unique_ptr<KvMenu> menu = appBar->bar()->buildMenuForAccountCreationSelection();
  QAction* newFolder = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == kvp::tr("_CREATE_NEW_ACCOUNT_FOLDER")) newFolder = action;
  ASSERT_TRUE(newFolder);
  newFolder->trigger();
  ASSERT_TRUE(QApplication::focusWidget());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Reisen"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  auto* folder = dynamic_cast<KvCDAccountList*>(section->selectedElements().value(0));
  ASSERT_TRUE(folder) << "the new folder is not selected";
  EXPECT_EQ(folder->title(), QStringLiteral("Reisen"));
}
