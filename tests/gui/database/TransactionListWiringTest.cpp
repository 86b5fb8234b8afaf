// The transaction list in the window as the application installs it: the accounts' content pane
// of the finances section and the overview's list of newest entries.
#include <QtCore/QSet>

#include <QtWidgets/QScrollBar>

#include <cmath>
#include <cstdlib>

#include "DatabaseWindowTestSupport.h"
#include "KvAccountOrganizerLayer.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAmountLayerCtrl.h"
#include "KvAppOrganizer.h"
#include "KvAppFinancesContentServices.h"
#include "KvAccountOrdersStockGuiCtrl.h"
#include "KvBudgetGuiCtrl.h"
#include "KvAppSectionServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvAmountEditorView.h"
#include "KvDateTextView.h"
#include "KvEntryCell.h"
#include "KvPopUpButton.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvSegmentedControl.h"
#include "KvOsxTableHeaderView.h"
#include "KvDayBalanceCellView.h"
#include "KvOsxDBWindow.h"
#include "KvExternalTransactionListView.h"
#include "KvFinancesPaneServices.h"
#include "KvFinancesPlaceholderPaneCtrl.h"
#include "KvOpenDatabaseMainView.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvTextLayer.h"
#include "KvOverviewExternalTransactionList.h"
#include "KvOverviewSectionGuiCtrl.h"
#include "KvReconcileGuiCtrlInterface.h"
#include "KvScrollView.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "TestEnvironment.h"
#include "KvVisualEffectView.h"

namespace {

using dbwintest::DatabaseWindowFixture;

// Base fixture of the tests here: on top of the database window fixture it installs the
// application's section and finances services and puts two empty accounts, Giro and Savings, into
// the database. It opens no window itself. Each test first adds its entries, screen frames or
// defaults and then calls showWindow, so the window is built with them in place.
class TransactionListWiringTest : public DatabaseWindowFixture {
 protected:
  // The base SetUp has to come first because db is read right after it. A fatal assertion leaves
  // just the function it stands in, so a failure in the base is asked for explicitly; without that
  // check the code would go on with a db that may not be there.
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    KvSectionServices::install(std::make_shared<KvAppSectionServices>());
    KvFinancesPaneServices::install(std::make_shared<KvAppFinancesContentServices>());
    // The cast gives null for a missing manager as well as for one of another class, so the
    // assertion below catches both before the pointer is used. The same holds for the transactions
    // manager, which is reached through this one.
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setTitle(QStringLiteral("Giro"));
    savings = accounts->addNewAccountToAccountList(nullptr);
    savings->setTitle(QStringLiteral("Savings"));
  }
  // Runs in reverse to SetUp: the finances pane services are taken out while the base fixture is
  // still up, and the base is torn down last.
  void TearDown() override {
    KvFinancesPaneServices::install(nullptr);
    DatabaseWindowFixture::TearDown();
  }
  // Books an amount of whole units on the account, dated the given number of days before now:
  // addEntry(giro, 40, -7) is an expense of 7 from forty days ago. The result can be null, so
  // tests check it before relying on the entry.
  KvCDEntry* addEntry(KvCDAccount* account, int daysAgo, int amount, bool unseen = false) {
    KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
        QDateTime::currentDateTime().addDays(-daysAgo), kvp::Decimal(amount), account);
    // Imported and not yet looked at: what the overview calls newest.
    if (entry && unseen) entry->setValueForKey(qint64(10), "flag");
    return entry;
  }
  // Reduces the list's entries to a set, so comparisons with it ignore order and would not notice
  // an entry shown twice. The local list makes sure that both iterators come from the same
  // container.
  static QSet<KvCDBasisEntry*> shownIn(const KvTransactionListGuiCtrl& list) {
    const QList<KvCDBasisEntry*> shown = list.allShownEntries();
    return QSet<KvCDBasisEntry*>(shown.cbegin(), shown.cend());
  }

  // The pointers below are filled by SetUp and are not deleted by this fixture.
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* giro = nullptr;
  KvCDAccount* savings = nullptr;
};

// Asks the services for a pane of each listed kind, with and without a database, and tells from
// the dynamic type which class was made. Neither a window nor the accounts' entries are involved.
TEST_F(TransactionListWiringTest, ServicesMakeTheListOnlyForTheAccountsOfADatabase) {
  using Kind = KvFinancesContentCtrl::Kind;
  KvAppFinancesContentServices services;
  // standIn takes the opposite of list unless a row gives it, which works because list is
  // declared, and so initialised, before it. {TransactionList, false, false} therefore expects the
  // placeholder, while {Budget, true, false, false} expects neither the list nor the placeholder.
  const struct {
    Kind kind;
    bool withDatabase;
    bool list;
    bool standIn = !list;  // the sidebar's own panes are neither
  } cases[] = {{Kind::TransactionList, true, true},
               {Kind::TransactionList, false, false},
               {Kind::AccountOrdersStock, true, false, false},
               {Kind::AccountOrdersStock, false, false},
               {Kind::Budget, true, false, false},
               {Kind::Budget, false, false},
               {Kind::NoSelection, true, false, false},
               {Kind::EmptyFolder, true, false, false}};
  for (const auto& c : cases) {
    // Names the kind in each failure message; without it a failing row of the table could not be
    // told from the others.
    SCOPED_TRACE(KvFinancesPlaceholderPaneCtrl::nameOfKind(c.kind).toStdString() +
                 (c.withDatabase ? "" : " without a database"));
    std::unique_ptr<KvFinancesContentCtrl> pane =
        services.newContentCtrl(c.kind, c.withDatabase ? db.get() : nullptr, nullptr, {});
    ASSERT_TRUE(pane);
    // Holds for the placeholder too: it reports the kind it stands in for, not one of its own.
    EXPECT_EQ(pane->kind(), c.kind);
    EXPECT_EQ(dynamic_cast<KvTransactionListPaneCtrl*>(pane.get()) != nullptr, c.list);
    EXPECT_EQ(dynamic_cast<KvFinancesPlaceholderPaneCtrl*>(pane.get()) != nullptr, c.standIn);
    // The orders held at the bank and the budgets of a database get their panes.
    EXPECT_EQ(dynamic_cast<KvAccountOrdersStockGuiCtrl*>(pane.get()) != nullptr,
              c.kind == Kind::AccountOrdersStock && c.withDatabase);
    EXPECT_EQ(dynamic_cast<KvBudgetGuiCtrl*>(pane.get()) != nullptr,
              c.kind == Kind::Budget && c.withDatabase);
  }
  // The overview's list comes from the section services, not from the finances services above. The
  // returned temporary lives to the end of the full expression, so the pointer taken from it is
  // valid for the cast.
  KvAppSectionServices sections;
  EXPECT_TRUE(dynamic_cast<KvOverviewExternalTransactionList*>(
      sections.newOverviewTransactionList().get()));
}

// Takes one window through a sequence of selections: giro, savings, both, giro again, then
// reconciling and back. The steps build on each other, since the pane and list pointers fetched at
// the first selection are used to the end.
TEST_F(TransactionListWiringTest, FinancesSectionShowsTheSelectedAccountsEntriesInTheList) {
  // The entry from forty days ago makes sure that the list is not confined to recent bookings. A
  // failed booking would put a null into this set, hence the check for nullptr before the set
  // serves as the expected result.
  const QSet<KvCDBasisEntry*> giroEntries{addEntry(giro, 1, -42), addEntry(giro, 3, 1200),
                                          addEntry(giro, 40, -7)};
  KvCDBasisEntry* saved = addEntry(savings, 2, 500);
  ASSERT_FALSE(giroEntries.contains(nullptr));
  ASSERT_TRUE(saved);

  KvOpenDatabaseGuiCtrl* window = showWindow();
  window->openAccountGui(nullptr);
  auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->accountsSectionGuiCtrl());
  ASSERT_TRUE(finances);
  window->showAccountsInGui({giro});
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
  ASSERT_TRUE(pane);
  KvTransactionListGuiCtrl* list = pane->transactionListGuiCtrl();
  ASSERT_TRUE(list);
  EXPECT_EQ(shownIn(*list), giroEntries);
  // The list has to sit directly in the section's content view. isVisibleTo asks about visibility
  // relative to that view, so the answer does not depend on whether the window itself is on
  // screen.
  EXPECT_EQ(list->listView()->parentWidget(), finances->currentContentView());
  EXPECT_TRUE(list->listView()->isVisibleTo(finances->currentContentView()));
  // The window's content bar is the list's header bar.
  ASSERT_TRUE(window->mainContentView());
  EXPECT_EQ(window->mainContentView()->currentContentBarView(), list->contentHeaderBarView());
  EXPECT_TRUE(finances->isCSVExportAvailable());

  // Another account: the same pane, fed again.
  window->showAccountsInGui({savings});
  // Compares addresses: the pane must be the same object as before. The list pointer is still good
  // for the checks that follow because the pane is kept.
  EXPECT_EQ(finances->currentContentCtrl(), pane);
  EXPECT_EQ(shownIn(*list), QSet<KvCDBasisEntry*>{saved});
  // With both accounts selected the list shows the union, here three entries of giro and one of
  // savings, four in all.
  window->showAccountsInGui({giro, savings});
  EXPECT_EQ(shownIn(*list), giroEntries + QSet<KvCDBasisEntry*>{saved});

  // Reconciling one account puts its view and header bar in place of the list's, and back.
  window->showAccountsInGui({giro});
  // Reconciling is entered with exactly one account selected, which is why giro alone was selected
  // again just before.
  list->toggleReconcileAction();
  // Without a reconcile manager the rest cannot be tested. GTEST_SKIP returns from the test at
  // this point, so the checks above have already run and their failures still count.
  if (!db->reconcileManager()) GTEST_SKIP() << "no reconciliation in this database";
  ASSERT_TRUE(list->isInReconcilingMode());
  ASSERT_TRUE(list->reconcileGuiCtrl());
  EXPECT_EQ(window->mainContentView()->currentContentBarView(),
            list->reconcileGuiCtrl()->headerBar());
  EXPECT_EQ(list->reconcileGuiCtrl()->contentView()->parentWidget(),
            finances->currentContentView());
  EXPECT_FALSE(finances->isPrintAvailable());
  // Leaving the mode must undo both replacements, the header bar and the content view, and must
  // leave the account's entries in the list as they were.
  list->closeReconciling();
  EXPECT_FALSE(list->isInReconcilingMode());
  EXPECT_EQ(window->mainContentView()->currentContentBarView(), list->contentHeaderBarView());
  EXPECT_EQ(list->listView()->parentWidget(), finances->currentContentView());
  EXPECT_EQ(shownIn(*list), giroEntries);
}

// A 1600 × 1000 screen at a scale factor of 2 is 800 × 500 points, less its panel. The new window
// fits it, and the list beside the sidebar and the inspector keeps room for each row's date and
// amount side by side, with some of the title between (a long one elided).
TEST_F(TransactionListWiringTest, OnASmallScreenTheListRowsKeepDateTitleAndAmountApart) {
  // The panel takes the top 27 points, and 27 + 473 gives the full height of 500. The frames are
  // set before showWindow so that the new window is fitted to them.
  const QRect visible(0, 27, 800, 473);
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(visible), QRectF(0, 0, 800, 500)});
  // A wide amount together with a long title is the tightest case for a row; the second entry
  // gives an ordinary row to compare.
  KvCDEntry* longOne = addEntry(giro, 1, -123456);
  ASSERT_TRUE(longOne);
  longOne->setValueForKey(QStringLiteral("Monthly standing order to the housing cooperative"),
                          "title");
  ASSERT_TRUE(addEntry(giro, 3, 2350));

  KvOpenDatabaseGuiCtrl* window = showWindow();
  window->openAccountGui(nullptr);
  window->showAccountsInGui({giro});
  QApplication::processEvents();
  QWidget* frame = window->mainWindow();
  ASSERT_TRUE(frame);
  // frameGeometry includes the window's decoration, so the title bar too must lie within the
  // visible part of the screen.
  EXPECT_TRUE(visible.contains(frame->frameGeometry()))
      << frame->frameGeometry().width() << "x" << frame->frameGeometry().height();
  // Most of the screen, not a corner of it.
  EXPECT_GE(frame->width(), visible.width() * 9 / 10);
  // Integer arithmetic: 473 * 8 / 10 is 378, and the width above has to reach 800 * 9 / 10 = 720.
  // Both are measured without the decoration.
  EXPECT_GE(frame->height(), visible.height() * 8 / 10);
  auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->accountsSectionGuiCtrl());
  ASSERT_TRUE(finances);
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
  ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
  QWidget* listView = pane->transactionListGuiCtrl()->listView();
  // The cells are no QObject classes of their own: picked out of the list's widgets.
  const auto cells = [listView] {
    QList<const KvEntryCell*> found;
    for (const QWidget* w : listView->findChildren<QWidget*>())
      if (const auto* cell = dynamic_cast<const KvEntryCell*>(w)) found << cell;
    return found;
  };
  ASSERT_TRUE(kvtest::waitUntil([&] { return cells().size() >= 2; }));
  // Pictures are written just when the variable names a directory. At a device pixel ratio of 2
  // the file is small_screen_list_2x.png.
  if (const char* dir = std::getenv("KV_GALLERY_DIR"))
    frame->grab().save(QStringLiteral("%1/small_screen_list_%2x.png")
                           .arg(QString::fromLocal8Bit(dir))
                           .arg(frame->devicePixelRatio()));
  // Counts the rows really examined. If all cells were hidden, the loop would check nothing and
  // the test would pass but for the final comparison with 2.
  int rows = 0;
  for (const KvEntryCell* cell : cells()) {
    if (!cell->isVisibleTo(listView)) continue;
    ++rows;
    // A row without a date field gets a null rectangle, which intersects nothing, so the overlap
    // check passes for it.
    const QRectF date = cell->dateTextField() ? cell->dateTextField()->frame() : QRectF();
    const QRectF amount = cell->amountFrame();
    const QRectF title = cell->titleTextField()->frame();
    SCOPED_TRACE(cell->titleTextField()->text().toStdString());
    EXPECT_FALSE(date.intersects(amount)) << date.right() << " > " << amount.left();
    // QRectF::right() is left plus width, so title and amount may touch but not overlap.
    EXPECT_LE(title.right(), amount.left());
    EXPECT_GE(title.width(), 60) << "the title has no room";
    EXPECT_LE(amount.right(), cell->bounds().right());
  }
  EXPECT_GE(rows, 2);
}

// On the same small screen the sidebar narrows, but the selected account's name stays whole
// beside a wide balance (the balance takes the line below); a name too long for the row is
// shortened and shows whole in the row's tooltip.
TEST_F(TransactionListWiringTest, OnASmallScreenTheSidebarKeepsTheSelectedAccountsNameReadable) {
  // The same frames as in the test above, again set before the window is made.
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 27, 800, 473), QRectF(0, 0, 800, 500)});
  // The titles from SetUp are replaced by one that must fit and one that cannot. The large amount
  // booked on giro gives its row the wide balance that competes with the name.
  giro->setTitle(QStringLiteral("Household"));
  const QString longName = QStringLiteral("Savings for the summer holidays in the mountains");
  savings->setTitle(longName);
  ASSERT_TRUE(addEntry(giro, 1, -1234567));

  KvOpenDatabaseGuiCtrl* window = showWindow();
  window->openAccountGui(nullptr);
  window->showAccountsInGui({giro});
  QApplication::processEvents();
  auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->accountsSectionGuiCtrl());
  ASSERT_TRUE(finances);
  auto* organizer = dynamic_cast<KvAppOrganizer*>(finances->organizer());
  ASSERT_TRUE(organizer && organizer->organizerCtrl());
  KvOrganizerGuiCtrl* ctrl = organizer->organizerCtrl();
  KvOrganizerMacView* view = ctrl->organizerView();
  ASSERT_TRUE(view);
  // Yields null as long as the organizer has no layer of this class for the account, which lets
  // the wait below poll for both rows.
  const auto row = [&](KvCDAccount* account) {
    return dynamic_cast<KvAccountOrganizerLayer*>(ctrl->layerForObject(account));
  };
  ASSERT_TRUE(kvtest::waitUntil([&] { return row(giro) && row(savings); }));
  EXPECT_LT(view->width(), 200) << "the sidebar did not narrow";
  if (const char* dir = std::getenv("KV_GALLERY_DIR"))
    window->mainWindow()->grab().save(QStringLiteral("%1/small_screen_sidebar_%2x.png")
                                          .arg(QString::fromLocal8Bit(dir))
                                          .arg(window->mainWindow()->devicePixelRatio()));

  KvAccountOrganizerLayer* selected = row(giro);
  const KvTextLayer* title = selected->titleLayer();
  EXPECT_FALSE(title->isHidden());
  // The text as drawn equals the full text, so nothing was cut off.
  EXPECT_EQ(title->displayedText(), title->text());
  const kvp::Layer* amount = selected->amountLayerCtrl()->layer().get();
  EXPECT_FALSE(amount->isHidden()) << "the balance went";
  // Compares the whole rectangles: the balance may lie below the name, but must not cover any part
  // of it.
  EXPECT_FALSE(amount->frame().intersects(title->frame()));
  EXPECT_LE(amount->frame().right(), selected->bounds().right());
  // Asks at the centre of the title. A name shown whole yields an empty string, so there is
  // nothing for a tooltip to add; the shortened name of savings below yields the full text.
  EXPECT_EQ(view->shortenedTitleAtPoint(view->titleFrameOfElement(giro).center()), QString());

  const KvTextLayer* shortened = row(savings)->titleLayer();
  EXPECT_FALSE(shortened->isHidden());
  EXPECT_NE(shortened->displayedText(), longName);
  EXPECT_EQ(view->shortenedTitleAtPoint(view->titleFrameOfElement(savings).center()), longName);
}

// A screen the database window is fitted to, in points: its visible frame and its whole frame.
struct ListScreen {
  const char* name;
  QRect visible;
  QRect full;
};

// GoogleTest finds this function through the namespace of its argument and uses it to print the
// parameter. Without it the messages would show the raw bytes of the struct.
void PrintTo(const ListScreen& screen, std::ostream* out) { *out << screen.name; }

// Adds a screen as parameter to the fixture above. WithParamInterface is mixed in because that
// fixture is a plain one without parameters.
class TransactionListOnScreenTest : public TransactionListWiringTest,
                                    public testing::WithParamInterface<ListScreen> {
 protected:
  // The column mode is kept in the user defaults, outside the fixture's objects. Removing the key
  // here, which happens after a failed assertion too, keeps one test's mode from reaching the
  // next.
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kMultiColumnKey);
    TransactionListWiringTest::TearDown();
  }
  static inline const QString kMultiColumnKey = QStringLiteral("isTransactionMultiColumnMode");
};

// On every screen the list and the inspector share the pane beside the sidebar: the inspector
// lies whole inside it with its controls inside the window, at its full width where the pane has
// room for it beside the list's rows; the list's rows keep the room for date, title and amount
// apart, the list scrolling sideways when it has less; in both modes the day headers keep date
// and balances apart, and the column headers lie side by side within the header, which scrolls
// with the rows.
TEST_P(TransactionListOnScreenTest, ListAndInspectorShareThePaneWithoutOverlaps) {
  const ListScreen& screen = GetParam();
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(screen.visible), QRectF(screen.full)});
  // Starts in single-column mode whatever was stored before; the loop below relies on this and
  // switches to multi-column by a click.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(false, kMultiColumnKey);
  KvCDEntry* rent = addEntry(giro, 1, -123456);
  ASSERT_TRUE(rent);
  rent->setValueForKey(QStringLiteral("Monthly standing order to the housing cooperative"),
                       "title");
  // Shares its day with the entry before, so the three entries fall on two days, one of them with
  // two rows.
  ASSERT_TRUE(addEntry(giro, 1, -5670));
  ASSERT_TRUE(addEntry(giro, 3, 2350));

  KvOpenDatabaseGuiCtrl* window = showWindow();
  window->openAccountGui(nullptr);
  window->showAccountsInGui({giro});
  QApplication::processEvents();
  QWidget* frame = window->mainWindow();
  ASSERT_TRUE(frame);
  auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->accountsSectionGuiCtrl());
  ASSERT_TRUE(finances);
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
  ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
  KvTransactionListGuiCtrl* list = pane->transactionListGuiCtrl();
  QWidget* listView = list->listView();
  // The parameter carries just a type: callers pass a typed null pointer, from which View is
  // deduced, and the pointer is never read. Unlike the helper in the earlier test, this one
  // returns visible widgets alone.
  const auto shown = [listView]<typename View>(View*) {
    QList<View*> found;
    for (QWidget* w : listView->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<View*>(w); view && view->isVisibleTo(listView)) found << view;
    return found;
  };
  ASSERT_TRUE(kvtest::waitUntil([&] { return !shown((KvEntryCell*)nullptr).isEmpty(); }));

  // A click on a row at its left end, which every width shows, selects its entry.
  KvEntryCell* first = shown((KvEntryCell*)nullptr).first();
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(8, first->height() / 2));
  // The inspector's geometry is read only after the selection has arrived, because the click is
  // what brings the inspector up.
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->selectedEntries().size() == 1; }));

  const double paneWidth = listView->width();
  const QRect box = list->inspectorContainer()->geometry();
  EXPECT_GE(box.left(), 0) << "the inspector reaches past the pane";
  // QRect::right() is left plus width minus one on both sides, so equality means that the
  // inspector ends flush with the list view's right edge.
  EXPECT_EQ(box.right(), listView->rect().right());
  EXPECT_GE(box.left(), 60) << "no list left beside the inspector";
  // The full width is demanded only where the inspector and the list's minimum width fit together.
  // On narrower panes the inspector may be smaller, and the other checks alone apply.
  if (paneWidth >=
      KvTransactionListGuiCtrl::kInspectorWidth + KvTransactionListGuiCtrl::kListMinimumWidth)
    EXPECT_EQ(box.width(), KvTransactionListGuiCtrl::kInspectorWidth);
  KvEntryInspectorGuiCtrl* inspector = list->inspector();
  ASSERT_TRUE(inspector && inspector->isVisibleTo(frame));
  // The casts give the three controls one common type, which the braced list needs.
  for (QWidget* control : {static_cast<QWidget*>(inspector->dateField()),
                           static_cast<QWidget*>(inspector->amountField()),
                           static_cast<QWidget*>(inspector->categoryPopUp())}) {
    ASSERT_TRUE(control);
    // Moves the control into the window's coordinates, since its own geometry is relative to its
    // parent. The right edge is compared with width() - 1 because QRect's right edge is the last
    // column inside.
    const QRect at(control->mapTo(frame, QPoint(0, 0)), control->size());
    SCOPED_TRACE(control->metaObject()->className());
    EXPECT_GE(at.left(), 0);
    EXPECT_LE(at.right(), frame->width() - 1) << "past the window's right edge";
    EXPECT_GE(at.width(), 60);
  }

  // The order matters: the first pass uses the mode set in the defaults, the second clicks its way
  // from there to the other mode.
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-column" : "single-column");
    if (multi) {
      KvSegmentedControl* modeSwitch = list->filterBar()->listSwitch();
      ASSERT_TRUE(modeSwitch && modeSwitch->buttonAtIndex(1));
      KvButton* segment = modeSwitch->buttonAtIndex(1);
      QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
      // The table has its header view once the multi-column mode is in place, so its appearance
      // serves as the sign that the switch is done.
      ASSERT_TRUE(kvtest::waitUntil([&] { return list->tableView()->headerView(); }));
    }
    KvTableView* table = list->tableView();
    QApplication::processEvents();
    // Both branches draw the window, and that must happen before the day headers are measured
    // below. With the variable set, a file is called, for example,
    // list_on_800x600_at_ratio_2_multi_2x.png at a device pixel ratio of 2.
    if (const char* dir = std::getenv("KV_GALLERY_DIR"))
      frame->grab().save(QStringLiteral("%1/list_on_%2_%3_%4x.png")
                             .arg(QString::fromLocal8Bit(dir), QString::fromLatin1(screen.name),
                                  QLatin1String(multi ? "multi" : "single"))
                             .arg(frame->devicePixelRatio()));
    else
      frame->grab();  // the day headers place their texts as they draw
    // Rows and header scroll together over the columns' whole width.
    const double viewport = table->viewport()->width();
    const double columns = table->osxTableView()->contentWidth();
    // The scroll range is the part of the columns that does not fit, rounded up so that the last
    // fraction can be reached: columns of 350.4 in a viewport of 300 give 51. Columns narrower
    // than the viewport give 0, not a negative range.
    EXPECT_EQ(table->horizontalScrollBar()->maximum(),
              int(std::ceil(std::max(0.0, columns - viewport))));
    if (!multi) {
      for (const KvEntryCell* cell : shown((KvEntryCell*)nullptr)) {
        SCOPED_TRACE(cell->titleTextField()->text().toStdString());
        const QRectF date = cell->dateTextField() ? cell->dateTextField()->frame() : QRectF();
        EXPECT_FALSE(date.intersects(cell->amountFrame()));
        EXPECT_LE(cell->titleTextField()->frame().right(), cell->amountFrame().left());
        EXPECT_LE(cell->amountFrame().right(), cell->bounds().right());
      }
    } else {
      KvOsxTableHeaderView* header = table->headerView();
      // The header covers just the visible width, not the columns' whole width; it follows the
      // rows by scrolling.
      EXPECT_EQ(header->width(), table->viewport()->width());
      const int count = table->osxTableView()->numberOfColumns();
      // Makes sure that there are neighbours to compare; with no columns the loop would pass
      // without checking anything.
      ASSERT_GT(count, 3);
      for (int column = 0; column < count; ++column) {
        const QRectF rect = header->headerRectOfColumn(column);
        EXPECT_GE(rect.top(), 0);
        EXPECT_LE(rect.bottom(), header->height());
        // The first column has none before it. The tolerance of 0.01 lets fractional widths that
        // add up inexactly pass as adjacent.
        if (column > 0)
          EXPECT_GE(rect.left(), header->headerRectOfColumn(column - 1).right() - 0.01)
              << "column " << column << " lies over the one before";
      }
    }
    const QList<KvDayBalanceCellView*> days = shown((KvDayBalanceCellView*)nullptr);
    // An empty list would let the loop below pass without a single check.
    EXPECT_FALSE(days.isEmpty());
    for (const KvDayBalanceCellView* day : days) {
      // The rectangles are those of the last drawing. A null one means that the text has not been
      // placed, and comparing its edges would say nothing.
      ASSERT_FALSE(day->lastDateRect().isNull());
      ASSERT_FALSE(day->lastStartBalanceRect().isNull());
      EXPECT_LT(day->lastDateRect().right(), day->lastStartBalanceRect().left())
          << "the date and the balances lie over each other";
      EXPECT_LE(day->lastEndBalanceRect().right(), day->width());
    }
  }
}

// Sizes are in points, the screen's pixels divided by the ratio: 1280 × 800 at 2 becomes 640 ×
// 400, with 27 + 373 = 400 down the side. The third screen has no panel, so both its frames are
// equal. The last argument names each test after its screen instead of a running number.
INSTANTIATE_TEST_SUITE_P(
    Screens, TransactionListOnScreenTest,
    testing::Values(
        ListScreen{"1280x800_at_ratio_2", QRect(0, 27, 640, 373), QRect(0, 0, 640, 400)},
        ListScreen{"1600x1000_at_ratio_2", QRect(0, 27, 800, 473), QRect(0, 0, 800, 500)},
        ListScreen{"800x600_at_ratio_2", QRect(0, 0, 400, 300), QRect(0, 0, 400, 300)},
        ListScreen{"1280x800_at_ratio_1", QRect(0, 27, 1280, 773), QRect(0, 0, 1280, 800)}),
    [](const testing::TestParamInfo<ListScreen>& info) { return std::string(info.param.name); });

// Follows the overview's list from its first filling to an entry added while the window is open.
// Entries from both accounts are expected in it, with no account selected.
TEST_F(TransactionListWiringTest, OverviewListShowsTheNewestEntriesAndFollowsChanges) {
  KvCDEntry* first = addEntry(giro, 1, -42, true);
  KvCDEntry* second = addEntry(savings, 5, 300, true);
  // Seen already, but booked in the last days: shown beside the imported ones not yet seen.
  KvCDEntry* seen = addEntry(giro, 2, -9);
  ASSERT_TRUE(first && second && seen);

  // Has to be stored before the window is made, because the section it opens with is taken as the
  // overview right afterwards.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(0, "StartSectionKey");
  KvOpenDatabaseGuiCtrl* window = showWindow();
  auto* overview = dynamic_cast<KvOverviewSectionGuiCtrl*>(window->currentSectionGuiController());
  ASSERT_TRUE(overview);
  auto* wired =
      dynamic_cast<KvOverviewExternalTransactionList*>(overview->newestTransactionsView());
  ASSERT_TRUE(wired);
  KvExternalTransactionListView* view = wired->listView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->openDatabaseManager(), db.get());
  EXPECT_EQ(view->insetTop(), 10.0);
  EXPECT_TRUE(view->font().has_value());
  EXPECT_EQ(view->parentWidget(), overview->currentOrganizerView());

  const QSet<KvCDEntry*> newest{first, second, seen};
  // The list may fill after the window is shown, so the test waits for exactly these three
  // entries; one too many would fail as well.
  ASSERT_TRUE(kvtest::waitUntil([&] { return view->transactions() == newest; }));
  EXPECT_EQ(view->title(), "Newest transactions");
  // Three day groups, each with its entry.
  EXPECT_EQ(view->dataSourceStore().size(), 6);

  KvCDEntry* third = addEntry(giro, 0, 17, true);
  ASSERT_TRUE(third);
  // The new entry is followed by an explicit request to update; the test does not show that the
  // list would notice the entry by itself.
  overview->updateTransactionList();
  ASSERT_TRUE(kvtest::waitUntil([&] { return view->transactions().contains(third); }));
  // The entries shown before must still be there, so the new one is added to them and replaces
  // none: four in all.
  EXPECT_EQ(view->transactions(), newest + QSet<KvCDEntry*>{third});
}

}  // namespace
