// The stock pane: folder and single-stock modes, the folder table, the header boxes and their
// fit, the sections kept between stocks and the quote refresh on selection; and the table row
// view the stock tables share.

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include "KvButton.h"
#include <QtGui/QFontMetricsF>
#include "KvSegmentedControl.h"

#include "FontTable.h"
#include "KvAdvancedView.h"
#include "KvCCurrencyManager.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCDStockEntry.h"
#include "KvCStockDataSource.h"
#include "KvCNumberFormatter.h"
#include "KvChartView.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvStockBuyListGuiCtrl.h"
#include "KvStockChartGuiCtrl.h"
#include "KvTimeGuiCtrl.h"
#include "KvStockTableViewHeader.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTitleLabel.h"
#include "Localization.h"
#include "StockPaneTestSupport.h"

namespace {

using stockpanetest::dec;
using Section = KvStockGuiCtrl::Section;

// ---- Row view -------------------------------------------------------------------------------

TEST(StockTableViewHeader, EqualColumnsWithTheLastReachingTenPointsShortOfTheEdge) {
  // Five columns share 610 points in steps of 122, so column i starts at 10 + i * 122 and is 112
  // wide, which leaves a gap of 10. The last starts at 498 and is cut to 102, so it ends at 600.
  KvStockTableViewHeader row(QRectF(0, 0, 610, 24));
  row.setTitleArray({"a", "b", "c", "d", "e"});
  const double xs[] = {10, 132, 254, 376, 498};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const QRectF frame = row.labelAtIndex(i)->frame();
    EXPECT_EQ(frame.x(), xs[i]);
    EXPECT_EQ(frame.width(), i < 4 ? 112 : 102);
  }
  // The index equal to the column count is already out of range and yields null, so callers that
  // pass a computed index have to test the result.
  EXPECT_EQ(row.labelAtIndex(5), nullptr);
  // The border is a line one point high inside the row: a height of 24 puts it at y = 23.
  EXPECT_EQ(row.bottomBorder()->frame(), QRectF(0, 23, 610, 1));
  EXPECT_FALSE(row.topBorder()->isVisibleTo(&row));

  // Setting no titles removes the columns but leaves the bottom border, which therefore does not
  // depend on there being a label.
  row.setTitleArray({});
  EXPECT_EQ(row.columnCount(), 0);
  EXPECT_TRUE(row.bottomBorder()->isVisibleTo(&row));
}

// Label heights must not be carried over from the last fill. Each step changes one input, the
// text, the font or the row's width, and compares the new height with one measured earlier.
TEST(StockTableViewHeader, ARefilledRowIsMeasuredForItsNewTextFontAndWidth) {
  KvStockTableViewHeader row(QRectF(0, 0, 120, 60));
  const QString longText = QStringLiteral("a title long enough for two lines");
  row.setTitleArray({"a"});
  const double oneLine = row.labelAtIndex(0)->frame().height();
  row.setTitleArray({longText});
  const double twoLines = row.labelAtIndex(0)->frame().height();
  EXPECT_GT(twoLines, oneLine);
  row.setTitleArray({longText}, kvp::FontTable::systemFont(20));
  EXPECT_GT(row.labelAtIndex(0)->frame().height(), twoLines);
  // Leaving out the font must bring back the default one. If the 20 point font of the previous
  // call stuck, this height would not equal the first two-line height exactly.
  row.setTitleArray({longText});
  EXPECT_EQ(row.labelAtIndex(0)->frame().height(), twoLines);
  // Here only the frame changes, without new titles. At 600 points the long text fits on one line,
  // so the label must shrink to the height measured for "a".
  row.setFrame(QRectF(0, 0, 600, 60));
  EXPECT_EQ(row.labelAtIndex(0)->frame().height(), oneLine);
}

TEST(StockTableViewHeader, NewTitlesDropTheColumnColoursAndSelectionRestoresThem) {
  KvStockTableViewHeader row(QRectF(0, 0, 300, 24));
  row.setTitleArray({"a", "b"});
  // The colour is set before the row is selected, so the row has to remember it per column:
  // selection paints over it, and deselection has to find it again.
  row.setFontColorForTitleAtIndex(KvColor::kavaroNegativeColor(), 1);
  row.setFontColorForTitleAtIndex(KvColor::kavaroNegativeColor(), 7);  // ignored
  row.setSelected(true);
  EXPECT_EQ(row.labelAtIndex(1)->textColor(), KvColor::kavaroOrganizerSelectedFontColor());
  row.setSelected(false);
  EXPECT_EQ(row.labelAtIndex(1)->textColor(), KvColor::kavaroNegativeColor());
  // The titles are the same as before, so only the call itself can clear the stored colour.
  // Selecting and deselecting then makes the row fall back on what it has stored, now the normal
  // text colour.
  row.setTitleArray({"a", "b"});
  row.setSelected(true);
  row.setSelected(false);
  EXPECT_EQ(row.labelAtIndex(1)->textColor(), KvColor::kavaroNormalTextColor());
}

// ---- Pane -----------------------------------------------------------------------------------

class StockPane : public stockpanetest::StockPaneFixture {};

TEST_F(StockPane, FolderWithoutStocksShowsPlaceholderAndOnlyTheSettingsButton) {
  KvCDStockList* empty = folder(root);
  empty->setName(QStringLiteral("Depot"));
  // Two nested folders make sure that emptiness is judged by the stocks found at any depth and not
  // by whether the folder has children.
  folder(folder(empty));  // sub-folders without stocks
  select(empty);
  EXPECT_TRUE(pane->currentStocks().isEmpty());
  ASSERT_NE(pane->emptyFolderPlaceholderLabel(), nullptr);
  EXPECT_EQ(pane->stockListTableView(), nullptr);
  EXPECT_EQ(pane->multiSelectionChartView(), nullptr);
  ASSERT_NE(pane->functionBar(), nullptr);
  ASSERT_NE(pane->settingsButton(), nullptr);
  // The time button may be missing or merely hidden; both count as not shown, so the test does not
  // fix when the pane creates it.
  EXPECT_TRUE(pane->toggleTimeCtrlButton() == nullptr || pane->toggleTimeCtrlButton()->isHidden());
  EXPECT_EQ(pane->stockTitleLabel()->text(), QStringLiteral("Depot"));

  // Selecting the same folder a second time must refill the title. An empty name then gives the
  // substitute text in the disabled colour, which sets it apart from a folder really named so.
  empty->setName(QString());
  select(empty);
  EXPECT_EQ(pane->stockTitleLabel()->text(), kvp::tr("_FOLDER_WITHOUT_TITLE"));
  EXPECT_EQ(pane->stockTitleLabel()->textColor(), KvColor::kavaroDisabledFontColor());
}

// D is added directly to the top folder, but after the sub-folder, so it must come after B and C.
// A walk that took a folder's own stocks first would give A, D, B, C.
TEST_F(StockPane, FolderListsTheStocksOfItsSubFoldersDepthFirst) {
  KvCDStockList* top = folder(root);
  bareStock(top, QStringLiteral("A"));
  KvCDStockList* sub = folder(top);
  bareStock(sub, QStringLiteral("B"));
  bareStock(folder(sub), QStringLiteral("C"));
  bareStock(top, QStringLiteral("D"));
  select(top);
  QStringList names;
  for (KvCDStock* s : pane->currentStocks()) names << s->name();
  EXPECT_EQ(names, (QStringList{"A", "B", "C", "D"}));
  ASSERT_NE(pane->stockListTableView(), nullptr);
  // Four stocks and the header row make five, so the stock at index i of the list stands in table
  // row i + 1.
  EXPECT_EQ(pane->stockListTableView()->numberOfRows(), 5);
  ASSERT_NE(pane->toggleTimeCtrlButton(), nullptr);
  EXPECT_FALSE(pane->toggleTimeCtrlButton()->isHidden());
}

TEST_F(StockPane, FolderTableTakesItsRowsButAtMostThirtyPercent) {
  struct Case {
    int stocks;
    double height;
  };
  // Three stocks and the header are four rows, and 104 / 4 gives 26 points a row. Forty stocks
  // would need 41 * 26 = 1066 points, so there the cap decides and the table stops at 166.
  for (const Case& c : {Case{40, 166}, Case{3, 104}}) {
    SCOPED_TRACE(c.stocks);
    KvCDStockList* list = folder(root);
    for (int i = 0; i < c.stocks; ++i) bareStock(list, QString::number(i));
    select(list);
    resize(800, 600);
    ASSERT_NE(pane->stockListTableView(), nullptr);
    EXPECT_EQ(pane->stockListTableView()->frame(), QRectF(0, 62, 800, c.height));
    // The chart starts where the table ends, at 62 + 166 = 228 or 62 + 104 = 166. Its geometry is
    // in whole numbers, hence the cast.
    EXPECT_EQ(pane->multiSelectionChartView()->geometry().top(), int(62 + c.height));
  }
}

TEST_F(StockPane, FolderRowsShowPriceChangeSharesAndValue) {
  KvCDStockList* list = folder(root);
  KvCDStock* s = stock(list, QStringLiteral("EUR"), "4", "10", QStringLiteral("Acme"));
  s->setSymbol(QStringLiteral("ACM"));
  s->setLast_rate_change(dec("2"));
  // The second stock has a price and a change of zero, so its previous price is zero too and its
  // row is built from the case where a percentage would divide by zero.
  KvCDStock* flat = bareStock(list, QStringLiteral("Flat"));
  flat->setLast_stock_rate(dec("0"));
  flat->setLast_rate_change(dec("0"));
  select(list);
  resize(800, 600);
  KvTableView* table = pane->stockListTableView();
  auto* header = dynamic_cast<KvStockTableViewHeader*>(table->osxTableView()->viewAtRow(0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->labelAtIndex(0)->text(), kvp::tr("_STOCK_NAME"));
  // Row 0 holds the column titles, so the first stock is in row 1 and the last of the two in row
  // 2. The same view class serves for titles and stocks.
  auto* row = dynamic_cast<KvStockTableViewHeader*>(table->osxTableView()->viewAtRow(1));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->labelAtIndex(0)->text(), QStringLiteral("Acme (ACM)"));
  // 2 on a previous price of 8: 25 %.
  EXPECT_TRUE(row->labelAtIndex(2)->text().contains(QStringLiteral("(25")));
  EXPECT_EQ(row->labelAtIndex(2)->textColor(), KvColor::kavaroPositiveColor());
  EXPECT_TRUE(row->drawsBottomBorder());
  auto* last = dynamic_cast<KvStockTableViewHeader*>(table->osxTableView()->viewAtRow(2));
  ASSERT_NE(last, nullptr);
  // The last row leaves out its bottom border, while the row before it keeps one as the line
  // between two stocks.
  EXPECT_FALSE(last->drawsBottomBorder());
  // A previous price of zero gives 0 %.
  EXPECT_EQ(KvStockGuiCtrl::changePercentage(dec("0"), dec("0")), dec("0"));
  // A change of 5 on a price of 5 also means a previous price of 0, this time with a change that
  // is not zero; the division must be avoided here as well.
  EXPECT_EQ(KvStockGuiCtrl::changePercentage(dec("5"), dec("5")), dec("0"));
  EXPECT_FALSE(KvStockGuiCtrl::changePercentage(kvp::Decimal::notANumber(), dec("1")));
}

TEST_F(StockPane, BoxesFollowBuysAndHeight) {
  KvCDStock* s = bareStock(root, QStringLiteral("Solo"));
  s->setLast_stock_rate(dec("12.5"));
  select(s);
  resize(800, 420);
  // The limit is exclusive: at a height of exactly 420 the info box stays out, and one point more
  // brings it in. Without buys there is nothing to value, so no share or profit box appears.
  EXPECT_EQ(pane->shownBoxes(), QList<KvAdvancedView*>{pane->stockRateBox()});
  resize(800, 421);
  EXPECT_EQ(pane->shownBoxes(),
            (QList<KvAdvancedView*>{pane->stockRateBox(), pane->stockInfoBox()}));
  // Two shares bought at 10 with a price of 12.50 are 5 ahead, so the label reads profit. The buy
  // adds the share and profit boxes to the two already shown.
  buy(s, stocktest::day(2026, 3, 1), 2, "10");
  pane->updateGuiFromStock();
  EXPECT_EQ(pane->shownBoxes().size(), 4);
  EXPECT_EQ(pane->stockWinLossLabel()->text(), kvp::tr("_STOCK_PROFIT"));
}

// Ten shares bought at 150.00 while no price is known: the pane's value and profit boxes and
// the depot's row say that there is no price, never "Loss -1,500.00"; a price entered by hand
// for today values the holding.
TEST_F(StockPane, WithoutAPriceThePriceValueAndProfitSaySo) {
  KvCDStockList* list = folder(root);
  KvCDStock* s = bareStock(list, QStringLiteral("New"));
  // As a new stock starts: zeros where its prices will be.
  s->setLast_stock_rate(kvp::Decimal::zero());
  s->setLast_rate_change(kvp::Decimal::zero());
  s->setLast_opening_rate(kvp::Decimal::zero());
  s->setLast_day_low_rate(kvp::Decimal::zero());
  s->setLast_day_high_rate(kvp::Decimal::zero());
  s->setLast_stock_volume(0);
  // Ten shares at 150.00 cost 1,500. Valued at 160 they are worth 1,600, a gain of 100, and these
  // are the two amounts formatted below for the second case.
  buy(s, stocktest::day(2026, 3, 1), 10, "150.00");
  const QString noPrice = kvp::tr("_STOCK_NO_DATA_AVAILABLE");
  const QString money = KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
      dec("1600"), QStringLiteral("EUR"));
  const QString profit =
      KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
          dec("100"), QStringLiteral("EUR"));
  struct Row {
    const char* name;
    const char* handPrice;  // null: none yet
    QString value, gain;
    const char* gainLabel;
  };
  // The order of the cases matters, because both use the same stock: the price entered in the
  // second stays in the database, so the case without a price has to come first.
  const Row rows[] = {
      {"no price", nullptr, noPrice, noPrice, "_STOCK_PROFIT_LOSS"},
      {"a price by hand today", "160", money, profit, "_STOCK_PROFIT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.handPrice) {
      KvCDStockEntry* price = stocks->addNewStockEntryToStock(s);
      ASSERT_TRUE(price);
      stocks->changeStockEntryCloseAmountForStockEntry(dec(row.handPrice), price);
    }
    select(s);
    resize(800, 600);
    pane->updateGuiFromStock();
    // The text joins the number of shares and their value with a slash. Only the part after it is
    // compared, so the way the share count is written is left open.
    EXPECT_TRUE(
        pane->stockShareValueAmountView()->text().endsWith(QStringLiteral(" / ") + row.value))
        << pane->stockShareValueAmountView()->text().toStdString();
    EXPECT_EQ(pane->stockWinLossAmountView()->text(), row.gain);
    EXPECT_EQ(pane->stockWinLossLabel()->text(), kvp::tr(row.gainLabel));
    // The price box says there is none, at once, rather than a price of 0 and its day's figures.
    if (row.handPrice) {
      EXPECT_NE(pane->stockRateAmountView()->text(), noPrice);
    } else {
      EXPECT_EQ(pane->stockRateAmountView()->text(), noPrice);
      // Looking for the digit 0 catches a zero in whatever format it would be written, such as
      // 0.00 or 0 %, without tying the test to the placeholder text.
      EXPECT_FALSE(pane->stockRateChangeLabel()->text().contains(QLatin1Char('0')))
          << pane->stockRateChangeLabel()->text().toStdString();
      EXPECT_FALSE(pane->additionalStockInfoValues()->text().contains(QLatin1Char('0')))
          << pane->additionalStockInfoValues()->text().toStdString();
    }
    // The depot's table: name, price, change, shares, value.
    select(list);
    auto* line = dynamic_cast<KvStockTableViewHeader*>(
        pane->stockListTableView()->osxTableView()->viewAtRow(1));
    ASSERT_NE(line, nullptr);
    // The depot's table writes the value through the plain number formatter, without the currency
    // code that the pane's box carries, so the expected text is built differently from the one
    // above.
    EXPECT_EQ(line->labelAtIndex(4)->text(),
              row.handPrice
                  ? KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(dec("1600"))
                  : noPrice);
  }
}

TEST_F(StockPane, BoxesFillOneRowOrWrapTwoPerRow) {
  KvCDStock* s = bareStock(root, QStringLiteral("Wide"));
  s->setLast_stock_rate(dec("12.5"));
  buy(s, stocktest::day(2026, 3, 1), 2, "10");
  select(s);
  // Four boxes in a wide pane fill the row with 12 pt gaps.
  resize(1400, 700);
  QList<KvAdvancedView*> boxes = pane->shownBoxes();
  ASSERT_EQ(boxes.size(), 4);
  // From 1400 go margins of 20 on both sides and three gaps of 12, which leaves 1324 for four
  // boxes, 331 each. They start at 20, 363, 706 and 1049, and the last ends at 1380, the right
  // margin.
  const double width = std::ceil((1360 - 36) / 4.0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(boxes[i]->frame().x(), 20 + i * (width + 12));
    EXPECT_EQ(boxes[i]->frame().y(), 62);
    EXPECT_EQ(boxes[i]->frame().width(), width);
  }
  // Too narrow: two per row, the share box starting the second row.
  resize(300, 700);
  boxes = pane->shownBoxes();
  // At 300 points the margins leave 260, and one gap of 12 leaves two boxes of 124. The second
  // column starts at 20 + 124 + 12 = 156 and ends at 280.
  const double half = std::ceil((260 - 12) / 2.0);
  // The height is read from the first box instead of being written as a number, because boxes grow
  // when their figures wrap. All boxes are expected to share it, so the second row starts at 62 +
  // h + 12.
  const double h = boxes[0]->frame().height();
  EXPECT_EQ(boxes[1]->frame(), QRectF(20 + half + 12, 62, half, h));
  EXPECT_EQ(boxes[2]->frame(), QRectF(20, 62 + h + 12, half, h));
  EXPECT_EQ(boxes[3]->frame(), QRectF(20 + half + 12, 62 + h + 12, half, h));
  // No info box (not higher than 420) and three boxes too wide for a row: the share box stands
  // beside the price; the profit box starts the second row at x = 20 where the pane leaves room
  // for that row below the boxes grown for their wrapped figures, and stays out otherwise.
  resize(300, 400);
  boxes = pane->shownBoxes();
  ASSERT_GE(boxes.size(), 2);
  EXPECT_EQ(boxes[1], pane->stockShareValueBox());
  EXPECT_EQ(boxes[1]->frame().x(), 20 + half + 12);
  // Whether the third box fits depends on how high the fonts make the first row, so two boxes are
  // accepted as well, and the position is checked when there are three.
  if (boxes.size() == 3) {
    EXPECT_EQ(boxes[2]->frame(), QRectF(20, 62 + h + 12, half, h));
    EXPECT_LE(boxes[2]->frame().right(), 300);
  }
  // Every figure shows whole in its box.
  for (KvAdvancedView* box : boxes)
    for (QWidget* child : box->findChildren<QWidget*>())
      if (auto* label = dynamic_cast<KvLabel*>(child); label && !label->text().isEmpty()) {
        // The height the label needs at its present width is compared with the height it has; the
        // extra point allows for rounding. Empty labels are skipped, since they have nothing to
        // cut off.
        EXPECT_LE(label->currentNeededSizeForWidth(label->width()).height(), label->height() + 1)
            << label->text().toStdString();
        EXPECT_LE(label->geometry().right(), box->width()) << label->text().toStdString();
      }
}

// However low the pane, the chosen section ends at the pane's foot with room for its bar and a
// line above it, under the segments; a second row of boxes shows only where it leaves that room,
// and no shown box lies under the segments while the first row fits.
TEST_F(StockPane, ALowPaneKeepsTheSectionAndItsBarAtTheFoot) {
  KvCDStock* s = bareStock(root, QStringLiteral("Held"));
  s->setLast_stock_rate(dec("1234.56"));
  // The amounts are long on purpose: 1500 shares at 1234.56 are worth 1,851,840, which has to fit
  // into half of a 300 point pane and puts pressure on the height of the boxes.
  buy(s, stocktest::day(2026, 3, 1), 1500, "987.65");
  select(s);
  pane->switchToTransactionView();
  auto* list = dynamic_cast<KvStockBuyListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  ASSERT_TRUE(list);
  const double bar = KvStockGuiCtrl::functionBarHeight();
  // The heights fall from one with ample room to 120, where the boxes can no longer stand clear of
  // the segments. The pane is not rebuilt between them, so the section pointer taken above stays
  // in use.
  for (double height : {700.0, 400.0, 330.0, 300.0, 250.0, 200.0, 120.0}) {
    SCOPED_TRACE(height);
    resize(300, height);
    const QRect section = list->sectionContentView()->geometry();
    const QRect segments = pane->segmentedControl()->geometry();
    // QRect::bottom() is top + height - 1, so a section that ends at the foot of a pane 400 high
    // reports 399. The same convention explains the + 1 in the comparison with the segments below.
    EXPECT_EQ(section.bottom(), int(height) - 1);
    EXPECT_GE(section.height(), bar + 24);
    EXPECT_EQ(segments.bottom() + 1, section.top());
    EXPECT_GE(segments.top(), 0);
    // The bar's own geometry is relative to its parent, so its corner is mapped into the pane's
    // content view before it is compared with the section.
    const QRect barInPane(list->functionBar()->mapTo(pane->paneContentView(), QPoint()),
                          list->functionBar()->size());
    EXPECT_EQ(barInPane.bottom(), int(height) - 1);
    EXPECT_TRUE(section.contains(barInPane));
    const QList<KvAdvancedView*> boxes = pane->shownBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.first(), pane->stockRateBox());
    const QRectF first = pane->stockRateBox()->frame();
    const double segmentsHeight = segments.height();
    // The sum is what has to fit below the first row: a gap of 12, the segments, the bar and 24
    // for a line above it. When it does not fit, the section keeps its place and the boxes may be
    // covered.
    const bool firstRowFits = first.bottom() + 12 + segmentsHeight + bar + 24 <= height;
    for (const KvAdvancedView* box : boxes)
      if (firstRowFits) EXPECT_LE(box->frame().bottom(), segments.top()) << box->frame().y();
    // Two per row at this width: the profit box alone makes the second row.
    const bool secondRow =
        first.bottom() + 12 + first.height() + 12 + segmentsHeight + bar + 24 <= height;
    EXPECT_EQ(boxes.contains(pane->stockWinLossValueBox()), secondRow);
  }
}

// However narrow the pane, each segment shows its whole title: a title too wide for one line
// wraps at its words and the segments grow to hold it, the section below them.
TEST_F(StockPane, SegmentTitlesShowWholeInANarrowPane) {
  KvCDStock* s = bareStock(root, QStringLiteral("Narrow"));
  select(s);
  for (const double width : {800.0, 300.0, 217.0, 180.0}) {
    SCOPED_TRACE(width);
    resize(width, 500);
    KvSegmentedControl* segments = pane->segmentedControl();
    ASSERT_TRUE(segments);
    EXPECT_GE(segments->height(), 28);
    for (KvButton* segment : segments->buttons()) {
      SCOPED_TRACE(segment->text().toStdString());
      // The title gets the segment's width less 4 points, and the height given to the measurement
      // is practically unlimited, so only the width forces a wrap.
      const double inner = segment->width() - 4;
      const QRectF wrapped =
          QFontMetricsF(segment->font())
              .boundingRect(QRectF(0, 0, inner, 1e6), Qt::AlignHCenter | Qt::TextWordWrap,
                            segment->text());
      // Word wrapping does not break inside a word, so a single word wider than the segment makes
      // the measured rectangle too wide and fails here. The half point allows for fractional font
      // metrics.
      EXPECT_LE(wrapped.width(), inner + 0.5);
      EXPECT_LE(wrapped.height(), segment->height());
    }
    // A section may have no content view yet; the position is compared when there is one.
    // QRect::bottom() is the last row of pixels, so the section starts one below it.
    if (QWidget* section = pane->currentStockSectionGuiCtrl()->sectionContentView())
      EXPECT_EQ(section->geometry().top(), segments->geometry().bottom() + 1);
  }
}

TEST_F(StockPane, SectionIsKeptFromStockToStockButNotFromAFolder) {
  KvCDStock* a = bareStock(root, QStringLiteral("A"));
  KvCDStock* b = bareStock(root, QStringLiteral("B"));
  select(a);
  EXPECT_EQ(pane->currentSection(), Section::Chart);
  pane->switchToTransactionView();
  // The pointer is kept to tell a section that was left alone from a new one of the same kind,
  // which the section value by itself could not show.
  KvStockSectionGuiCtrl* buys = pane->currentStockSectionGuiCtrl();
  select(a);
  EXPECT_EQ(pane->currentStockSectionGuiCtrl(), buys);  // not rebuilt
  select(b);
  EXPECT_EQ(pane->currentSection(), Section::Buys);
  EXPECT_EQ(pane->currentStockSectionGuiCtrl()->stock(), b);
  // A folder has no section, and passing through it forgets the choice: the same stock that was
  // last shown with its buys opens with its chart again.
  select(root);
  EXPECT_EQ(pane->currentSection(), Section::None);
  select(a);
  EXPECT_EQ(pane->currentSection(), Section::Chart);
}

TEST_F(StockPane, SelectionRefreshesQuotesOlderThanThirtyMinutes) {
  // An address nothing answers on: the refresh only has to start.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("https://127.0.0.1:9/"),
                                                            QStringLiteral("KvQuoteServiceURLKey"));
  // An empty minutesAgo means the stock has no update time at all. It is not treated as infinitely
  // old: selecting such a stock starts no refresh.
  struct Case {
    const char* name;
    std::optional<int> minutesAgo;
    bool refresh;
  };
  // This is the same moment the fixture gives the pane as its clock, so the ages below are exact
  // and do not depend on when the test runs.
  const QDateTime now = stocktest::day(2026, 3, 15, 10);
  // The buys section asks for no price history, so any download is the quote refresh.
  select(bareStock(root, QStringLiteral("manual")));
  // The section is kept from stock to stock, so choosing the buys once, on a stock kept by hand,
  // holds for each selection that follows in this test.
  pane->switchToTransactionView();
  for (const Case& c : {Case{"31", 31, true}, Case{"29", 29, false}, Case{"never", {}, false}}) {
    SCOPED_TRACE(c.name);
    KvCDStock* s = bareStock(root, QString::fromLatin1(c.name));
    s->setDatasource(1);
    s->setSymbol(QStringLiteral("ACM"));
    if (c.minutesAgo) s->setLast_update(now.addSecs(-60 * *c.minutesAgo));
    select(s);
    // A started download shows as an active data source for the stock. At 31 minutes there is one,
    // at 29 there is none, which brackets the limit of thirty.
    EXPECT_EQ(stocks->activeDataSourceForStock(s) != nullptr, c.refresh);
  }
  // A plain http quote address sends nothing, not even for a stale quote.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("http://127.0.0.1:9/"),
                                                            QStringLiteral("KvQuoteServiceURLKey"));
  KvCDStock* s = bareStock(root, QStringLiteral("http"));
  s->setDatasource(1);
  s->setSymbol(QStringLiteral("ACM"));
  // Source, symbol and an age of 31 minutes equal the case that did refresh above, so the scheme
  // of the address is what makes the difference here.
  s->setLast_update(now.addSecs(-60 * 31));
  select(s);
  EXPECT_EQ(stocks->activeDataSourceForStock(s), nullptr);
  EXPECT_FALSE(stocks->dataSourceIsSyncableOfStock(s));
}

// ---- Chart section ------------------------------------------------------------------------

class StockChartSection : public stockpanetest::StockPaneFixture {
 protected:
  // Selects the stock, gives the pane a size and returns its section as a chart. The result is
  // null when the pane shows another section, so a caller that left the chart has to go back
  // first.
  KvStockChartGuiCtrl* chartOf(KvCDStock* s) {
    select(s);
    resize(800, 600);
    return dynamic_cast<KvStockChartGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  }
};

TEST_F(StockChartSection, InfoLineAndRefreshButtonFollowTheQuoteSource) {
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("https://127.0.0.1:9/"),
                                                            QStringLiteral("KvQuoteServiceURLKey"));
  struct Case {
    const char* name;
    qint64 source;
    const char* symbol;
    bool updated;
    bool lastUpdatePart;
    bool refreshButton;
  };
  // The three cases separate the two conditions: an online source is enough for the last update
  // part, while the refresh button also needs a symbol. A stock kept by hand shows neither, even
  // though it has an update time.
  for (const Case& c : {Case{"by hand", 0, "ACM", true, false, false},
                        Case{"online without symbol", 1, "", true, true, false},
                        Case{"online never updated", 1, "ACM", false, true, true}}) {
    SCOPED_TRACE(c.name);
    KvCDStock* s = bareStock(root, QString::fromLatin1(c.name));
    s->setDatasource(c.source);
    s->setSymbol(QString::fromLatin1(c.symbol));
    if (c.updated) s->setLast_update(stocktest::day(2026, 3, 15, 9));
    KvStockChartGuiCtrl* chart = chartOf(s);
    ASSERT_NE(chart, nullptr);
    const QString info = chart->additionalInfoLabel()->text();
    EXPECT_TRUE(info.startsWith(kvp::tr("_STOCK_DATASOURCE") + QStringLiteral(": ") +
                                stocks->dataSourceNameForStock(s)));
    EXPECT_EQ(info.contains(kvp::tr("_STOCK_LAST_DATA_UPDATE")), c.lastUpdatePart);
    // An online stock that was not updated yet keeps the part and ends it with a dash in place of
    // a date.
    if (c.lastUpdatePart && !c.updated) EXPECT_TRUE(info.endsWith(QStringLiteral(": -")));
    EXPECT_EQ(!chart->syncButton()->isHidden(), c.refreshButton);
  }
}

TEST_F(StockChartSection, PlaceholderUntilThereIsPriceData) {
  KvCDStock* s = bareStock(root, QStringLiteral("Empty"));
  KvStockChartGuiCtrl* chart = chartOf(s);
  ASSERT_NE(chart, nullptr);
  EXPECT_FALSE(chart->noDataFoundPlaceholderLabel()->isHidden());
  EXPECT_TRUE(chart->stockChartView()->isHidden());
  // A record reported as "stock_entries" only does not refill the pane.
  entry(s, stocktest::day(2026, 3, 2), "5");
  chart->updateStockKeyPath(s, QStringLiteral("stock_entries"));
  EXPECT_FALSE(chart->noDataFoundPlaceholderLabel()->isHidden());
  // Any other report refills it: now with the chart.
  chart->updateStockKeyPath(s, QStringLiteral("name"));
  EXPECT_TRUE(chart->noDataFoundPlaceholderLabel()->isHidden());
  EXPECT_FALSE(chart->stockChartView()->isHidden());
}

TEST_F(StockChartSection, ThePeriodIsSharedByEveryStockChart) {
  KvCDStockList* list = folder(root);
  KvCDStock* a = bareStock(list, QStringLiteral("A"));
  bareStock(list, QStringLiteral("B"));
  KvStockChartGuiCtrl* chart = chartOf(a);
  chart->toggleTimeCtrl();
  ASSERT_NE(chart->timeGuiCtrl(), nullptr);
  EXPECT_TRUE(chart->timeGuiCtrl()->isShowing());
  const QDateTime start = stocktest::day(2026, 1, 1, 0), end = stocktest::day(2026, 2, 1, 0);
  // The chart hands its period on to the data controller, which holds it for all. That is how the
  // folder's pane and later charts get to see it.
  chart->setTimePeriodModusStartDateEndDate(4, start, end);
  EXPECT_EQ(stocks->cachedChartTimePeriod(), 4);
  EXPECT_EQ(stocks->cachedChartIntervallStartDate(), start);
  EXPECT_EQ(stocks->cachedChartIntervallEndDate(), end);
  select(list);
  EXPECT_EQ(pane->timePeriodModus(), 4);
  EXPECT_EQ(pane->currentStartDate(), start);
  EXPECT_EQ(pane->currentEndDate(), end);
  // Now the way back: the folder's pane changes the period, and the chart of a stock selected
  // afterwards has to start with it.
  pane->setTimePeriodModusStartDateEndDate(2, end, end.addDays(7));
  // The chart is fetched again, because selecting the folder in between ended the section the
  // earlier pointer came from.
  chart = chartOf(a);
  EXPECT_EQ(chart->timePeriodModus(), 2);
  EXPECT_EQ(chart->currentStartDate(), end);
}

}  // namespace
