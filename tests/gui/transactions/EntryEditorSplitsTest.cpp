// Splitting an entry in the database window: the remainder row follows every split amount at
// once, and the inspector's header names a new split that has no amount yet.
#include "EntryEditorWindowTestSupport.h"
#include "KvAmountEditorView.h"
#include "KvAmountView.h"
#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvDrawnLabel.h"
#include "KvEntryCell.h"
#include "KvEntryPaneHeaderView.h"
#include "KvFunctionBarButton.h"
#include "KvSplitRemainderCell.h"
#include "KvTableView.h"
#include "KvTransactionListCtrl.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

using namespace inspectorwindow;

namespace {

class InspectorSplits : public InspectorWindowFixture {
 protected:
  // The amount the list's remainder row shows, none without a shown remainder row.
  std::optional<kvp::Decimal> shownRemainder() const {
    for (QWidget* w : list->tableView()->findChildren<QWidget*>()) {
      auto* cell = dynamic_cast<KvSplitRemainderCell*>(w);
      if (cell && cell->isVisible() && cell->amountView()) return cell->amountView()->numValue();
    }
    return std::nullopt;
  }
  static std::string text(const std::optional<kvp::Decimal>& value) {
    return value ? value->toString().toStdString() : std::string("none");
  }
  // Adds a split with the function bar's button and types its amount into the inspector.
  KvCDSplitEntry* splitOff(const char* amount) {
    KvFunctionBarButton* button = list->transactionListCtrl()->addSplitButton();
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QCoreApplication::processEvents();
    auto* split =
        inspector->inspectedSplits().size() == 1 ? inspector->inspectedSplits().first() : nullptr;
    if (!split) return nullptr;
    headersOfNewSplits << inspector->headerView()->mainInfoString();
    // The new split's amount field has the keyboard.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !inspector->amountField()->isAncestorOf(focus)) return nullptr;
    QTest::keyClicks(focus, QString::fromLatin1(amount));
    QTest::keyClick(focus, Qt::Key_Return);
    QCoreApplication::processEvents();
    return split;
  }
  QStringList headersOfNewSplits;
};

}  // namespace

TEST_F(InspectorSplits, RemainderFollowsEachSplitAmountAndNewSplitsShowATitle) {
  KvCDEntry* entry = addEntry(2, "-120.00", QStringLiteral("Groceries"));
  ASSERT_TRUE(entry);
  showAccount(giro);
  select({entry});
  KvCDSplitEntry* first = splitOff("80");
  ASSERT_TRUE(first);
  EXPECT_EQ(entry->remainderSplitAmount(), money("40"));
  // The remainder row carries the expense's sign, as the split rows do.
  EXPECT_EQ(text(shownRemainder()), text(money("-40")));
  KvCDSplitEntry* second = splitOff("40");
  ASSERT_TRUE(second);
  EXPECT_EQ(entry->remainderSplitAmount(), money("0"));
  EXPECT_EQ(text(shownRemainder()), text(money("0")));
  // A split without an amount yet is named by its entry's title, never "???".
  EXPECT_EQ(headersOfNewSplits, QStringList({"Groceries", "Groceries"}));
  // A changed split amount reaches the remainder row at once too.
  select({first});
  tm->changeAmountToForSplit(money("70"), first);
  EXPECT_EQ(text(shownRemainder()), text(money("-10")));
}

TEST_F(InspectorSplits, RowsKeepTheirCategoryIconsThroughSplittingDeletingAndUndoing) {
  auto* categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
  ASSERT_TRUE(categories);
  KvCDCategory* food =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Food"), nullptr);
  ASSERT_TRUE(food);
  QList<KvCDEntry*> entries;
  for (int i = 0; i < 8; ++i) {
    KvCDEntry* entry = addEntry(1 + i, "-10.00", QStringLiteral("Entry %1").arg(i));
    ASSERT_TRUE(entry);
    tm->changeCategoryToForTransaction(food, entry);
    entries << entry;
  }
  db->managedObjectContext()->processPendingChanges();
  showAccount(giro);
  // Every shown row of an entry with a category draws the icon: it knows its entry and has a
  // place for the symbol.
  const auto rowsWithoutIcon = [&] {
    QStringList missing;
    for (QWidget* w : list->tableView()->findChildren<QWidget*>()) {
      auto* cell = dynamic_cast<KvEntryCell*>(w);
      if (!cell || !cell->isVisibleTo(list->tableView())) continue;
      if (!cell->entry() || !cell->entry()->category() || cell->categorySymbolFrame().isEmpty())
        missing << cell->titleTextField()->text();
    }
    return missing;
  };
  ASSERT_TRUE(rowsWithoutIcon().isEmpty()) << rowsWithoutIcon().join(", ").toStdString();
  auto* undo = db->managedObjectContext()->undoManager();
  const struct {
    const char* step;
    std::function<void()> act;
  } steps[] = {
      {"split",
       [&] {
         select({entries[5]});
         splitOff("4");
       }},
      {"delete",
       [&] {
         select({entries[2]});
         list->transactionListCtrl()->deleteEntriesWithoutQuestionDeleteTransferPartner(
             {entries[2]}, 0);
       }},
      {"undo", [&] { undo->undo(); }},
      {"undo again", [&] { undo->undo(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    step.act();
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(rowsWithoutIcon().isEmpty()) << rowsWithoutIcon().join(", ").toStdString();
  }
}
