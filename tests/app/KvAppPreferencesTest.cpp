// The preferences end to end: the application's services, the real database window on a
// database opened with its password, Ctrl+, in that window, and the running window following
// the choices made in the preference window: the weekly budget starts on the chosen weekday, the
// organizer's stock rows show profit or loss, the row height and the positive colour change.
// After a restart the choices are back. The cloud pane's button opens the general pane.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolBar>
#include <QtGui/QScreen>
#include <QtGui/QAction>
#include <gtest/gtest.h>

#include "BRPreferencePane.h"
#include "BRAutoUpdatePrefPane.h"
#include "BRPreferenceWindowController.h"
#include "Decimal.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAmountLayerCtrl.h"
#include "KvAppColorsPreferencePane.h"
#include "KvAppDisplayPreferencePane.h"
#include "KvAppGeneralPreferencePane.h"
#include "KvAppOrganizer.h"
#include "KvAppPreferences.h"
#include "KvAppServices.h"
#include "KvAppStocksPreferencePane.h"
#include "KvButton.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockList.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvCloudServicePrefPaneView.h"
#include "KvColor.h"
#include "KvColorChooserButton.h"
#include "KvHelper.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerTreeSectionCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxAutoResponderScrollView.h"
#include "KvOsxDBWindow.h"
#include "KvOsxStandardWindow.h"
#include "KvPopUpButton.h"
#include "KvSegmentedControl.h"
#include "KvStockOrganizerLayer.h"
#include "KvStockSectionCtrl.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

const QString kPassword = QStringLiteral("Wochenbudget 2026!");

kvp::UserDefaults& defaults() { return kvp::UserDefaults::standardUserDefaults(); }

// Counts the mouse presses the watched widget receives.
class PressCounter : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++count;
    return false;
  }
};

class AppPreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    for (const KvAppPreferences::Entry& entry : KvAppPreferences::table())
      defaults().removeObjectForKey(entry.key);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    KvAppServices::installServices();
  }
  void TearDown() override {
    quit();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    for (const KvAppPreferences::Entry& entry : KvAppPreferences::table())
      defaults().removeObjectForKey(entry.key);
    KvColor::reloadKavaroColors();
  }
  void launch() {
    delegate = std::make_unique<KvOsxAppDelegate>();
    delegate->applicationDidFinishLaunching();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
  }
  void quit() {
    if (!delegate) return;
    for (const QUrl& open : databases->openDatabaseURLs())
      if (KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(open))
        database->waitForCryptAndSyncThread();
    delegate->terminate();
    delegate.reset();
    db = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void openWithPassword() {
    ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
    db = databases->openDatabaseManagerForURL(url);
    ASSERT_TRUE(db);
    QTest::qWait(400);  // the automatic updates start 0.1 s after opening
  }
  // The finances section of the database window, shown and active.
  KvAccountsSectionGuiCtrl* showFinances() {
    auto* gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    if (!gui) return nullptr;
    gui->openAccountGui(nullptr);
    window = gui->mainWindow();
    if (!window) return nullptr;
    window->show();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window)) return nullptr;
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
  }
  KvStockOrganizerLayer* stockRow(KvAccountsSectionGuiCtrl* section, KvCDStock* stock) {
    auto* organizer = section ? dynamic_cast<KvAppOrganizer*>(section->organizer()) : nullptr;
    if (!organizer || !organizer->organizerCtrl()->stockSectionCtrl()) return nullptr;
    return dynamic_cast<KvStockOrganizerLayer*>(
        organizer->organizerCtrl()->stockSectionCtrl()->layerForElement(stock));
  }
  // The weekly budget (a new database has a monthly one of its own).
  KvCDBudget* weeklyBudget() {
    auto* budgets = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
    if (!budgets) return nullptr;
    for (KvCDAnalyserListObject* object : budgets->mainBudgetList()->list_objects())
      if (auto* budget = dynamic_cast<KvCDBudget*>(object);
          budget && budget->time_period_modus() == 2)
        return budget;
    return nullptr;
  }
  static void choose(KvPopUpButton* popUp, qint64 tag) {
    ASSERT_TRUE(popUp);
    KvMenuItem* item = popUp->menu()->itemWithTag(tag);
    ASSERT_TRUE(item);
    item->trigger();
  }
  template <class Pane>
  Pane* select(BRPreferenceWindowController* preferences) {
    preferences->toolbarItemWithIdentifier(Pane::identifier())->trigger();
    return dynamic_cast<Pane*>(preferences->currentPane());
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  KvCOpenDatabaseManager* db = nullptr;
  QPointer<KvOsxDBWindow> window;
  QUrl url;
};

TEST_F(AppPreferencesTest, ChoicesReachTheOpenWindowAndSurviveARestart) {
  launch();
  // A database protected by a password, opened with it as the user does.
  url = databases->createNewDatabaseWithName(QStringLiteral("Household"));
  ASSERT_TRUE(databases->openDatabaseAtURL(url));
  KvErrorPtr error;
  ASSERT_TRUE(databases->openDatabaseManagerForURL(url)->setNewPasswordWithOldPasswordError(
      kPassword, QString(), &error));
  databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  openWithPassword();

  // A weekly budget of this week (starting on Monday: nothing chose a weekday yet) and a stock
  // of 10 shares bought at 40 that trade at 50 now.
  auto* budgets = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
  ASSERT_TRUE(budgets);
  KvCDBudget* budget = budgets->addNewBudgetToBudgetList(budgets->mainBudgetList());
  ASSERT_TRUE(budget);
  const KvHelper* helper = KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  ASSERT_TRUE(budgets->setTimePeriodStartDateEndDateForAnalyserObject(
      2, helper->getFirstDayOfWeekForDate(now),
      helper->getLastDayTimeOfDay(helper->getLastDayOfWeekForDate(now)), budget));
  EXPECT_EQ(budget->start_date().date().dayOfWeek(), Qt::Monday);
  auto* stocks = dynamic_cast<KvCStockManager*>(db->stockManager());
  ASSERT_TRUE(stocks);
  KvCDStockList* depot = stocks->addNewStockListToStockList(nullptr);
  KvCDStock* stock = stocks->addNewStockToStockList(depot);
  stocks->changeStockNameForStock(QStringLiteral("Northwind Energy"), stock);
  stocks->changeStockCurrencyForStock(QStringLiteral("EUR"), stock);
  stocks->changeDataSourceForStock(0, stock);
  stocks->changeStockLastStockRateForStock(kvp::Decimal::fromString(u"50"), stock);
  KvCDStockBuy* buy = stocks->addNewStockBuyToStock(stock);
  stocks->changeStockBuyDateForStockBuy(now.addDays(-30), buy);
  stocks->changeStockBuyQuantityForStockBuy(10, buy);
  stocks->changeStockBuyPriceForStockBuy(kvp::Decimal::fromString(u"40"), buy);
  ASSERT_TRUE(db->saveChanges(&error));
  const QString stockID = stock->sync_unique_id();

  KvAccountsSectionGuiCtrl* section = showFinances();
  ASSERT_TRUE(section);
  KvStockOrganizerLayer* row = stockRow(section, stock);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->stockValueDisplayMode(), 0u);
  ASSERT_TRUE(row->amountLayerCtrl()->numValue());
  EXPECT_EQ(*row->amountLayerCtrl()->numValue(), kvp::Decimal::fromString(u"50"));

  // Ctrl+, in the database window opens the preferences at the general pane.
  EXPECT_FALSE(delegate->preferenceWindowController());
  QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
  BRPreferenceWindowController* preferences = delegate->preferenceWindowController();
  ASSERT_TRUE(preferences);
  ASSERT_TRUE(preferences->window());
  EXPECT_TRUE(preferences->window()->isVisible());
  EXPECT_EQ(preferences->toolbarAllowedItemIdentifiers(),
            QStringList(
                {KvAppGeneralPreferencePane::identifier(), KvAppDisplayPreferencePane::identifier(),
                 KvAppColorsPreferencePane::identifier(), KvAppStocksPreferencePane::identifier(),
                 BRAutoUpdatePrefPane::identifier()}));
  // Every pane keeps the window inside the screen's available area, however tall it is.
  if (auto* toolbar = preferences->window()->findChild<QToolBar*>("PreferenceToolbar")) {
    const QRect area = preferences->window()->screen()->availableGeometry();
    for (QAction* pane : toolbar->actions()) {
      pane->trigger();
      EXPECT_TRUE(kvtest::waitUntil([&] {
        return area.contains(preferences->window()->frameGeometry());
      })) << pane->text().toStdString();
    }
    toolbar->actions().constFirst()->trigger();
  }
  auto* general = dynamic_cast<KvAppGeneralPreferencePane*>(preferences->currentPane());
  ASSERT_TRUE(general);

  // Saturday: the open database's weekly budget starts on Saturday at once.
  choose(general->firstWeekdayPopUp(), 0);
  EXPECT_EQ(budget->start_date().date().dayOfWeek(), Qt::Saturday);
  EXPECT_EQ(budget->start_date().daysTo(budget->end_date()), 6);

  // Profit or loss on the organizer's stock row.
  auto* stocksPane = select<KvAppStocksPreferencePane>(preferences);
  ASSERT_TRUE(stocksPane);
  choose(stocksPane->stocksIndicationPopUpButton(), 2);
  EXPECT_EQ(row->stockValueDisplayMode(), 2u);
  ASSERT_TRUE(row->amountLayerCtrl()->numValue());
  EXPECT_EQ(*row->amountLayerCtrl()->numValue(), kvp::Decimal::fromString(u"100"));

  // A smaller row height in the display pane: the organizer's rows follow.
  const double rowHeight = row->frame().height();
  auto* display = select<KvAppDisplayPreferencePane>(preferences);
  ASSERT_TRUE(display);
  // The window takes the organizer section's height below the toolbar.
  EXPECT_EQ(preferences->window()->height(),
            display->contentView()->height() + preferences->toolbarHeight());
  choose(display->organizerCellSizePopUpButton(), 3);
  ASSERT_TRUE(kvtest::waitUntil([&] { return row->frame().height() < rowHeight; }));

  // A positive colour of the user's.
  auto* colours = select<KvAppColorsPreferencePane>(preferences);
  ASSERT_TRUE(colours);
  const QColor picked(40, 90, 200);
  KvColorChooserButton* positive = colours->colorButton(KvAppColorsPreferencePane::Positive);
  QTest::mouseClick(positive, Qt::LeftButton, {}, positive->rect().center());
  KvColorChooserButton::sharedColorPanel()->setCurrentColor(picked);
  positive->disconnectFromColorPanel();
  EXPECT_EQ(KvColor::kavaroPositiveColor().systemColor().rgb(), picked.rgb());

  // The cloud pane's button, shown while no cloud service answers, leads to the general pane
  // with the cloud folder's chooser focused.
  {
    KvCloudServicePrefPaneView cloud(QRectF(0, 0, 500, 400));
    cloud.setOpenDatabaseManager(db);
    ASSERT_TRUE(cloud.showSystemiCloudPrefButton());
    cloud.showSystemiCloudPrefButton()->click();
    EXPECT_EQ(preferences->currentPane(),
              preferences->paneForNibName(KvAppGeneralPreferencePane::identifier()));
    EXPECT_EQ(preferences->window()->focusWidget(), general->cloudFolderChooseButton());
  }
  preferences->window()->close();

  // A restart: the choices are back and the database opens with them.
  ASSERT_TRUE(db->saveChanges(&error));
  quit();
  launch();
  EXPECT_EQ(KvAppPreferences::storedInteger(KvHelper::firstWeekdayKey()), 0);
  EXPECT_EQ(KvAppPreferences::storedInteger(KvStockOrganizerLayer::kDisplayModeKey), 2);
  EXPECT_EQ(KvColor::kavaroPositiveColor().systemColor().rgb(), picked.rgb());
  openWithPassword();
  budget = weeklyBudget();
  ASSERT_TRUE(budget);

  EXPECT_EQ(budget->start_date().date().dayOfWeek(), Qt::Saturday);
  EXPECT_EQ(helper->getFirstDayOfWeekForDate(KvHelper::actual_Kv_date()).date().dayOfWeek(),
            Qt::Saturday);
  section = showFinances();
  ASSERT_TRUE(section);
  stocks = dynamic_cast<KvCStockManager*>(db->stockManager());
  KvCDStock* reopened = nullptr;
  for (KvCDStock* candidate : stocks->allStocks())
    if (candidate->sync_unique_id() == stockID) reopened = candidate;
  ASSERT_TRUE(reopened);
  row = stockRow(section, reopened);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->stockValueDisplayMode(), 2u);
  delegate->openPreferences();
  general = dynamic_cast<KvAppGeneralPreferencePane*>(
      delegate->preferenceWindowController()->currentPane());
  ASSERT_TRUE(general);
  ASSERT_TRUE(general->firstWeekdayPopUp()->selectedItem());
  EXPECT_EQ(general->firstWeekdayPopUp()->selectedItem()->tag(), 0);
}

// On a screen lower than a pane the screen keeper shrinks the window to the screen (as here,
// where the window is shrunk to 300 points as the keeper does on such a screen), and the pane
// scrolls in it: each pane's last control comes into sight under the wheel and takes a real
// click where it shows.
TEST_F(AppPreferencesTest, EveryPaneScrollsToItsLastControlInAShrunkWindow) {
  launch();
  delegate->openPreferences();
  BRPreferenceWindowController* preferences = delegate->preferenceWindowController();
  ASSERT_TRUE(preferences && preferences->window());
  KvOsxStandardWindow* window = preferences->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  KvOsxAutoResponderScrollView* scroll = preferences->paneScrollView();
  ASSERT_TRUE(scroll);
  constexpr int kScreenHeight = 300;
  int folderQuestions = 0;
  int scrolled = 0;
  int clicked = 0;
  for (QAction* item : preferences->toolbar()->actions()) {
    SCOPED_TRACE(item->text().toStdString());
    item->trigger();
    if (auto* general = dynamic_cast<KvAppGeneralPreferencePane*>(preferences->currentPane()))
      general->setFolderQuestion([&folderQuestions](QWidget*) {
        ++folderQuestions;
        return QString();
      });
    QWidget* view = preferences->currentPane()->contentView();
    ASSERT_TRUE(view);
    // A pane lower than the screen keeps its size.
    const int height = std::min(kScreenHeight, window->height());
    window->setMinimumSize(window->minimumSize().boundedTo(QSize(window->width(), height)));
    window->resize(window->width(), height);
    ASSERT_TRUE(kvtest::waitUntil([&] { return window->height() == height; }));
    // The scroll range reaches the pane's bottom; the pane keeps its whole width.
    QScrollBar* scroller = scroll->verticalScrollBar();
    EXPECT_EQ(scroller->maximum(), std::max(0, view->height() - scroll->viewport()->height()));
    EXPECT_TRUE(kvtest::waitUntil([&] { return scroll->viewport()->width() == view->width(); }))
        << scroll->viewport()->width();
    if (scroller->maximum() > 0) ++scrolled;

    // The pane's last control: the lowest enabled one that takes the focus.
    QWidget* last = nullptr;
    int lastBottom = -1;
    for (QWidget* child : view->findChildren<QWidget*>()) {
      if (child->focusPolicy() == Qt::NoFocus || !child->isVisibleTo(view) || !child->isEnabled())
        continue;
      const int bottom = child->mapTo(view, QPoint(0, child->height())).y();
      if (bottom >= lastBottom) {
        last = child;
        lastBottom = bottom;
      }
    }
    // The update pane of a build without an update address has every control off.
    if (!last) continue;
    ++clicked;
    const auto shows = [&] {
      const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
      return scroll->viewport()->rect().contains(inViewport);
    };
    const QPoint over = scroll->viewport()->rect().center();
    for (int turn = 0; turn < 50 && !shows(); ++turn) {
      QWheelEvent wheel(over, scroll->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(scroll->viewport(), &wheel);
    }
    ASSERT_TRUE(shows());
    // A click where the window shows the control reaches it.
    const QPoint at = last->mapTo(window, last->rect().center());
    ASSERT_TRUE(window->rect().contains(at));
    PressCounter presses;
    last->installEventFilter(&presses);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    last->removeEventFilter(&presses);
    EXPECT_EQ(presses.count, 1) << last->metaObject()->className();
    // A menu the click opened goes again.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
  // The general pane's last control is its address book's folder button.
  EXPECT_EQ(folderQuestions, 1);
  EXPECT_GE(scrolled, 1);
  EXPECT_GE(clicked, 4);
}

}  // namespace
