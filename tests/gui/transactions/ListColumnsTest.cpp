// The multi-column transaction list: the column set with its order, visibility and widths kept
// in the user defaults, the header's menu, header clicks and the model's sort mode, and which
// cell each column gives to each kind of row.
#include "KvCDSplitEntry.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxTableHeaderView.h"
#include "KvOsxTableView.h"
#include "KvSplitEntryButton.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTableBasisEntryCell.h"
#include "KvTableColumn.h"
#include "KvTableSplitButtonCell.h"
#include "KvTextField.h"
#include "KvTransactionListColumn.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListHeaderDecorView.h"
#include "TransactionListTestSupport.h"
#include <QtGui/QFontMetricsF>
#include <gtest/gtest.h>

namespace {

// The array under this key holds the column ids from left to right. It can name a column that is
// not shown: reconcile stays in it while reconciling is off.
const QString kOrderKey = QStringLiteral("transactionListColumnOrder");
const QString kReconcilingKey = QStringLiteral("ReconcilingAvailabilityKey");

// Builds one width key per default column from the product's own list, so a column added to
// defaultOrder() is cleared between tests without a change here. A key for an id outside that list
// is not covered.
QStringList columnDefaultKeys() {
  QStringList keys{kOrderKey, kReconcilingKey, QStringLiteral("isTransactionMultiColumnMode")};
  for (const QString& id : KvTransactionListColumn::defaultOrder())
    keys << QStringLiteral("transactionsColumn_%1").arg(id);
  return keys;
}

// Fixture for tests that share the process-wide user defaults. A test writes the defaults it needs
// first, then calls makeList(), which builds the controller from them, and then compares the table
// (shownIds) with what is stored (storedOrder).
class ListColumns : public txlisttest::ListFixture {
 public:
  void SetUp() override {
    // Comes before the base set-up, so values left by an earlier test or run cannot reach anything
    // built from here on.
    clearColumnDefaults();
    txlisttest::ListFixture::SetUp();
  }
  void TearDown() override {
    // The controller was given tm, so it goes before the base fixture is torn down. The defaults
    // are cleared last, which also removes anything written during the teardown.
    ctrl.reset();
    txlisttest::ListFixture::TearDown();
    clearColumnDefaults();
  }
  static void clearColumnDefaults() {
    for (const QString& key : columnDefaultKeys())
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
  }
  // Writes the same store the controller reads. A list that is already built is not told by this
  // helper, so tests that change a value later call a reload method themselves.
  static void setDefault(const QString& key, const QVariant& value) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(value, key);
  }
  // A multi-column list of the Giro account.
  KvTransactionListGuiCtrl& makeList() {
    // Must be set before the controller is constructed, which starts in the stored mode. It
    // overwrites whatever the test put there, so a single-column list cannot come from this
    // helper.
    setDefault(QStringLiteral("isTransactionMultiColumnMode"), true);
    // The assignment constructs the new controller before it destroys an old one. Tests that make
    // a second list therefore reset ctrl first, so two controllers never live side by side.
    ctrl = std::make_unique<KvTransactionListGuiCtrl>(tm);
    ctrl->listView()->setFrame(QRectF(0, 0, 1400, 700));
    // Both ends are null date-times, so the test entries, dated 2026, need not fit a period chosen
    // here.
    ctrl->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    ctrl->setAccounts({giro});
    return *ctrl;
  }
  // Needs a list from makeList(). The reference belongs to the current controller and dangles
  // after ctrl.reset(), so tests call this anew each time.
  KvOsxTableView& inner() { return *ctrl->tableView()->osxTableView(); }
  // Reads the ids from the table's own columns, not from the defaults, so a difference between
  // what is shown and what is stored becomes visible.
  QStringList shownIds() {
    QStringList ids;
    for (const auto& column : inner().tableColumns()) ids << column->identifier();
    return ids;
  }
  static QStringList storedOrder() {
    QStringList ids;
    for (const QVariant& id : kvp::UserDefaults::standardUserDefaults().arrayForKey(kOrderKey))
      ids << id.toString();
    return ids;
  }
  // Hides or shows a column the way a user does: builds a fresh menu, finds the item by the id it
  // carries and passes it to the controller. The menu stays alive until the call returns, as the
  // item belongs to it. The cast is unchecked, so every item must carry a QString.
  void toggle(const QString& id) {
    std::unique_ptr<KvMenu> menu = ctrl->transactionColumnsMenu();
    for (KvMenuItem* item : menu->items())
      if (*static_cast<const QString*>(item->representedObject().get()) == id) {
        ctrl->changeVisibleColumns(item);
        return;
      }
    // Reached for ids the menu does not offer, such as split, amount and reconcile. The failure is
    // not fatal, so the calling case runs on.
    ADD_FAILURE() << "no menu item for " << id.toStdString();
  }
  std::unique_ptr<KvTransactionListGuiCtrl> ctrl;
};

// Works on its own copy, so the list passed in stays whole and can be used again for the next
// expectation.
QStringList without(QStringList ids, const QString& id) {
  ids.removeAll(id);
  return ids;
}

// Each case states the shown and the stored order separately, because they may differ: with
// reconciling off the first table shows twelve columns but stores all thirteen.
TEST_F(ListColumns, ColumnSetOrderAndVisibility) {
  const QStringList all = KvTransactionListColumn::defaultOrder();
  const QStringList noReconcile = without(all, QStringLiteral("reconcile"));
  struct Case {
    const char* name;
    bool reconciling;
    // Runs after the list is built with only the reconciling setting stored. It gets the fixture
    // as an argument because the table of cases is made without capturing it.
    std::function<void(ListColumns&)> act;
    QStringList shown;
    QStringList stored;
  };
  const std::vector<Case> cases = {
      {"first table, reconciling off", false, [](ListColumns&) {}, noReconcile, all},
      {"first table, reconciling on", true, [](ListColumns&) {}, all, all},
      {"every item unchecked",
       false,
       [](ListColumns& t) {
         // These ten are all the ids the menu offers. Split and amount are not among them and so
         // stay, while reconcile stays in the stored order but is not shown.
         for (const char* id : {"flag", "active", "title", "media", "date", "recurring", "category",
                                "contact", "check", "comment"})
           t.toggle(QString::fromLatin1(id));
       },
       {QStringLiteral("split"), QStringLiteral("amount")},
       {QStringLiteral("split"), QStringLiteral("amount"), QStringLiteral("reconcile")}},
      {"every item unchecked, reconciling on",
       true,
       [](ListColumns& t) {
         // The same ten toggles, now with reconciling on: the reconcile column has no menu item
         // either, so three columns are left.
         for (const char* id : {"flag", "active", "title", "media", "date", "recurring", "category",
                                "contact", "check", "comment"})
           t.toggle(QString::fromLatin1(id));
       },
       {QStringLiteral("split"), QStringLiteral("amount"), QStringLiteral("reconcile")},
       {QStringLiteral("split"), QStringLiteral("amount"), QStringLiteral("reconcile")}},
      {"date hidden and shown again comes last", false,
       [](ListColumns& t) {
         // The first toggle takes date out of the order and the second appends it at the end, even
         // after reconcile in the stored list. Its old place is not remembered.
         t.toggle(QStringLiteral("date"));
         t.toggle(QStringLiteral("date"));
       },
       without(noReconcile, QStringLiteral("date")) << QStringLiteral("date"),
       without(all, QStringLiteral("date")) << QStringLiteral("date")},
      {"a dragged column stores the whole visible order", true,
       [](ListColumns& t) { t.ctrl->moveTableColumn(7, 0); },  // amount to the front
       QStringList{QStringLiteral("amount")} << without(all, QStringLiteral("amount")),
       QStringList{QStringLiteral("amount")} << without(all, QStringLiteral("amount"))},
      {"reconciling off removes a listed reconcile column", true,
       [](ListColumns& t) {
         // The drag comes first so that an order naming reconcile is stored. Turning the setting
         // off and reloading then drops the column from the table only, and the stored order keeps
         // it for when the setting returns.
         t.ctrl->moveTableColumn(7, 0);
         setDefault(kReconcilingKey, false);
         t.ctrl->reloadTransactionTableViewColumns();
       },
       QStringList{QStringLiteral("amount")} << without(noReconcile, QStringLiteral("amount")),
       QStringList{QStringLiteral("amount")} << without(all, QStringLiteral("amount"))},
      {"an order without split and amount still shows them last",
       false,
       [](ListColumns& t) {
         // Replaces the order under a living table and has the columns added again. Split and
         // amount are appended to the table, but the stored order keeps just its two ids.
         setDefault(kOrderKey, QStringList{QStringLiteral("title"), QStringLiteral("date")});
         t.ctrl->addStandardTransactionListColumns();
       },
       {QStringLiteral("title"), QStringLiteral("date"), QStringLiteral("split"),
        QStringLiteral("amount")},
       {QStringLiteral("title"), QStringLiteral("date")}},
  };
  for (const Case& c : cases) {
    // Every case starts from empty defaults, since the one before may have stored an order. The
    // reconciling value is written before the list is built, as the first table depends on it.
    clearColumnDefaults();
    setDefault(kReconcilingKey, c.reconciling);
    makeList();
    c.act(*this);
    EXPECT_EQ(shownIds(), c.shown) << c.name;
    EXPECT_EQ(storedOrder(), c.stored) << c.name;
    ctrl.reset();
  }
}

// The stored order holds two ids, so two items are ticked. The items themselves come in a fixed
// order: flag is first although title leads the stored list.
TEST_F(ListColumns, HeaderMenuListsTheOptionalColumnsTicked) {
  setDefault(kOrderKey, QStringList{QStringLiteral("title"), QStringLiteral("comment")});
  makeList();
  std::unique_ptr<KvMenu> menu = ctrl->transactionColumnsMenu();
  const QStringList expected{"flag",      "active",   "title",   "media", "date",
                             "recurring", "category", "contact", "check", "comment"};
  // Fatal on a mismatch, because the loop below indexes the items by the expected count.
  ASSERT_EQ(int(menu->items().size()), int(expected.size()));
  for (int i = 0; i < int(expected.size()); ++i) {
    KvMenuItem* item = menu->items()[size_t(i)];
    const QString id = *static_cast<const QString*>(item->representedObject().get());
    EXPECT_EQ(id, expected[i]);
    EXPECT_EQ(item->state(), id == QLatin1String("title") || id == QLatin1String("comment"))
        << id.toStdString();
    EXPECT_TRUE(item->isEnabled());
  }
  // Index 4 is date in the expected list. The title is compared with the looked-up text, so the
  // test does not depend on the language.
  EXPECT_EQ(menu->items()[4]->text(), KvTransactionListDrawing::core("_DATE"));
  // The header asks the controller for this menu.
  ASSERT_NE(inner().headerView(), nullptr);
  EXPECT_EQ(inner().headerView()->rightClickMenuTarget(), ctrl.get());
}

// A saved width is held within the column's limits: split with 30 gives 44, with 80 gives 58, and
// 50 is kept. A missing width, or 0 for title, gives the default of 260.
TEST_F(ListColumns, WidthsFromTheSavedOnesWithinTheLimits) {
  struct Case {
    const char* id;
    QVariant saved;  // invalid: nothing saved
    double width;
    bool atLeast = false;  // wider where the locale's dates need more
  };
  const Case cases[] = {
      {"split", 30, 44},  {"split", 80, 58},      {"split", 50, 50},   {"date", 40, 58, true},
      {"date", 120, 120}, {"date", {}, 58, true}, {"title", {}, 260},  {"title", 300, 300},
      {"title", 0, 260},  {"amount", {}, 76},     {"category", 5, 20}, {"contact", {}, 300},
      {"check", {}, 150}, {"comment", {}, 200},   {"flag", 50, 20},
  };
  for (const Case& c : cases) {
    clearColumnDefaults();
    const QString id = QString::fromLatin1(c.id);
    // An empty initialiser in the table is an invalid QVariant. Nothing is written then, so the
    // column is built with no saved entry at all, which differs from a saved 0.
    if (c.saved.isValid())
      setDefault(QStringLiteral("transactionsColumn_%1").arg(id),
                 QVariantMap{{QStringLiteral("width"), c.saved}});
    makeList();
    const int index = inner().columnWithIdentifier(id);
    ASSERT_GE(index, 0) << c.id;
    const double width = inner().tableColumns()[size_t(index)]->width();
    if (c.atLeast)
      EXPECT_GE(width, c.width) << c.id << " " << c.saved.toString().toStdString();
    else
      EXPECT_EQ(width, c.width) << c.id << " " << c.saved.toString().toStdString();
    ctrl.reset();
  }
  // The function is static and works with no list alive. An empty id yields 0, the value that
  // stands for no saved width.
  EXPECT_EQ(KvTransactionListGuiCtrl::savedWidthForTableColumnWithIdentifier(QString()), 0);
}

// The date and amount columns are as wide as their widest text needs in the locale, however
// narrow they were left, and grow with a wider amount that comes: every such cell shows its
// text whole (a clipped "-1.234,…" or "12/15…" read wrong).
TEST_F(ListColumns, DateAndAmountCellsShowTheirTextsWhole) {
  // 20 is less than either column needs, so the widths seen below must come from the texts and not
  // from the saved values.
  setDefault(QStringLiteral("transactionsColumn_date"), QVariantMap{{QStringLiteral("width"), 20}});
  setDefault(QStringLiteral("transactionsColumn_amount"),
             QVariantMap{{QStringLiteral("width"), 20}});
  QList<KvCDEntry*> entries{add(giro, 2026, 12, 15, "-1234.56", QStringLiteral("Rent")),
                            add(giro, 2026, 11, 28, "85.5", QStringLiteral("Shop"))};
  makeList();
  // Captures the entries by reference, so one appended later is checked too. A fatal assertion
  // leaves only this lambda, and the test goes on with its next step.
  const auto textsWhole = [&](const char* when) {
    for (const char* id : {"date", "amount"}) {
      const int column = inner().columnWithIdentifier(QString::fromLatin1(id));
      ASSERT_GE(column, 0) << id;
      for (KvCDEntry* entry : entries) {
        QWidget* cell = inner().viewAtColumnRow(column, ctrl->indexOfObject(entry));
        ASSERT_TRUE(cell) << id;
        KvTextField* field = nullptr;
        // The field may sit at any depth inside the cell, so all descendants are searched. If
        // there are several, the last one found is measured.
        for (QWidget* child : cell->findChildren<QWidget*>())
          if (auto* found = dynamic_cast<KvTextField*>(child)) field = found;
        ASSERT_TRUE(field) << id;
        ASSERT_FALSE(field->text().isEmpty());
        // Measured in the field's own font with 6 added to the text's advance: a text 70 wide
        // needs a field of at least 76.
        const double needed = QFontMetricsF(field->font()).horizontalAdvance(field->text()) + 3 + 3;
        EXPECT_LE(needed, field->width())
            << when << ": " << id << " " << field->text().toStdString() << " in " << field->width();
      }
    }
  };
  textsWhole("opened");
  entries << add(giro, 2026, 12, 20, "-12345678.9", QStringLiteral("House"));
  // The new entry is looked up by its row, so the contents are worked out again before the check.
  ctrl->recalculateTableViewContents();
  textsWhole("a wider amount added");
  // An amount changed where its row stays (the list is sorted by date): no rebuild of the rows,
  // and still the column makes room.
  ASSERT_TRUE(tm->changeAmountToForTransaction(kvp::Decimal::fromString(u"-987654321.98"),
                                               entries.first()));
  // Lets work queued by the amount change run before the widths are measured. The contents are not
  // recalculated by hand here, unlike above.
  QCoreApplication::processEvents();
  textsWhole("an amount changed to a wider one");
}

TEST_F(ListColumns, ResizedWidthIsStoredRounded) {
  makeList();
  const int index = inner().columnWithIdentifier(QStringLiteral("title"));
  // Sets the width on the table and then reports the resize by column id alone, so the controller
  // has to take the value from the table: 123.6 is stored as 124.
  inner().setWidthOfColumn(index, 123.6);
  ctrl->tableViewColumnDidResize(QStringLiteral("title"));
  EXPECT_EQ(
      KvTransactionListGuiCtrl::savedWidthForTableColumnWithIdentifier(QStringLiteral("title")),
      124);
  // An id without a column must write nothing. Such a key would also outlive the test, as the
  // clean-up knows only the default columns.
  ctrl->tableViewColumnDidResize(QStringLiteral("nothing"));
  EXPECT_FALSE(kvp::UserDefaults::standardUserDefaults()
                   .objectForKey(QStringLiteral("transactionsColumn_nothing"))
                   .isValid());
  // A new table takes the stored width.
  ctrl.reset();
  makeList();
  EXPECT_EQ(inner()
                .tableColumns()[size_t(inner().columnWithIdentifier(QStringLiteral("title")))]
                ->width(),
            124);
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      QStringLiteral("transactionsColumn_title"));
}

TEST_F(ListColumns, HeaderClicksAndTheModelsSortMode) {
  setDefault(kReconcilingKey, true);
  makeList();
  KvTransactionListCtrl& model = *ctrl->transactionListCtrl();
  // A known start of mode 0, ascending. The cases below run in sequence on one model, so each
  // expected result depends on the clicks before it and the order of the rows matters.
  model.setSortModeAscending(0, true);
  struct Case {
    const char* column;
    int mode;
    bool ascending;
  };
  // Columns without a sort key leave the sort as it is; another column starts descending; the
  // sorted column's header turns the direction.
  const Case cases[] = {
      {"comment", 0, true},    {"recurring", 0, true}, {"media", 0, true},    {"active", 0, true},
      {"split", 0, true},      {"title", 5, false},    {"title", 5, true},    {"flag", 1, false},
      {"amount", 3, false},    {"category", 2, false}, {"contact", 4, false}, {"check", 7, false},
      {"reconcile", 6, false}, {"date", 0, false},
  };
  for (const Case& c : cases) {
    ctrl->headerClickedAtColumn(inner().columnWithIdentifier(QString::fromLatin1(c.column)));
    EXPECT_EQ(model.sortMode(), c.mode) << c.column;
    EXPECT_EQ(model.sortAscending(), c.ascending) << c.column;
  }
  // The model's mode shows as the indicator on its column.
  KvTransactionListHeaderDecorView* decor = ctrl->headerDecorView();
  ASSERT_NE(decor, nullptr);
  // Set on the model and not through a header click, to show that the indicator follows the model.
  // The pair holds the column id and whether the order is ascending.
  model.setSortModeAscending(3, true);
  ASSERT_TRUE(decor->sortIndicator().has_value());
  EXPECT_EQ(decor->sortIndicator()->first, QStringLiteral("amount"));
  EXPECT_TRUE(decor->sortIndicator()->second);
  model.setSortModeAscending(5, false);
  EXPECT_EQ(decor->sortIndicator()->first, QStringLiteral("title"));
  EXPECT_FALSE(decor->sortIndicator()->second);
  // Unknown keys give the date order.
  ctrl->tableViewSortDescriptorsDidChange(QStringLiteral("nonsense"), true);
  // The model was in mode 5 just before, so 0 shows that the unknown key really changed the sort.
  EXPECT_EQ(model.sortMode(), 0);
  // Icon columns carry their icon and tooltip.
  EXPECT_EQ(decor->iconForColumn(QStringLiteral("flag")), QStringLiteral("flag_single.svg"));
  EXPECT_EQ(decor->tooltipForColumn(QStringLiteral("media")),
            KvTransactionListDrawing::core("_MEDIA_TITLE"));
  EXPECT_TRUE(decor->iconForColumn(QStringLiteral("title")).isEmpty());
}

// One entry with one split gives all three kinds of row: the entry, its split and the remainder.
// The table of cases says which of them gets a cell in each column.
TEST_F(ListColumns, CellsOfEachKindOfRow) {
  setDefault(kReconcilingKey, true);
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-100", QStringLiteral("Shop"));
  KvCDSplitEntry* part = tm->addNewSplitToTransaction(entry);
  makeList();
  // Opens the splits before any row is looked up, since the split and remainder rows are part of
  // the contents only while they are shown.
  ctrl->showSplitsForEntry(entry);
  const int entryRow = ctrl->indexOfObject(entry);
  const int splitRow = ctrl->indexOfObject(part);
  // With a single split the remainder row follows it directly. The assertion after this confirms
  // it by the type held in the contents.
  const int remainderRow = splitRow + 1;
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<KvSplitRemainderDummyObject>>(
      ctrl->tableViewContents()[remainderRow]));
  struct Case {
    const char* column;
    // Compared letter for letter with the cell's object name, so a change of spelling in one place
    // needs the same change in the other.
    const char* reuse;
    bool entry, split, remainder;
  };
  const Case cases[] = {
      {"title", "TitleCell", true, true, true},
      {"flag", "FlagCell", true, false, false},
      {"amount", "AmountCell", true, true, true},
      {"date", "DateCell", true, true, false},
      {"active", "ActiveCell", true, false, false},
      {"split", "SplitButtonCell", true, true, true},
      {"contact", "ContactCell", true, false, false},
      {"category", "CategoryCell", true, true, false},
      {"comment", "CommentCell", true, true, false},
      {"recurring", "RecurringCell", true, false, false},
      {"media", "MediaCell", true, true, false},
      {"check", "CheckCell", true, true, false},
      {"reconcile", "RecocileCell", true, false, false},
  };
  for (const Case& c : cases) {
    const int column = inner().columnWithIdentifier(QString::fromLatin1(c.column));
    ASSERT_GE(column, 0) << c.column;
    const struct {
      int row;
      bool has;
    } rows[] = {{entryRow, c.entry}, {splitRow, c.split}, {remainderRow, c.remainder}};
    for (const auto& r : rows) {
      // The cast gives null both for no view and for a view of another type, so either one counts
      // as having no cell.
      auto* cell = dynamic_cast<KvTableBasisEntryCell*>(inner().viewAtColumnRow(column, r.row));
      EXPECT_EQ(cell != nullptr, r.has) << c.column << " row " << r.row;
      if (!cell) continue;
      EXPECT_EQ(cell->objectName(), QString::fromLatin1(c.reuse));
      EXPECT_EQ(cell->transactionsManager(), tm);
      if (r.row == entryRow) {
        EXPECT_EQ(cell->entry(), entry);
      } else if (r.row == splitRow) {
        EXPECT_EQ(cell->entry(), part);
      } else {
        // A remainder row stands for no stored entry, so its cell is recognised by the dummy
        // object it holds.
        EXPECT_NE(cell->splitRemainderObject(), nullptr);
      }
    }
  }
  // Group header rows have no cells.
  for (int column = 0; column < inner().numberOfColumns(); ++column)
    EXPECT_EQ(inner().viewAtColumnRow(column, 0), nullptr);
}

// The entry's row keeps its cells when its splits open or close: its split button turns with
// them at once, not only when the row is made again.
TEST_F(ListColumns, SplitButtonTurnsWithTheSplitsShown) {
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-100", QStringLiteral("Shop"));
  tm->addNewSplitToTransaction(entry);
  makeList();
  const int column = inner().columnWithIdentifier(QStringLiteral("split"));
  ASSERT_GE(column, 0);
  // Looks the cell up anew on each call instead of keeping a pointer, which could dangle if the
  // row were made again.
  const auto button = [&] {
    auto* cell = dynamic_cast<KvTableSplitButtonCell*>(
        inner().viewAtColumnRow(column, ctrl->indexOfObject(entry)));
    return cell ? cell->splitButton() : nullptr;
  };
  ASSERT_NE(button(), nullptr);
  EXPECT_FALSE(button()->opened());
  // Each call flips the state, so three calls go open, closed, open. The button is read straight
  // after each one, with no reload or event processing between.
  for (const bool opened : {true, false, true}) {
    ctrl->showSplitsForEntry(entry);
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(button()->opened(), opened);
  }
}

TEST_F(ListColumns, SwitchingModesBuildsTheOtherTable) {
  add(giro, 2026, 3, 5, "-100", QStringLiteral("Shop"));
  // Written before the constructor reads it. The set-up is spelled out here because makeList()
  // always turns the multi-column mode on.
  setDefault(QStringLiteral("isTransactionMultiColumnMode"), false);
  ctrl = std::make_unique<KvTransactionListGuiCtrl>(tm);
  ctrl->listView()->setFrame(QRectF(0, 0, 1400, 700));
  ctrl->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
  ctrl->setAccounts({giro});
  EXPECT_FALSE(ctrl->isMultiColumnMode());
  EXPECT_EQ(ctrl->tableView()->headerView(), nullptr);
  // 1 selects the multi-column table and 0 the single-column one. Only the former has a header
  // view, and the choice is written back to the defaults.
  ctrl->toggleListMode(1);
  EXPECT_TRUE(ctrl->isMultiColumnMode());
  ASSERT_NE(ctrl->tableView()->headerView(), nullptr);
  // Twelve is the full set of thirteen without reconcile, whose setting was cleared in SetUp().
  EXPECT_EQ(shownIds().size(), 12);
  EXPECT_TRUE(kvp::UserDefaults::standardUserDefaults().boolForKey(
      QStringLiteral("isTransactionMultiColumnMode")));
  // Row 0 is a group header, so row 1 is the entry itself. It is 22 high here and 64 in the
  // single-column list.
  EXPECT_EQ(ctrl->heightOfRow(*ctrl->tableView(), 1), 22.0);
  ctrl->toggleListMode(0);
  EXPECT_FALSE(ctrl->isMultiColumnMode());
  EXPECT_EQ(ctrl->tableView()->headerView(), nullptr);
  EXPECT_EQ(ctrl->heightOfRow(*ctrl->tableView(), 1), 64.0);
}

}  // namespace
