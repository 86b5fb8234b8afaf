// The read-only transaction list: rows by day (newest first, then account title ignoring case
// and diacritics), the empty text, the title and the jump to a clicked transaction.
#include <QtTest/QTest>

#include "KvExternalTransactionListView.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTransactionListDrawing.h"
#include "TransactionListTestSupport.h"
#include <gtest/gtest.h>

namespace {

class ExternalList : public txlisttest::ListFixture {};

}  // namespace

TEST_F(ExternalList, RowsEmptyTextTitleAndJump) {
  giro->setTitle(QStringLiteral("Ärger"));
  savings->setTitle(QStringLiteral("apfel"));
  KvCDEntry* older = add(giro, 2026, 3, 4, "-1", QStringLiteral("Older"));
  KvCDEntry* g = add(giro, 2026, 3, 5, "-2", QStringLiteral("Giro"));
  add(giro, 2026, 3, 5, "-3", QStringLiteral("Not in the set"));
  KvCDEntry* s = add(savings, 2026, 3, 5, "4", QStringLiteral("Savings"));
  KvExternalTransactionListView view(QRectF(0, 0, 400, 300));
  QList<KvCDBasisEntry*> shown;
  view.setShowEntryHandler([&](KvCDBasisEntry* entry) { shown << entry; });
  view.setTransactions({});
  ASSERT_NE(view.emptyLabel(), nullptr);
  EXPECT_EQ(view.emptyLabel()->text(), KvTransactionListDrawing::core("_NO_ENTRIES_FOUND"));
  EXPECT_NEAR(view.emptyLabel()->textColor().systemColor().alphaF(), 0.5, 0.01);
  EXPECT_TRUE(view.transactionsTableView()->isHidden());
  view.setTransactions({older, g, s});
  EXPECT_EQ(view.emptyLabel(), nullptr);
  const auto& rows = view.dataSourceStore();
  ASSERT_EQ(rows.size(), 6);
  // 5 March: "apfel" before "Ärger" (case and diacritics ignored), then 4 March.
  EXPECT_EQ(std::get<KvCDDayBalance*>(rows[0]), s->day_balance());
  EXPECT_EQ(std::get<KvCDEntry*>(rows[1]), s);
  EXPECT_EQ(std::get<KvCDDayBalance*>(rows[2]), g->day_balance());
  EXPECT_EQ(std::get<KvCDEntry*>(rows[3]), g);  // alone under its day
  EXPECT_EQ(std::get<KvCDDayBalance*>(rows[4]), older->day_balance());
  // Title: the table moves below it; an empty title moves it back to the inset.
  view.setTitle(QStringLiteral("Newest"));
  EXPECT_GT(view.transactionsTableView()->frame().y(), 8);
  view.setTitle(QString());
  EXPECT_EQ(view.titleLabel(), nullptr);
  EXPECT_DOUBLE_EQ(view.transactionsTableView()->frame().y(), 8);
  // A click on a day row selects nothing; one on a transaction shows it.
  view.show();
  KvOsxTableView* inner = view.transactionsTableView()->osxTableView();
  QTest::mouseClick(inner, Qt::LeftButton, {}, inner->rectOfRow(0).center().toPoint());
  EXPECT_TRUE(inner->selectedRowIndexes().empty());
  EXPECT_TRUE(shown.isEmpty());
  QTest::mouseClick(inner, Qt::LeftButton, {}, inner->rectOfRow(1).center().toPoint());
  EXPECT_EQ(shown, QList<KvCDBasisEntry*>{s});
}
