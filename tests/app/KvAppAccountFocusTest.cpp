// A new account, account folder or budget is named by what the user types next, and Tab walks an
// account's general settings in the order they are drawn: the keys go where the focus is, as on a
// screen.

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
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
#include "KvAppOrganizer.h"
#include "KvAppOrganizerEditBar.h"
#include "KvBudgetGuiCtrl.h"
#include "KvBudgetSettingsGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvGeneralSettingsPaneCtrl.h"
#include "KvImageViewEditable.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerEditBar.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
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
    ASSERT_TRUE(kvtest::activateAndWait(window));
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

// An account chosen and edited in its settings, then "New Budget" from the sidebar's add menu:
// the new budget is selected, its settings show with the name ready to type, and what the user
// types names it. A click on the account made right after choosing "New Budget" (before the
// settings come up) shows that account's entries: nobody asked for the account's settings.
TEST_F(AppAccountFocusTest, NewBudgetAfterEditingAnAccountIsSelectedAndTakesTheTypedName) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* budgets = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
  auto* appBar = dynamic_cast<KvAppOrganizerEditBar*>(section->editBar());
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(accounts && budgets && appBar && appBar->bar() && organizer);
  KvOrganizerEditBar* bar = appBar->bar();
  KvOrganizerGuiCtrl* sidebar = organizer->organizerCtrl();
  KvOrganizerMacView* rows = sidebar->organizerView();
  const QList<KvCDAccount*> all = accounts->allActiveAccounts();
  ASSERT_FALSE(all.isEmpty());
  KvCDAccount* account = all.first();
  // The opening closed the databases window, and it stays closed: the database's window is in
  // front, as the user has it.
  QWidget* window = gui->mainWindow();
  ASSERT_TRUE(kvtest::activateAndWait(window));
  const auto clickAccount = [&] {
    const QRectF frame = sidebar->frameOfElement(account);
    ASSERT_GT(frame.height(), 0);
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, frame.center().toPoint());
  };
  // "New Budget" of the add button's menu. Chosen as the menu chooses it: a shown menu that
  // closes makes the offscreen platform activate no window at all, which shuts every popover.
  const auto chooseNewBudget = [&] {
    std::unique_ptr<KvMenu> menu = bar->buildMenuForAccountCreationSelection();
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == kvp::tr("_CREATE_NEW_BUDGET")) item = action;
    ASSERT_TRUE(item);
    item->trigger();
  };
  const auto budgetPane = [&] {
    return dynamic_cast<KvBudgetGuiCtrl*>(section->currentContentCtrl());
  };
  const auto newBudgetSettings = [&](KvCDBudget* budget) -> KvBudgetSettingsGuiCtrl* {
    KvBudgetGuiCtrl* pane = budgetPane();
    KvBudgetSettingsGuiCtrl* settings = pane ? pane->budgetSettingsCtrl() : nullptr;
    return settings && settings->isShowing() && settings->currentBudget() == budget ? settings
                                                                                    : nullptr;
  };

  // The account chosen, its settings opened by the info button and its name edited.
  clickAccount();
  ASSERT_EQ(section->selectedElements(), QList<kvp::ManagedObject*>{account});
  QTest::mouseClick(bar->infoButton(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
  KvGeneralSettingsPaneCtrl* pane = generalPane();
  ASSERT_TRUE(pane && section->elementSettingsShown());
  kvtest::typeInto(pane->accountNameField(), QStringLiteral(" box"));

  QList<KvCDAnalyserListObject*> before = budgets->mainBudgetList()->list_objects();
  chooseNewBudget();
  const auto made = [&]() -> KvCDBudget* {
    for (KvCDAnalyserListObject* element : budgets->mainBudgetList()->list_objects())
      if (!before.contains(element)) return dynamic_cast<KvCDBudget*>(element);
    return nullptr;
  };
  KvCDBudget* budget = made();
  ASSERT_TRUE(budget);
  // What the user types as the settings come up, on the turn they come up in: the offscreen
  // platform passes the activation through no window at all when a popover shows, which shuts
  // every popover a moment later (a window system gives the popover the keyboard).
  bool looked = false;
  bool typed = false;
  QTimer::singleShot(0, [&] {
    looked = true;
    KvBudgetSettingsGuiCtrl* settings = newBudgetSettings(budget);
    QWidget* focus = settings ? settings->titleTextField()->window()->focusWidget() : nullptr;
    if (!holds(settings ? settings->titleTextField() : nullptr, focus)) return;
    QTest::keyClicks(focus, QStringLiteral("Urlaub"));
    QTest::keyClick(focus, Qt::Key_Return);
    typed = true;
  });
  ASSERT_TRUE(kvtest::waitUntil([&] { return looked; }));
  EXPECT_TRUE(typed) << "the new budget's name field has not the focus";
  EXPECT_EQ(section->selectedElements(), QList<kvp::ManagedObject*>{budget});
  EXPECT_FALSE(section->elementSettingsShown()) << "the account's settings show";
  EXPECT_TRUE(account->title().endsWith(QStringLiteral(" box"))) << "the account's edit is lost";
  EXPECT_EQ(budget->name(), QStringLiteral("Urlaub"));

  // Away from the settings, the account chosen again; "New Budget" and at once a click on the
  // account: its entries show, not its settings, and the new budget's settings stay shut.
  if (KvBudgetSettingsGuiCtrl* settings = newBudgetSettings(budget)) settings->closeSettings();
  clickAccount();
  ASSERT_EQ(section->selectedElements(), QList<kvp::ManagedObject*>{account});
  ASSERT_FALSE(section->elementSettingsShown());
  before = budgets->mainBudgetList()->list_objects();
  chooseNewBudget();
  KvCDBudget* second = made();
  ASSERT_TRUE(second);
  clickAccount();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(section->selectedElements(), QList<kvp::ManagedObject*>{account});
  EXPECT_FALSE(section->elementSettingsShown()) << "the account's settings opened by themselves";
  ASSERT_TRUE(section->currentContentCtrl());
  EXPECT_EQ(section->currentContentCtrl()->kind(), KvFinancesContentCtrl::Kind::TransactionList);
}
