// The finances section of the application shows the organizer sidebar: the accounts of the
// database appear as rows, and a click on one reaches the section's content pane.
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppFinancesPaneServices.h"
#include "KvAppOrganizer.h"
#include "KvAppOrganizerEditBar.h"
#include "KvAppOrganizerEmptyFolderPane.h"
#include "KvAppOrganizerNoSelectionPane.h"
#include "KvCDAccountList.h"
#include "KvOrganizerEditBar.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDBudgetList.h"
#include "KvCDStockList.h"
#include "KvCDUser.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseSectionServices.h"
#include "KvFinancesPlaceholderPaneCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerBeginHintView.h"
#include "KvOrganizerDateView.h"
#include "KvOrganizerDraggingLayer.h"
#include "KvOrganizerEmptyFolderContentView.h"
#include "KvOrganizerNoSelectionContentView.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvOrganizerTitleEditor.h"
#include "KvOsxDBWindow.h"
#include "KvTransactionListContentBar.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "ManagedObjectContext.h"
#include "KvScrollView.h"
#include "KvSectionServices.h"
#include "KvVisualEffectView.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

class AppOrganizerTest : public testing::Test {
 protected:
  void SetUp() override {
    KvSectionServices::install(std::make_shared<KvDatabaseSectionServices>());
    KvFinancesPaneServices::install(std::make_shared<KvAppFinancesPaneServices>());
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        true, QStringLiteral("OrganizerShowsDateKey"));
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("0A1B - Household.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    db->setLastRunningSetupVersion(2);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
  }
  void TearDown() override {
    controller.reset();
    if (db) {
      db->waitForCryptAndSyncThread();
      db->closeDatabaseWithSaveingWithCloudSync(false, false);
    }
    db.reset();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvFinancesPaneServices::install(nullptr);
    KvSectionServices::install(nullptr);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("OrganizerShowsDateKey"));
  }
  KvCDAccount* addAccount(const QString& title) {
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(title);
    return account;
  }
  // Opens the window on the finances section; null when anything is missing.
  KvAccountsSectionGuiCtrl* openFinances() {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openAccountGui(nullptr);
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
  }

  QTemporaryDir folder;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
};

TEST_F(AppOrganizerTest, AccountsShowInTheSidebarAndAClickedOneReachesTheContentPane) {
  KvCDAccount* current = addAccount(QStringLiteral("Current account"));
  KvCDAccount* savings = addAccount(QStringLiteral("Savings"));
  KvAccountsSectionGuiCtrl* section = openFinances();
  ASSERT_TRUE(section);
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer) << "the section shows the least organizer";
  KvOrganizerGuiCtrl* ctrl = organizer->organizerCtrl();
  EXPECT_EQ(ctrl->openDatabaseManager(), db.get());
  EXPECT_TRUE(dynamic_cast<KvOrganizerDateView*>(section->dateView()));
  EXPECT_FALSE(ctrl->hintView()) << "the database has accounts";
  const QList<kvp::ManagedObject*> rows = ctrl->allRepresenetedElements();
  EXPECT_TRUE(rows.contains(current) && rows.contains(savings));

  // A click on the savings row selects it; the section hears it and feeds the transaction list.
  KvOrganizerMacView* view = ctrl->organizerView();
  ASSERT_TRUE(view);
  const QRectF frame = ctrl->frameOfElement(savings);
  ASSERT_GT(frame.height(), 0);
  EXPECT_EQ(ctrl->elementAtPoint(frame.center()), savings);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, frame.center().toPoint());
  ASSERT_EQ(section->selectedOrganizerElements(), QList<KvOrganizerElement>{savings});
  auto* pane = dynamic_cast<KvFinancesPlaceholderPaneCtrl*>(section->currentContentCtrl());
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->kind(), KvFinancesContentCtrl::Kind::TransactionList);
  EXPECT_EQ(pane->elementText(), QStringLiteral("Savings"));

  // Selecting through the section reaches the sidebar's controller the other way round.
  section->selectElement(current);
  EXPECT_EQ(ctrl->selectedElements(), QList<kvp::ManagedObject*>{current});
  EXPECT_EQ(pane, section->currentContentCtrl());
  EXPECT_EQ(pane->elementText(), QStringLiteral("Current account"));

  // The settings toggle the controller asks its host for is the section's.
  EXPECT_FALSE(section->elementSettingsShown());
  section->openCloseAccSettings(nullptr);
  EXPECT_TRUE(ctrl->settingsOpenForElement(current));
}

TEST_F(AppOrganizerTest, NothingSelectedAndAnEmptyFolderShowTheirPlaceholders) {
  KvCDAccountList* folder = accounts->addNewAccountListToAccountList(nullptr);
  accounts->changeTitleForAccountList(QStringLiteral("Empty"), folder);
  addAccount(QStringLiteral("Cash"));
  KvAccountsSectionGuiCtrl* section = openFinances();
  ASSERT_TRUE(section);
  section->selectElement(KvOrganizerElement());
  auto* none = dynamic_cast<KvAppOrganizerNoSelectionPane*>(section->noSelectionCtrl());
  ASSERT_TRUE(none);
  EXPECT_TRUE(dynamic_cast<KvOrganizerNoSelectionContentView*>(none->contentView()));
  EXPECT_NE(none->contentView()->parentWidget(), nullptr);
  section->selectElement(folder);
  EXPECT_FALSE(section->noSelectionCtrl());
  auto* empty = dynamic_cast<KvAppOrganizerEmptyFolderPane*>(section->currentContentCtrl());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(dynamic_cast<KvOrganizerEmptyFolderContentView*>(empty->contentView()));
}

TEST_F(AppOrganizerTest, AnEmptyDatabaseShowsTheHintAndLeavingTheSectionDetachesTheSidebar) {
  // A new database starts with an account of its own.
  for (KvCDAccount* existing : accounts->allAccountsUnsorted().value_or(QList<KvCDAccount*>()))
    accounts->internalDeleteAccount(existing);
  // And with a depot and a budget: the sidebar's other sections start empty too.
  auto* user = dynamic_cast<KvCDUser*>(db->currentUser());
  ASSERT_TRUE(user);
  const auto deleteMembers = [&](auto* list, const auto& self) -> void {
    if (!list) return;
    for (auto* member : list->list_objects()) {
      if (auto* inner = dynamic_cast<decltype(list)>(member)) self(inner, self);
      db->managedObjectContext()->deleteObject(member);
    }
  };
  deleteMembers(user->mainStockList(), deleteMembers);
  deleteMembers(user->mainBudgetList(), deleteMembers);
  db->managedObjectContext()->processPendingChanges();
  KvAccountsSectionGuiCtrl* section = openFinances();
  ASSERT_TRUE(section);
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer);
  KvOrganizerGuiCtrl* ctrl = organizer->organizerCtrl();
  ASSERT_TRUE(ctrl->hintView());
  EXPECT_FALSE(ctrl->hintView()->text().isEmpty());
  // The selection notification relayed by the adapter names the interface as its sender.
  int heard = 0;
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvOrganizerGuiCtrlInterface::selectedElementsChangedNotification(),
      static_cast<const KvOrganizerGuiCtrlInterface*>(organizer),
      [&](const kvp::Notification&) { ++heard; });
  KvCDAccount* account = addAccount(QStringLiteral("Cash"));
  EXPECT_GE(heard, 1) << "a rebuild posts";
  EXPECT_FALSE(ctrl->hintView());
  EXPECT_TRUE(ctrl->allRepresenetedElements().contains(account));
  kvp::NotificationCenter::defaultCenter().removeObserver(token);

  // Leaving the section releases the sidebar, which leaves the accounts manager's observers:
  // a later change of the list reaches no released controller.
  controller->openContactsGui(nullptr);
  EXPECT_FALSE(dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController()));
  addAccount(QStringLiteral("Card"));
}

// A long sidebar scrolled down keeps its first visible row when an account changes and when the
// user leaves the finances and comes back, and a click just after lands on the row under the
// pointer.
TEST_F(AppOrganizerTest, TheSidebarKeepsItsScrollPositionAcrossEditsAndSectionSwitches) {
  QList<KvCDAccount*> rows;
  for (int i = 0; i < 40; ++i)
    rows << addAccount(QStringLiteral("Account %1").arg(i, 2, 10, QLatin1Char('0')));
  KvAccountsSectionGuiCtrl* section = openFinances();
  ASSERT_TRUE(section);
  QWidget* window = controller->mainWindow();
  ASSERT_TRUE(window);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  const auto sidebar = [&]() -> KvOrganizerGuiCtrl* {
    section = dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
    auto* organizer = section ? dynamic_cast<KvAppOrganizer*>(section->organizer()) : nullptr;
    return organizer ? organizer->organizerCtrl() : nullptr;
  };
  // The row just below the visible area's top edge.
  const auto firstVisibleRow = [&]() -> kvp::ManagedObject* {
    KvOrganizerGuiCtrl* ctrl = sidebar();
    if (!ctrl || !section->organizerScrollView()) return nullptr;
    const QRectF visible = section->organizerScrollView()->documentVisibleRect();
    return ctrl->elementAtPoint(QPointF(visible.center().x(), visible.top() + 4));
  };
  KvOrganizerGuiCtrl* ctrl = sidebar();
  ASSERT_TRUE(ctrl);
  KvScrollView* scroll = section->organizerScrollView();
  ASSERT_GT(scroll->contentSizeOfScrollableContent().height(),
            scroll->documentVisibleRect().height() + 400)
      << "the sidebar is longer than its window";
  scroll->scrollToPoint(QPointF(0, ctrl->frameOfElement(rows[20]).top() + 1));
  QCoreApplication::processEvents();
  ASSERT_EQ(firstVisibleRow(), rows[20]);

  // A click on the row under the pointer selects it; an edit of an account changes nothing
  // of the sidebar's position.
  const auto clickRow = [&](KvCDAccount* account) {
    KvOrganizerGuiCtrl* current = sidebar();
    const QRectF frame = current->frameOfElement(account);
    QTest::mouseClick(current->organizerView(), Qt::LeftButton, Qt::NoModifier,
                      frame.center().toPoint());
    return section->selectedOrganizerElements() == QList<KvOrganizerElement>{account};
  };
  EXPECT_TRUE(clickRow(rows[22]));
  EXPECT_EQ(firstVisibleRow(), rows[20]) << "after a click";
  // Renamed in place (Return, the new title), then a click on another row: the title is stored,
  // the keyboard focus comes back to the sidebar, and the row aimed at is the one selected.
  QTest::keyClick(ctrl->organizerView(), Qt::Key_Return);
  KvOrganizerTitleEditor* editor = ctrl->organizerView()->titleEditor();
  ASSERT_TRUE(editor);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("Renamed"));
  EXPECT_TRUE(clickRow(rows[23]));
  EXPECT_EQ(rows[22]->title(), QStringLiteral("Renamed"));
  EXPECT_EQ(firstVisibleRow(), rows[20]) << "after a rename and a click";
  accounts->changeTitleForAccount(QStringLiteral("Renamed too"), rows[21]);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(firstVisibleRow(), rows[20]) << "after an edit";

  // Away to the contacts and back: the same rows show, and a click hits the row aimed at.
  controller->openContactsGui(nullptr);
  QCoreApplication::processEvents();
  controller->openAccountGui(nullptr);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(firstVisibleRow(), rows[20]) << "after a switch of section";
  EXPECT_TRUE(clickRow(rows[21]));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(firstVisibleRow(), rows[20]) << "after a click";
}

// An account dragged with the mouse onto a folder whose row the sidebar's foot cuts in half goes
// into the folder at the first try: let go over the part of the row that shows, the folder is
// highlighted and takes the account, as it does over a whole row. The drag runs through the
// window as the window system delivers it: the press and the moves to the window, the drag's
// events to the widget under the pointer.
TEST_F(AppOrganizerTest, AnAccountLetGoOnAFolderRowCutByTheSidebarsFootGoesIntoIt) {
  QList<KvCDAccount*> rows;
  for (int i = 0; i < 12; ++i)
    rows << addAccount(QStringLiteral("Account %1").arg(i, 2, 10, QLatin1Char('0')));
  KvCDAccountList* holidays = accounts->addNewAccountListToAccountList(nullptr);
  accounts->changeTitleForAccountList(QStringLiteral("Holidays"), holidays);
  accounts->changeIsOpenForAccountList(true, holidays);
  KvCDAccount* inside = accounts->addNewAccountToAccountList(holidays);
  accounts->changeTitleForAccount(QStringLiteral("Travel"), inside);
  for (int i = 12; i < 20; ++i)
    rows << addAccount(QStringLiteral("Account %1").arg(i, 2, 10, QLatin1Char('0')));
  KvAccountsSectionGuiCtrl* section = openFinances();
  ASSERT_TRUE(section);
  QWidget* window = controller->mainWindow();
  ASSERT_TRUE(window);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer);
  KvOrganizerGuiCtrl* ctrl = organizer->organizerCtrl();
  KvOrganizerMacView* view = ctrl->organizerView();
  KvScrollView* scroll = section->organizerScrollView();
  ASSERT_TRUE(view && scroll);

  QWindow* handle = window->windowHandle();
  ASSERT_TRUE(handle);

  // Drags the account and lets it go `below` points under the top of the folder's row, with the
  // row at the sidebar's foot and a little more than its upper half showing.
  const auto dragOntoCutFolder = [&](KvCDAccount* moved, double below) {
    const QRectF folderRow = ctrl->frameOfElement(holidays);
    ASSERT_GT(folderRow.height(), 0);
    const double visibleHeight = scroll->documentVisibleRect().height();
    ASSERT_GT(folderRow.top(), visibleHeight) << "the folder lies below the first screenful";
    scroll->scrollToPoint(QPointF(0, folderRow.top() + folderRow.height() * 0.6 - visibleHeight));
    QCoreApplication::processEvents();
    const QRectF visible = scroll->documentVisibleRect();
    ASSERT_LT(visible.bottom(), folderRow.bottom()) << "the sidebar's foot cuts the folder's row";
    ASSERT_GT(visible.bottom(), folderRow.top() + folderRow.height() / 2);
    const QPointF dropAt(folderRow.center().x(), folderRow.top() + below);
    ASSERT_LT(dropAt.y(), visible.bottom()) << "let go over what shows of the row";
    const QRectF movedRow = ctrl->frameOfElement(moved);
    ASSERT_TRUE(visible.contains(movedRow)) << "the dragged account shows whole";

    const QPoint windowDropAt = view->mapTo(window, dropAt.toPoint());
    bool highlighted = false;
    bool lineShown = true;
    int drags = 0;
    view->setDragBeginHandler([&](QDrag& drag) {
      ++drags;
      // The system's drag loop: the drag's events go to the widget under the pointer.
      QWidget* under = window->childAt(windowDropAt);
      while (under && !under->acceptDrops()) under = under->parentWidget();
      ASSERT_EQ(under, view) << "the sidebar lies under the pointer";
      const QPoint at = under->mapFrom(window, windowDropAt);
      QDragEnterEvent enter(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(under, &enter);
      ASSERT_TRUE(enter.isAccepted());
      QDragMoveEvent move(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(under, &move);
      EXPECT_TRUE(move.isAccepted());
      highlighted =
          ctrl->dragFolderLayer() && !ctrl->dragFolderLayer()->isHidden() &&
          ctrl->dragFolderLayer()->frame() == ctrl->frameOfElementIgnoreSpaces(holidays, true);
      lineShown = ctrl->dragLineLayer() && !ctrl->dragLineLayer()->isHidden();
      QDropEvent drop(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(under, &drop);
      EXPECT_TRUE(drop.isAccepted());
    });
    // Press on the account, then moves a fifth of a second apart, as a hand drags.
    const QPoint start = view->mapTo(window, movedRow.center().toPoint());
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(handle, start + QPoint(0, 3), 20);
    QTest::mouseMove(handle, start + QPoint(0, 8), 200);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, windowDropAt);
    view->setDragBeginHandler(nullptr);
    ASSERT_EQ(drags, 1) << "the drag began at the first try";
    EXPECT_TRUE(highlighted) << "the folder showed that it takes the account";
    EXPECT_FALSE(lineShown) << "no line placed the account beside the folder";
    EXPECT_EQ(moved->list(), holidays) << "the account went into the folder at the first try";
    EXPECT_EQ(holidays->listObjects().value(0), moved);
  };
  {
    SCOPED_TRACE("let go in the middle of what shows of the row");
    const double height = ctrl->frameOfElement(holidays).height();
    dragOntoCutFolder(rows[9], height * 0.3);
  }
  {
    SCOPED_TRACE("let go 10 points below the row's top");
    dragOntoCutFolder(rows[8], 10);
  }
}

TEST_F(AppOrganizerTest, TheEditBarMakesANewFolderInsideTheSelectedAccountsFolderAndSelectsIt) {
  KvCDAccountList* folder = accounts->addNewAccountListToAccountList(nullptr);
  accounts->changeTitleForAccountList(QStringLiteral("Household"), folder);
  accounts->changeIsOpenForAccountList(true, folder);
  KvCDAccount* inside = accounts->addNewAccountToAccountList(folder);
  accounts->changeTitleForAccount(QStringLiteral("Joint"), inside);
  KvAccountsSectionGuiCtrl* section = openFinances();
  ASSERT_TRUE(section);
  auto* bar = dynamic_cast<KvAppOrganizerEditBar*>(section->editBar());
  ASSERT_TRUE(bar && bar->bar());
  EXPECT_EQ(bar->bar()->openDatabaseMngr(), db.get());
  EXPECT_FALSE(bar->bar()->showSyncButton()) << "no online accounts";

  section->selectElement(inside);
  bar->bar()->addNewAccountList();
  const QList<KvOrganizerElement> selection = section->selectedOrganizerElements();
  ASSERT_EQ(selection.size(), 1);
  auto* created = dynamic_cast<KvCDAccountList*>(selection.first().object);
  ASSERT_TRUE(created);
  EXPECT_NE(created, folder);
  EXPECT_EQ(created->list(), folder);
}

// Opened again (as after a restart or the reopening that follows a WLAN sync), the bar shows
// "synchronise all" from what the database stores, without anything fetched or synchronised
// first; a click on it asks the bank for the account's turnover.
TEST(AppOrganizerSyncButton, ShowsOnReopeningAndAClickSynchronisesEveryAccount) {
  const QString password = QStringLiteral("Sync-All-Again");
  const QString pin = QStringLiteral("Pa:5?");
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, QString(), QStringLiteral("Household"), password, pin,
                             banked);
  ASSERT_FALSE(HasFatalFailure());
  KvCDatabaseManager* databases = delegate->mainAppManager()->theDatabaseManager();
  const QUrl url = banked.db->databaseURL();
  banked.db->setLastRunningSetupVersion(2);
  ASSERT_TRUE(banked.db->saveChanges(nullptr));
  banked.db->waitForCryptAndSyncThread();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first reopening" : "second reopening");
    databases->closeDatabaseAtURL(url);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, password));
    banked.db = databases->openDatabaseManagerForURL(url);
    ASSERT_TRUE(banked.db);
    auto* window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(banked.db->openDatabaseGuiCtrl());
    ASSERT_TRUE(window);
    window->openAccountGui(nullptr);
    auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
    ASSERT_TRUE(finances);
    // The account's list offers the transfer form in its header bar from what is stored too, also
    // where the opening itself showed the list again (the account chosen before), before the
    // database's banking caches were registered.
    auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
    if (round == 0) {
      auto* stored = dynamic_cast<KvCAccountsManager*>(banked.db->accountsManager());
      ASSERT_TRUE(stored && stored->allOnlineAccounts() &&
                  stored->allOnlineAccounts()->size() == 1);
      finances->selectElements({stored->allOnlineAccounts()->first()});
      pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
    }
    ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
    auto* header = dynamic_cast<KvTransactionListContentBar*>(
        pane->transactionListGuiCtrl()->contentHeaderBarView());
    ASSERT_TRUE(header && header->transferButton());
    auto* bar = dynamic_cast<KvAppOrganizerEditBar*>(finances->editBar());
    ASSERT_TRUE(bar && bar->bar());
    // Shown from what the database stores: nothing is fetched or synchronised for it.
    const qsizetype requests = bank.requestLines().size();
    EXPECT_TRUE(jobsRunUntil([&] { return bar->bar()->showSyncButton(); }, 5000));
    EXPECT_TRUE(jobsRunUntil([&] { return !header->transferButton()->isHidden(); }, 5000))
        << "no \"New transfer\" in the header bar";
    EXPECT_EQ(bank.requestLines().size(), requests) << "nothing asked of the bank";
    auto* accounts = dynamic_cast<KvCAccountsManager*>(banked.db->accountsManager());
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->countOfSyncableAccounts(), 1);
    banked.accounts = accounts;
    banked.online = dynamic_cast<KvCOnlineManager*>(banked.db->onlineManager());
    const auto online = accounts->allOnlineAccounts();
    ASSERT_TRUE(banked.online && online && online->size() == 1);
    banked.account = online->first();
  }
  auto* window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(banked.db->openDatabaseGuiCtrl());
  auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
  auto* bar = dynamic_cast<KvAppOrganizerEditBar*>(finances->editBar());
  ASSERT_TRUE(bar && bar->bar());
  window->mainWindow()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->mainWindow()));
  // Whatever automatic synchronisation the opening started ends first.
  ASSERT_TRUE(jobsRunUntil([&] {
    return !banked.online->isImportingForAccount(banked.account) && bar->bar()->showSyncButton();
  }));
  const qsizetype before = bank.requestLines().size();
  KvFunctionBarButton* sync = bar->bar()->syncButton();
  ASSERT_TRUE(sync && sync->isVisible());
  QTest::mouseClick(sync, Qt::LeftButton, {}, sync->rect().center());
  ASSERT_TRUE(jobsRunUntil([&] {
    const QStringList lines = bank.requestLines().mid(before);
    return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
      return line.contains(QStringLiteral("user1")) &&
             (line.contains(QStringLiteral("HKKAZ")) || line.contains(QStringLiteral("HKCAZ")) ||
              line.contains(QStringLiteral("HKSAL")));
    });
  })) << bank.requestLines().mid(before).join(QStringLiteral("; ")).toStdString();
  kvtest::closeBankedDatabase(*delegate, banked);
}

}  // namespace
