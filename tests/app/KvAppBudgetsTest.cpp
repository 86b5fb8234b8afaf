// The budget pane end to end: the real window offscreen on the shared fixture database with
// budgets, opened with a password. Each budget selected in the sidebar shows the pane in the
// window's content area; the bars of the budgets by categories agree with the ledger program
// over a journal of the same entries; a filter changed in its popover recomputes and redraws,
// undo restores it and reopening the database keeps it.

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QEnterEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>

#include "AppWindowTestSupport.h"
#include "BRChartDataSource.h"
#include "DarkThemeSwitch.h"
#include "GuiFixtureBudgets.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAnalyserObjectAccountsGuiCtrl.h"
#include "KvAnalyserObjectAccountsTitleCell.h"
#include "KvAnalyserObjectCategoriesGuiCtrl.h"
#include "KvAnalyserObjectCategoryCell.h"
#include "KvAnalyserObjectContactsGuiCtrl.h"
#include "KvAnalyserObjectTagsGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppOrganizer.h"
#include "KvAppOrganizerEditBar.h"
#include "KvAppServices.h"
#include "KvBudgetGuiCtrl.h"
#include "TestEnvironment.h"
#include "KvPopover.h"
#include "KvBudgetSettingsGuiCtrl.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDStock.h"
#include "KvCheckbox.h"
#include "KvEntryWrapperCell.h"
#include "KvAmountView.h"
#include "KvTitleLabel.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvCTransactionsManager.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerEditBar.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvOsxDBWindow.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvViewBorderedContainerView.h"
#include "LedgerJournal.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

namespace {

const QString kPassword = QStringLiteral("Budg3t-Pane!");

bool waitFor(const std::function<bool()>& done, int ms = 30000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class BudgetsEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvAppServices::installServices();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{screen.adjusted(0, 25, 0, 0), screen});
    open();
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    fixture = guifixture::buildFixtureDatabase(accounts, tm, 56, 400);
    budgets = guifixture::buildFixtureBudgets(
        dynamic_cast<KvCCategoryManager*>(db->categoryManager()), bm, tm, fixture);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(db->saveChanges(nullptr));
    showWindow();
  }
  void TearDown() override {
    close();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Budgets.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    db->setLastRunningSetupVersion(2);
    bm = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
    ASSERT_TRUE(bm);
  }
  void showWindow() {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openAccountGui(nullptr);
    section = dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
    ASSERT_TRUE(section);
  }
  void close() {
    if (!db) return;
    section = nullptr;
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(true, false);
    db.reset();
    controller.reset();
    bm = nullptr;
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  bool settle() {
    return waitFor([&] { return !bm->isComputing(); });
  }
  KvBudgetGuiCtrl* select(kvp::ManagedObject* element) {
    section->selectElement(element);
    EXPECT_TRUE(settle());
    QCoreApplication::processEvents();
    return dynamic_cast<KvBudgetGuiCtrl*>(section->currentContentCtrl());
  }
  // The January budget selected and its window shown; null when either fails.
  KvBudgetGuiCtrl* showJanuary() {
    KvBudgetGuiCtrl* pane = select(budgets.january);
    if (!pane || !pane->contentViewOfPane()) return nullptr;
    QWidget* window = pane->contentViewOfPane()->window();
    window->show();
    return QTest::qWaitForWindowExposed(window) ? pane : nullptr;
  }
  // The sums per category name of a budget's category bars.
  static std::map<QString, kvp::Decimal> bars(BRChartDataSource& chart) {
    std::map<QString, kvp::Decimal> sums;
    for (uint64_t row = 0; row < chart.rows(); ++row)
      sums[chart.rowLabelAtIndex(row).value_or(QString()).section(QLatin1Char('\n'), 0, 0)] =
          chart.exactValueAtRowColumn(row, 0).value_or(kvp::Decimal::notANumber());
    return sums;
  }
  // The ledger program's sum per category over the budget's period of the plain entries of the
  // counted accounts (expenses: the negative ones; income: the positive ones).
  std::map<QString, kvp::Decimal> ledgerSums(KvCDBudget* budget) {
    QList<ledgerjournal::Posting> postings;
    const bool expenses = budget->budget_type() == 0;
    for (KvCDAccount* account : fixture.accounts) {
      if (!account->included_in_funds() || account->old_account()) continue;
      for (KvCDDayBalance* day : account->day_balances())
        for (KvCDEntry* entry : day->entries()) {
          if (!entry->is_active() || !entry->category()) continue;
          const kvp::Decimal amount = entry->amount();
          if (expenses ? !(amount < kvp::Decimal::zero()) : !(amount > kvp::Decimal::zero()))
            continue;
          postings << ledgerjournal::Posting{entry->date().toLocalTime().date(),
                                             QStringLiteral("Cat:") + entry->category()->name(),
                                             amount};
        }
    }
    std::map<QString, kvp::Decimal> sums;
    for (const auto& [name, sum] : ledgerjournal::balances(
             postings, QStringLiteral("^Cat"),
             {QStringLiteral("-b"),
              budget->start_date().date().toString(QStringLiteral("yyyy/MM/dd")),
              QStringLiteral("-e"),
              budget->end_date().date().addDays(1).toString(QStringLiteral("yyyy/MM/dd"))}))
      if (!sum.isZero()) sums[name.mid(4)] = sum;
    return sums;
  }

  // The screen in points.
  QRectF screen{0, 0, 1920, 1080};
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  KvAccountsSectionGuiCtrl* section = nullptr;
  KvCBudgetManager* bm = nullptr;
  guifixture::FixtureDatabase fixture;
  guifixture::FixtureBudgets budgets;
};

TEST_F(BudgetsEndToEnd, EveryBudgetShowsInTheContentAreaAndItsBarsAgreeWithTheLedger) {
  for (KvCDBudget* budget : {budgets.food, budgets.salary, budgets.loss, budgets.profit,
                             budgets.people, budgets.holiday, budgets.dollars, budgets.january}) {
    SCOPED_TRACE(budget->name().toStdString());
    KvBudgetGuiCtrl* pane = select(budget);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->contentView());
    EXPECT_EQ(pane->contentView()->parentWidget(), section->currentContentView());
    EXPECT_TRUE(pane->contentView()->isVisible());
    EXPECT_EQ(pane->contentView()->size(), section->currentContentView()->size());
    EXPECT_EQ(pane->titleLabel()->text(), budget->name());
    EXPECT_EQ(pane->currentBudgets(), QList<KvCDBudget*>{budget});
    ASSERT_FALSE(pane->chartDataSources().empty());
    // The entries counted, newest first, as the manager cached them.
    ASSERT_EQ(pane->relevantTransactions().size(),
              size_t(budget->cachedRelevantTransactions.size()));
    for (size_t i = 1; i < pane->relevantTransactions().size(); ++i)
      EXPECT_GE(pane->relevantTransactions()[i - 1].date, pane->relevantTransactions()[i].date);
    const bool breakdown = (budget->budget_type() == 0 || budget->budget_type() == 2) &&
                           (budget->use_categories() || budget->use_contacts());
    if (!breakdown) {
      // The used amount: the amount less what the manager left.
      const kvp::Decimal used = budget->budget_amount().subtracting(
          budget->budget_remaining_amount(), KvCNumberFormatter::standardKavaroNumberHandler());
      EXPECT_EQ(pane->chartDataSources().front()->exactValueAtRowColumn(0, 0), std::optional(used));
    }
  }
  // Every bar of the budgets by categories in the home currency is the ledger's sum.
  for (KvCDBudget* budget : {budgets.food, budgets.salary}) {
    SCOPED_TRACE(budget->name().toStdString());
    KvBudgetGuiCtrl* pane = select(budget);
    ASSERT_TRUE(pane);
    std::map<QString, kvp::Decimal> shown = bars(*pane->chartDataSources().front());
    shown.erase(kvp::tr("_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES", "KvCoreLocalizable"));
    const std::map<QString, kvp::Decimal> oracle = ledgerSums(budget);
    ASSERT_FALSE(oracle.empty());
    EXPECT_EQ(shown, oracle);
  }
  // A folder with a sub-folder: one chart row per budget of both levels, depth first in folder
  // order (the sub-folder came first).
  KvBudgetGuiCtrl* pane = select(budgets.monthly);
  ASSERT_TRUE(pane);
  ASSERT_TRUE(pane->chartsTableView());
  EXPECT_EQ(pane->currentBudgets(),
            (QList<KvCDBudget*>{budgets.people, budgets.holiday, budgets.loss, budgets.profit}));
  EXPECT_GE(pane->chartsTableView()->numberOfRows(), 4);
}

TEST_F(BudgetsEndToEnd, AFilterChangedInItsPopoverRecomputesUndoesAndIsKept) {
  KvBudgetGuiCtrl* pane = select(budgets.food);
  ASSERT_TRUE(pane);
  const std::map<QString, kvp::Decimal> before = bars(*pane->chartDataSources().front());
  ASSERT_GT(before.size(), 2u);
  // Only "Rent": the all-checkbox off, then the row of Rent clicked.
  pane->showBudgetCategoriesSettings(pane->categoriesSettingsBtn());
  KvAnalyserObjectCategoriesGuiCtrl* popover = pane->categoriesSettingsCtrl();
  ASSERT_TRUE(popover && popover->isShowing());
  auto rowOf = [&](const QString& title) -> int {
    for (size_t i = 0; i < popover->objectsArray().size(); ++i) {
      const KvAnalyserObjectRow& row = popover->objectsArray()[i];
      if (row.kind == KvAnalyserObjectRow::Kind::Title && row.title == title) return int(i);
      if (row.kind == KvAnalyserObjectRow::Kind::Object &&
          static_cast<KvCDCategory*>(row.object)->name() == title)
        return int(i);
    }
    return -1;
  };
  auto* title = dynamic_cast<KvAnalyserObjectAccountsTitleCell*>(
      popover->tableView()->osxTableView()->viewAtRow(
          rowOf(kvp::tr("_CATEGORIES", "KvCoreLocalizable"))));
  ASSERT_TRUE(title);
  QTest::mouseClick(title->allCheckbox(), Qt::LeftButton);
  EXPECT_FALSE(budgets.food->is_all_categories());
  KvOsxTableView* inner = popover->tableView()->osxTableView();
  popover->toggleIndicatorForCategory(budgets.categories[3]);  // open "Home"
  const int rent = rowOf(QStringLiteral("Rent"));
  ASSERT_GE(rent, 0);
  inner->scrollRowToVisible(rent);
  auto* rentCell = dynamic_cast<KvAnalyserObjectCategoryCell*>(inner->viewAtRow(rent));
  ASSERT_TRUE(rentCell);
  // A click on the name toggles the category like its checkbox.
  QTest::mouseClick(rentCell->invisibleOverlayButton(), Qt::LeftButton);
  EXPECT_EQ(budgets.food->categories(), QList<KvCDCategory*>{budgets.categories[4]});
  ASSERT_TRUE(settle());
  std::map<QString, kvp::Decimal> after = bars(*pane->chartDataSources().front());
  after.erase(kvp::tr("_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES", "KvCoreLocalizable"));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.begin()->first, QStringLiteral("Rent"));
  EXPECT_EQ(after.begin()->second, before.at(QStringLiteral("Rent")));
  popover->closeSettings();

  // Undo puts the category back out and the bars with it.
  db->managedObjectContext()->undoManager()->undo();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(budgets.food->categories().isEmpty());
  pane = select(budgets.food);
  ASSERT_TRUE(pane);
  EXPECT_GT(pane->chartDataSources().front()->rows(), 1u);

  // Stored again, saved and reopened: the filter is kept.
  bm->changeIsAllCategoriesForAnalyserObject(false, budgets.food);
  bm->addCategoryToAnalyserObject(budgets.categories[4], budgets.food);
  ASSERT_TRUE(settle());
  const QString name = budgets.food->name();
  close();
  open();
  KvCDBudget* reopened = nullptr;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Budget"));
  for (kvp::ManagedObject* object : db->managedObjectContext()
                                        ->executeFetchRequest(request, nullptr)
                                        .value_or(QList<kvp::ManagedObject*>()))
    if (auto* budget = dynamic_cast<KvCDBudget*>(object); budget && budget->name() == name)
      reopened = budget;
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(reopened->is_all_categories());
  ASSERT_EQ(reopened->categories().size(), 1);
  EXPECT_EQ(reopened->categories().first()->name(), QStringLiteral("Rent"));
}

}  // namespace

namespace {

// The accounts, contacts and tags popovers: a click on their first checkbox changes the filter,
// the pane redraws from the recomputation, and undo restores it.
TEST_F(BudgetsEndToEnd, TheOtherFilterPopoversRecomputeByClicksAndUndo) {
  auto usedAmount = [&](KvBudgetGuiCtrl* pane) {
    return pane->chartDataSources().front()->exactValueAtRowColumn(0, 0).value_or(
        kvp::Decimal::notANumber());
  };
  kvp::UndoManager* undo = db->managedObjectContext()->undoManager();

  // Accounts: no group counted any more, nothing used.
  KvBudgetGuiCtrl* pane = select(budgets.january);
  ASSERT_TRUE(pane);
  const kvp::Decimal usedBefore = usedAmount(pane);
  ASSERT_FALSE(usedBefore.isZero());
  pane->showBudgetAccountSettings(pane->accountSettingsBtn());
  KvAnalyserObjectAccountsGuiCtrl* accounts = pane->accountSettingsCtrl();
  ASSERT_TRUE(accounts && accounts->isShowing());
  auto* activeTitle = dynamic_cast<KvAnalyserObjectAccountsTitleCell*>(
      accounts->tableView()->osxTableView()->viewAtRow(0));
  ASSERT_TRUE(activeTitle);
  QTest::mouseClick(activeTitle->allCheckbox(), Qt::LeftButton);
  EXPECT_FALSE(budgets.january->is_auto_active_accounts());
  ASSERT_TRUE(settle());
  EXPECT_TRUE(usedAmount(pane).isZero());
  accounts->closeSettings();
  undo->undo();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(budgets.january->is_auto_active_accounts());
  EXPECT_EQ(usedAmount(pane), usedBefore);

  // Contacts: the filter off, the contact bars give way to the amount chart.
  pane = select(budgets.people);
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->chartDataSources().front()->chartSubtitle(),
            kvp::tr("_CONTACTS", "KvCoreLocalizable"));
  pane->showBudgetContactSettings(pane->contactSettingsBtn());
  ASSERT_TRUE(pane->contactSettingsCtrl()->isShowing());
  QTest::mouseClick(pane->contactSettingsCtrl()->useContactsCheckbox(), Qt::LeftButton);
  EXPECT_FALSE(budgets.people->use_contacts());
  ASSERT_TRUE(settle());
  EXPECT_EQ(pane->chartDataSources().front()->rows(), 1u);
  EXPECT_TRUE(pane->chartDataSources().front()->chartSubtitle().isEmpty());
  pane->contactSettingsCtrl()->closeSettings();
  undo->undo();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(budgets.people->use_contacts());

  // Tags: no entry carries "holiday"; without the tag filter every expense counts.
  pane = select(budgets.holiday);
  ASSERT_TRUE(pane);
  EXPECT_TRUE(usedAmount(pane).isZero());
  pane->showBudgetTagsSettings(pane->tagsSettingsBtn());
  ASSERT_TRUE(pane->tagsSettingsCtrl()->isShowing());
  QTest::mouseClick(pane->tagsSettingsCtrl()->useTagsCheckbox(), Qt::LeftButton);
  EXPECT_FALSE(budgets.holiday->use_tags());
  ASSERT_TRUE(settle());
  EXPECT_FALSE(usedAmount(pane).isZero());
  pane->tagsSettingsCtrl()->closeSettings();
  undo->undo();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(budgets.holiday->use_tags());
  EXPECT_TRUE(usedAmount(pane).isZero());
}

// The filter buttons stand on the pane's see-through bar over the foot of the entry list: each
// one shows against the list's ground in either theme once the pointer is over the pane, and a
// real click on it opens its popover.
TEST_F(BudgetsEndToEnd, TheFilterButtonsShowOverTheEntryListAndOpenByAClick) {
  KvBudgetGuiCtrl* pane = showJanuary();
  ASSERT_TRUE(pane);
  QWidget* content = pane->contentViewOfPane();
  QWidget* window = content->window();
  const QRect list(pane->borderView()->mapTo(content, QPoint(0, 0)), pane->borderView()->size());
  kvtest::DarkThemeSwitch themes;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark theme" : "standard theme");
    themes.use(dark);
    QCoreApplication::processEvents();
    // The pointer comes over the pane: the bar shows.
    QTest::mouseMove(content, list.center());
    QEnterEvent enter(QPointF(list.center()), QPointF(content->mapTo(window, list.center())),
                      QPointF(content->mapToGlobal(list.center())));
    QCoreApplication::sendEvent(content, &enter);
    ASSERT_TRUE(waitFor([&] { return pane->functionBar()->alphaValue() >= 1.0; }, 5000));
    const QImage picture = content->grab().toImage();
    const double ratio = picture.devicePixelRatio();
    const struct {
      const char* name;
      KvFunctionBarButton* button;
    } buttons[] = {{"accounts", pane->accountSettingsBtn()},
                   {"contacts", pane->contactSettingsBtn()},
                   {"categories", pane->categoriesSettingsBtn()},
                   {"tags", pane->tagsSettingsBtn()}};
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.name);
      ASSERT_TRUE(b.button && b.button->isVisible());
      const QRect frame(b.button->mapTo(content, QPoint(0, 0)), b.button->size());
      EXPECT_TRUE(list.intersects(frame)) << "the bar lies over the foot of the list";
      // The ground is the colour most of the button's square shows; the icon is what differs
      // from it clearly.
      const QRect pixels(frame.topLeft() * ratio, frame.size() * ratio);
      std::map<QRgb, int> counts;
      for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) ++counts[picture.pixel(x, y)];
      const QRgb ground =
          std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
          })->first;
      int clear = 0;
      for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
          if (std::abs(qGray(picture.pixel(x, y)) - qGray(ground)) >= 80) ++clear;
      EXPECT_GE(clear, int(20 * ratio * ratio)) << "the icon stands out from its ground";
    }
  }
  // A click where the tags button shows opens the tags popover; a second closes it.
  QTest::mouseClick(pane->tagsSettingsBtn(), Qt::LeftButton);
  ASSERT_TRUE(pane->tagsSettingsCtrl());
  EXPECT_TRUE(pane->tagsSettingsCtrl()->isShowing());
  QTest::mouseClick(pane->tagsSettingsBtn(), Qt::LeftButton);
  EXPECT_FALSE(pane->tagsSettingsCtrl()->isShowing());
}

// A press on a sidebar account while the category filter is open closes the filter and the
// click chooses the account, also where the machine is slower than the hand: the button comes
// up while the filter is still closing, and the window system reports that to the window that
// held the pointer then (an open popup holds it). Escape closes the filter as well.
TEST_F(BudgetsEndToEnd, AClickOnASidebarAccountWhileTheFilterClosesSlowlyChoosesTheAccount) {
  KvBudgetGuiCtrl* pane = showJanuary();
  ASSERT_TRUE(pane);
  QWidget* window = pane->contentViewOfPane()->window();
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer && organizer->organizerCtrl());
  KvOrganizerGuiCtrl* sidebar = organizer->organizerCtrl();
  // An account whose row shows in the window.
  QWidget* rows = sidebar->organizerView();
  KvCDAccount* account = nullptr;
  QPoint onAccount;
  for (KvCDAccount* candidate : fixture.accounts) {
    const QPoint at = rows->mapToGlobal(sidebar->frameOfElement(candidate).center().toPoint());
    const QWidget* shown = window->childAt(window->mapFromGlobal(at));
    if (shown && (shown == rows || rows->isAncestorOf(shown))) {
      account = candidate;
      onAccount = at;
      break;
    }
  }
  ASSERT_TRUE(account);
  const auto openFilter = [&]() -> QWidget* {
    pane->showBudgetCategoriesSettings(pane->categoriesSettingsBtn());
    KvAnalyserObjectCategoriesGuiCtrl* filter = pane->categoriesSettingsCtrl();
    return filter && filter->isShowing() && filter->popover() ? filter->popover()->popupWindow()
                                                              : nullptr;
  };

  QWidget* popup = openFilter();
  ASSERT_TRUE(popup && popup->isVisible());
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !pane->categoriesSettingsCtrl()->isShowing(); }, 5000));

  const QPointer<QWidget> reopened = openFilter();
  ASSERT_TRUE(reopened && reopened->isVisible());
  ASSERT_FALSE(reopened->geometry().contains(onAccount));
  ASSERT_NE(section->selectedOrganizerElements(), QList<KvOrganizerElement>{account});
  // The button comes up while the filter closes; the report waits in the queue until the press
  // is handled, as the window system's does.
  int letGo = 0;
  KvPopover::setWhileClosingForTesting([&] {
    if (letGo++) return;
    QWidget* holder = QApplication::activePopupWidget();
    const QPointer<QWindow> to = holder ? holder->windowHandle() : window->windowHandle();
    QMetaObject::invokeMethod(
        qApp,
        [to, onAccount] {
          if (to) QTest::mouseRelease(to, Qt::LeftButton, {}, to->mapFromGlobal(onAccount));
        },
        Qt::QueuedConnection);
  });
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(onAccount));
  const bool chosen = waitFor(
      [&] { return section->selectedOrganizerElements() == QList<KvOrganizerElement>{account}; },
      5000);
  KvPopover::setWhileClosingForTesting({});
  EXPECT_EQ(letGo, 1);
  EXPECT_TRUE(!reopened || !reopened->isVisible()) << "the filter closes";
  EXPECT_TRUE(chosen) << "the click chose the account";
  EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
}

}  // namespace

namespace {

// A screen of 1600 × 1000 pixels, at the ratio the tests run at.
class BudgetsOnASmallScreen : public BudgetsEndToEnd {
 protected:
  BudgetsOnASmallScreen() {
    const double ratio = qApp->devicePixelRatio();
    screen = QRectF(0, 0, 1600 / ratio, 1000 / ratio);
  }
};

// The window on a screen of 1600 × 1000 pixels, the pointer moving over the entry list: the bar
// stays while the pointer moves over the pane; each filter button stands uncovered over the
// foot of the list inside the pane, in either theme; a real click where it shows opens its
// popover and a second one closes it. KV_SCREENSHOT_DIR keeps the pictures.
TEST_F(BudgetsOnASmallScreen, TheFilterButtonsShowUncoveredOverTheListAndOpenWhereTheyShow) {
  KvBudgetGuiCtrl* pane = showJanuary();
  ASSERT_TRUE(pane);
  QWidget* content = pane->contentViewOfPane();
  QWidget* window = content->window();
  KvFunctionBar* bar = pane->functionBar();
  const auto inWindow = [window](QWidget* widget) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
  };
  const QRect list = inWindow(pane->borderView());
  const QRect visiblePane(content->mapTo(window, content->visibleRegion().boundingRect().topLeft()),
                          content->visibleRegion().boundingRect().size());
  ASSERT_GT(list.height(), 0);

  // The pointer comes over the list: the bar fades in; every move over the list (a view of its
  // own inside the pane) restarts the wait before it fades out again.
  QTest::mouseMove(window->windowHandle(), list.center());
  ASSERT_TRUE(waitFor([&] { return bar->alphaValue() >= 1.0; }, 5000));
  for (const QPoint step : {QPoint(12, 3), QPoint(-30, 8), QPoint(5, -10)}) {
    bar->invalidateAutoHideTimer();
    QTest::mouseMove(window->windowHandle(), list.center() + step);
    EXPECT_TRUE(bar->isAutoHideTimerActive()) << "a move over the list restarts the wait";
    EXPECT_EQ(bar->targetAlphaValue(), 1.0);
  }

  const struct {
    const char* name;
    KvFunctionBarButton* button;
    std::function<bool()> showing;
  } buttons[] = {
      {"accounts", pane->accountSettingsBtn(),
       [&] { return pane->accountSettingsCtrl() && pane->accountSettingsCtrl()->isShowing(); }},
      {"contacts", pane->contactSettingsBtn(),
       [&] { return pane->contactSettingsCtrl() && pane->contactSettingsCtrl()->isShowing(); }},
      {"categories", pane->categoriesSettingsBtn(),
       [&] {
         return pane->categoriesSettingsCtrl() && pane->categoriesSettingsCtrl()->isShowing();
       }},
      {"tags", pane->tagsSettingsBtn(),
       [&] { return pane->tagsSettingsCtrl() && pane->tagsSettingsCtrl()->isShowing(); }}};
  kvtest::DarkThemeSwitch themes;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark theme" : "standard theme");
    themes.use(dark);
    QTest::mouseMove(window->windowHandle(), list.center());
    ASSERT_TRUE(waitFor([&] { return bar->alphaValue() >= 1.0; }, 5000));
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.name);
      ASSERT_TRUE(b.button);
      EXPECT_TRUE(b.button->isVisible());
      const QRect frame = inWindow(b.button);
      EXPECT_TRUE(visiblePane.contains(frame)) << "inside the pane";
      EXPECT_TRUE(list.intersects(frame)) << "over the foot of the list";
      QWidget* hit = window->childAt(frame.center());
      EXPECT_TRUE(hit == b.button || (hit && b.button->isAncestorOf(hit)))
          << (hit ? hit->metaObject()->className() : "nothing") << " covers it";
    }
    if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty())
      window->grab().save(QDir(folder).filePath(QStringLiteral("budget-filter-buttons-%1-x%2.png")
                                                    .arg(dark ? "dark" : "light")
                                                    .arg(window->devicePixelRatio())));
  }

  // A click where each button shows opens its popover; a second click closes it. The clicks go
  // to the window, which hands them to whatever lies under the point.
  QWindow* at = window->windowHandle();
  ASSERT_TRUE(at);
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    const QPoint middle = inWindow(b.button).center();
    QTest::mouseMove(at, middle);
    QTest::mouseClick(at, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(waitFor(b.showing, 5000)) << "the popover opens";
    QTest::mouseClick(at, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(waitFor([&] { return !b.showing(); }, 5000)) << "the popover closes";
  }
}

}  // namespace

namespace {

// A screen of 640 × 400 points: 1280 × 800 pixels at ratio 2, where the window fills the screen.
class BudgetsOnATinyScreen : public BudgetsEndToEnd {
 protected:
  BudgetsOnATinyScreen() { screen = QRectF(0, 0, 640, 400); }
};

// A budget folder's chart rows on a screen too low for them: the wheel turned over the rows
// (the pointer over a chart) scrolls the table, and turned on, brings the last row whole into
// sight above the pane's function bar; the wheel turned back brings the first row back.
TEST_F(BudgetsOnATinyScreen, TheFolderChartsScrollByTheWheelUntilTheLastRowShowsAboveTheBar) {
  KvBudgetGuiCtrl* pane = select(budgets.monthly);
  ASSERT_TRUE(pane && pane->contentViewOfPane());
  QWidget* window = pane->contentViewOfPane()->window();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  KvTableView* table = pane->chartsTableView();
  ASSERT_TRUE(table);
  KvOsxTableView* rows = table->osxTableView();
  const int count = table->numberOfRows();
  ASSERT_GE(count, 4);
  const QRect seen = kvtest::seenRect(table);
  ASSERT_LT(seen.height(), count * KvBudgetGuiCtrl::kChartRowHeight) << "every row shows at once";
  // Rows in the window's coordinates, as they show now.
  const auto rowInWindow = [&](int row) {
    const QRectF rect = rows->rectOfRow(row).translated(0, -rows->scrollOffset());
    return QRectF(QPointF(rows->mapTo(window, rect.topLeft().toPoint())), rect.size());
  };
  const QRect bar = kvtest::frameInWindow(pane->functionBar());
  const auto lastShowsAboveTheBar = [&] {
    const QRectF last = rowInWindow(count - 1);
    return last.top() >= seen.top() && last.bottom() <= bar.top();
  };
  ASSERT_FALSE(lastShowsAboveTheBar());

  // The pointer over the first chart.
  const QPoint over(seen.center().x(), seen.top() + 40);
  QWidget* under = window->childAt(over);
  ASSERT_TRUE(under);
  const double before = rows->scrollOffset();
  EXPECT_TRUE(kvtest::turnWheelAt(window, over, -120))
      << under->metaObject()->className() << " under the pointer keeps the wheel";
  EXPECT_GT(rows->scrollOffset(), before) << "a notch down scrolls the rows";
  for (int notch = 0; notch < 100 && !lastShowsAboveTheBar(); ++notch)
    kvtest::turnWheelAt(window, over, -120);
  const QRectF last = rowInWindow(count - 1);
  EXPECT_TRUE(lastShowsAboveTheBar())
      << "the last row " << last.top() << "…" << last.bottom() << ", the bar from " << bar.top();
  kvtest::DarkThemeSwitch themes;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark theme" : "standard theme");
    themes.use(dark);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lastShowsAboveTheBar());
    if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty())
      window->grab().save(
          QDir(folder).filePath(QStringLiteral("budget-folder-charts-end-%1-x%2.png")
                                    .arg(dark ? "dark" : "light")
                                    .arg(window->devicePixelRatio())));
  }
  for (int notch = 0; notch < 100 && rows->scrollOffset() > 0; ++notch)
    kvtest::turnWheelAt(window, over, 120);
  EXPECT_EQ(rows->scrollOffset(), 0.0);
}

// One budget with a category and a contact chart on a screen too low for its charts, status
// sentence and entry list at once: the wheel turned over the first chart scrolls the pane until
// the list shows whole, at a usable height, above the function bar, the bar staying at the
// pane's foot; the wheel turned back brings the title back where it was.
TEST_F(BudgetsOnATinyScreen, ABudgetsPartsScrollByTheWheelUntilTheEntryListShowsAboveTheBar) {
  bm->changeUseContactsForAnalyserObject(true, budgets.food);
  ASSERT_TRUE(settle());
  KvBudgetGuiCtrl* pane = select(budgets.food);
  ASSERT_TRUE(pane && pane->contentViewOfPane());
  QWidget* content = pane->contentViewOfPane();
  QWidget* window = content->window();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_EQ(pane->chartViews().size(), 2u);
  QWidget* list = pane->borderView();
  ASSERT_TRUE(list->isVisible()) << "the budget has entries";
  const QRect paneSeen = kvtest::seenRect(content);
  const QRect bar = kvtest::frameInWindow(pane->functionBar());
  EXPECT_EQ(bar.bottom(), paneSeen.bottom()) << "the bar at the pane's foot";
  const auto listShows = [&] {
    const QRect frame = kvtest::frameInWindow(list);
    return frame.height() >= 150 && frame.top() >= paneSeen.top() && frame.bottom() < bar.top();
  };
  ASSERT_FALSE(listShows()) << "the pane is low enough to need scrolling";
  const QRect titleBefore = kvtest::frameInWindow(pane->titleLabel());

  const QPoint over = kvtest::frameInWindow(pane->chartViews().front()).center();
  ASSERT_TRUE(paneSeen.contains(over));
  EXPECT_TRUE(kvtest::turnWheelAt(window, over, -120)) << "the pane keeps the wheel";
  EXPECT_LT(kvtest::frameInWindow(pane->titleLabel()).top(), titleBefore.top())
      << "a notch down scrolls the pane";
  for (int notch = 0; notch < 100 && !listShows(); ++notch) {
    const QPoint at = paneSeen.center();
    kvtest::turnWheelAt(window, at, -120);
  }
  const QRect shown = kvtest::frameInWindow(list);
  EXPECT_TRUE(listShows()) << "the list " << shown.top() << "…" << shown.bottom()
                           << ", the bar from " << bar.top();
  EXPECT_EQ(kvtest::frameInWindow(pane->functionBar()), bar) << "the bar stays";
  kvtest::DarkThemeSwitch themes;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark theme" : "standard theme");
    themes.use(dark);
    QCoreApplication::processEvents();
    EXPECT_TRUE(listShows());
    if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty())
      window->grab().save(QDir(folder).filePath(QStringLiteral("budget-parts-end-%1-x%2.png")
                                                    .arg(dark ? "dark" : "light")
                                                    .arg(window->devicePixelRatio())));
  }
  for (int notch = 0; notch < 100 && kvtest::frameInWindow(pane->titleLabel()) != titleBefore;
       ++notch)
    kvtest::turnWheelAt(window, over, 120);
  EXPECT_EQ(kvtest::frameInWindow(pane->titleLabel()), titleBefore);
}

}  // namespace

namespace {

// Set by the test below for its child runs on offscreen screens of a given size.
const char* const kSettingsScreenChildVariable = "KV_BUDGET_SETTINGS_SCREEN_CHILD";

// The window laid out on the screen the program runs on.
class BudgetsOnTheScreen : public BudgetsEndToEnd {
 protected:
  BudgetsOnTheScreen() { screen = QRectF(QGuiApplication::primaryScreen()->geometry()); }
};

// The budget's settings popover, opened by a click on its button low at the right of the pane,
// shows whole inside the screen's available area: nothing runs off the top, and the name's label
// and field show. KV_SCREENSHOT_DIR keeps the picture. Runs in the children of the test below.
TEST_F(BudgetsOnTheScreen, TheSettingsPopoverShowsWholeInsideTheScreen) {
  if (!qEnvironmentVariableIsSet(kSettingsScreenChildVariable))
    GTEST_SKIP() << "started on a screen of its own by BudgetsOnScreens";
  KvBudgetGuiCtrl* pane = showJanuary();
  ASSERT_TRUE(pane && pane->budgetSettingsBtn());
  QTest::mouseClick(pane->budgetSettingsBtn(), Qt::LeftButton);
  KvBudgetSettingsGuiCtrl* settings = pane->budgetSettingsCtrl();
  ASSERT_TRUE(settings && settings->isShowing() && settings->popover());
  QWidget* popup = settings->popover()->popupWindow();
  ASSERT_TRUE(popup && popup->isVisible());
  const QRect area = popup->screen()->availableGeometry();
  const QRect placed = popup->geometry();
  EXPECT_TRUE(area.contains(placed))
      << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height()
      << " on " << area.width() << "x" << area.height();
  const auto onScreen = [](const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  };
  for (const QWidget* name : {static_cast<const QWidget*>(settings->titleLabel()),
                              static_cast<const QWidget*>(settings->titleTextField())}) {
    ASSERT_TRUE(name && name->isVisible());
    EXPECT_TRUE(placed.contains(onScreen(name))) << name->metaObject()->className();
    EXPECT_TRUE(area.contains(onScreen(name))) << name->metaObject()->className();
  }
  if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty())
    popup->grab().save(QDir(folder).filePath(QStringLiteral("budget-settings-popover-%1x%2-x%3.png")
                                                 .arg(area.width())
                                                 .arg(area.height())
                                                 .arg(popup->devicePixelRatio())));
}

}  // namespace

// The budget's settings on screens of 1600 x 1000 and 1280 x 800 pixels at ratio 1 and 2, each
// in a child run of this program on an offscreen screen of that size.
TEST(BudgetsOnScreens, TheSettingsPopoverShowsWholeOnSmallScreensAtRatioOneAndTwo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& [width, height, ratio] :
       {std::tuple{1600, 1000, "1"}, {1600, 1000, "2"}, {1280, 800, "1"}, {1280, 800, "2"}}) {
    SCOPED_TRACE(
        QStringLiteral("%1 x %2 at ratio %3").arg(width).arg(height).arg(ratio).toStdString());
    const QString config = QDir(dir.path()).filePath(QStringLiteral("screens.json"));
    {
      QFile file(config);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1,)"
                                R"( "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,)"
                                R"( "dpr": 1}]})")
                     .arg(width)
                     .arg(height)
                     .toUtf8());
    }
    QProcessEnvironment environment = kvtest::childTestEnvironment();
    environment.insert(QString::fromLatin1(kSettingsScreenChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(ratio));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral(
            "--gtest_filter=BudgetsOnTheScreen.TheSettingsPopoverShowsWholeInsideTheScreen")});
    QByteArray said;
    kvtest::waitUntil(
        [&] {
          said += child.readAll();
          return child.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(180));
    said += child.readAll();
    if (child.state() != QProcess::NotRunning) {
      child.kill();
      child.waitForFinished(10000);
      FAIL() << "the child did not end\n" << said.toStdString();
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test") && !said.contains("SKIPPED"))
        << said.toStdString();
  }
}

namespace {

// The user selects a row of the sidebar with a click, deletes it with the bar's remove button and
// answers the question with Return: the row and its pane go, the placeholder of an empty
// selection shows, and nothing in the window still holds the deleted element.
// A budget whose one entry is in a currency without a rate: the budget says it is incomplete,
// and the list shows the entry in its own currency, marked as not counted, instead of saying
// that no transaction counts. An entry with a rate beside it counts and shows as usual.
TEST_F(BudgetsEndToEnd, AnEntryWithoutARateIsListedAsNotCounted) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  KvCDAccount* swiss = accounts->addNewAccountToAccountList(nullptr);
  accounts->changeCurrencyForAccount(QStringLiteral("CHF"), swiss);
  swiss->setTitle(QStringLiteral("Zurich"));
  const QDateTime day(QDate(2026, 2, 10), QTime(12, 0), QTimeZone::systemTimeZone());
  KvCDEntry* grocery = tm->addNewTransactionWithDateAmountToAccount(
      day, kvp::Decimal::fromString(QStringLiteral("-50")), swiss);
  ASSERT_TRUE(grocery);
  tm->setTitleForTransaction(QStringLiteral("Grocery"), grocery);
  tm->changeCategoryToForTransaction(budgets.categories[1], grocery);
  KvCDBudget* budget = bm->addNewBudgetToBudgetList(nullptr);
  bm->changeNameForAnalyserObject(QStringLiteral("Swiss groceries"), budget);
  bm->changeTypeForBudget(0, budget);
  bm->changeAmountForBudget(kvp::Decimal::fromString(QStringLiteral("100")), budget);
  bm->changeCurrencyForAnalyserObject(fixture.accounts.first()->currency(), budget);
  bm->changeIsAutoActiveAccountsForAnalyserObject(false, budget);
  bm->addAccountToAnalyserObject(swiss, budget);
  bm->setTimePeriodStartDateEndDateForAnalyserObject(-1, budgets.start, budgets.end, budget);
  ASSERT_TRUE(settle());

  KvBudgetGuiCtrl* pane = select(budget);
  ASSERT_TRUE(pane && pane->contentViewOfPane());
  QWidget* window = pane->contentViewOfPane()->window();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_TRUE(pane->budgetDescriptionLabel()->text().contains(
      kvp::tr("_ANALYSIS_INCOMPLETE_NO_RATE", "KvCoreLocalizable").arg(QStringLiteral("CHF"))));
  // Nothing counted: the whole amount remains.
  EXPECT_EQ(budget->budget_remaining_amount(), kvp::Decimal::fromString(QStringLiteral("100")));
  ASSERT_EQ(pane->relevantTransactions().size(), size_t(1));
  const KvCAnalyserEntryWrapper& line = pane->relevantTransactions().front();
  EXPECT_TRUE(line.notConverted);
  EXPECT_EQ(line.amount, kvp::Decimal::fromString(QStringLiteral("-50")));
  EXPECT_EQ(line.currency, QStringLiteral("CHF"));
  EXPECT_TRUE(!pane->noTransactionsFoundLabel() || !pane->noTransactionsFoundLabel()->isVisible());
  ASSERT_TRUE(pane->relevantTransactionsTableView()->isVisible());
  const QString mark =
      kvp::tr("_BUDGET_LINE_NOT_CONVERTED", "KvCoreLocalizable").arg(QStringLiteral("CHF"));
  auto shownCell = [&](const QString& title) -> KvEntryWrapperCell* {
    for (QWidget* child : pane->relevantTransactionsTableView()->findChildren<QWidget*>())
      if (auto* cell = dynamic_cast<KvEntryWrapperCell*>(child);
          cell && cell->isVisible() && cell->titleLabel()->text() == title)
        return cell;
    return nullptr;
  };
  ASSERT_TRUE(waitFor([&] { return shownCell(QStringLiteral("Grocery")) != nullptr; }, 5000));
  KvEntryWrapperCell* cell = shownCell(QStringLiteral("Grocery"));
  EXPECT_TRUE(cell->warningLabel()->isVisible());
  EXPECT_EQ(cell->warningLabel()->text(), mark);
  EXPECT_FALSE(cell->amountView()->isCircaValue());
  EXPECT_EQ(cell->amountView()->currencyCode(), QStringLiteral("CHF"));
  if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty())
    window->grab().save(QDir(folder).filePath(
        QStringLiteral("budget-not-converted-x%1.png").arg(window->devicePixelRatio())));

  // An entry of the same budget in the budget's currency counts; the other stays marked.
  KvCDAccount* home = fixture.accounts.first();
  bm->addAccountToAnalyserObject(home, budget);
  ASSERT_TRUE(settle());
  QCoreApplication::processEvents();
  ASSERT_GT(pane->relevantTransactions().size(), size_t(1));
  size_t marked = 0;
  for (const KvCAnalyserEntryWrapper& shown : pane->relevantTransactions())
    if (shown.notConverted) ++marked;
  EXPECT_EQ(marked, size_t(1));
}

TEST_F(BudgetsEndToEnd, DeletingTheSelectedRowShowsTheEmptySelectionPlaceholder) {
  auto* stocks = dynamic_cast<KvCStockManager*>(db->stockManager());
  ASSERT_TRUE(stocks);
  KvCDStock* stock = stocks->addNewStockToStockList(nullptr);
  stocks->changeStockNameForStock(QStringLiteral("Fuel Corp"), stock);
  budgets.january->setName(QStringLiteral("Fuel"));
  auto* window = dynamic_cast<QWidget*>(controller->mainWindow());
  ASSERT_TRUE(window);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer);
  KvOrganizerGuiCtrl* sidebar = organizer->organizerCtrl();
  KvOrganizerMacView* rows = sidebar->organizerView();
  auto* editBar = dynamic_cast<KvAppOrganizerEditBar*>(section->editBar());
  ASSERT_TRUE(rows && editBar && editBar->bar());
  const struct {
    const char* what;
    kvp::ManagedObject* element;
    KvFinancesContentCtrl::Kind pane;
  } cases[] = {{"budget", budgets.january, KvFinancesContentCtrl::Kind::Budget},
               {"budget folder", budgets.monthly, KvFinancesContentCtrl::Kind::Budget},
               {"stock", stock, KvFinancesContentCtrl::Kind::Stock}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    // A click on the row, brought into sight first.
    sidebar->scrollElementVisible(row.element);
    QPoint at;
    ASSERT_TRUE(waitFor(
        [&] {
          const QRectF frame = sidebar->frameOfElement(row.element);
          at = frame.center().toPoint();
          // The rows below a deleted one move up in an animation: the row under the point.
          return frame.height() > 0 && rows->visibleRegion().contains(at) &&
                 sidebar->elementAtPoint(at) == row.element;
        },
        5000));
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(section->selectedElements(), QList<kvp::ManagedObject*>{row.element});
    ASSERT_TRUE(section->currentContentCtrl());
    EXPECT_EQ(section->currentContentCtrl()->kind(), row.pane);
    ASSERT_TRUE(settle());

    QTest::mouseClick(editBar->bar()->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return !kvtest::visibleAlertWindows().isEmpty(); }, 5000));
    QWidget* question = kvtest::visibleAlertWindows().constLast();
    waitFor(
        [&] {
          QWidget* focus = QApplication::focusWidget();
          return focus && question->isAncestorOf(focus);
        },
        2000);
    // Delete, clicked: Return would keep the row, as the question's default is Cancel.
    KvButton* remove = nullptr;
    for (KvButton* button : question->findChildren<KvButton*>())
      if (button->text() == kvp::tr("_DELETE") && button->isVisible()) remove = button;
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    ASSERT_TRUE(waitFor([] { return kvtest::visibleAlertWindows().isEmpty(); }, 5000));
    ASSERT_TRUE(settle());
    QCoreApplication::processEvents();

    EXPECT_TRUE(row.element->isDeleted() || !row.element->managedObjectContext());
    EXPECT_TRUE(section->selectedOrganizerElements().isEmpty());
    EXPECT_FALSE(sidebar->allRepresenetedElements().contains(row.element));
    EXPECT_FALSE(section->currentContentCtrl()) << "the deleted element's pane stays";
    ASSERT_TRUE(section->noSelectionCtrl());
    QWidget* placeholder = section->noSelectionCtrl()->contentView();
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->parentWidget(), section->currentContentView());
    // The placeholder is the only view the content area shows.
    for (QWidget* child :
         section->currentContentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EXPECT_TRUE(child == placeholder || !child->isVisible())
          << child->metaObject()->className() << " still shows";
  }
}

}  // namespace
