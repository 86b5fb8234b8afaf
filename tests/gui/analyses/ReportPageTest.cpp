/*
 * Checks the report page, its pagination and its statistics blocks against values rebuilt here
 * from font metrics, sample data and fixed expectations. Tests of real blocks usually follow one
 * order: data goes into info and the view settings, a block is added to the page, updateViewData
 * reads the data, and a layout or a direct height call follows where sizes matter. Measuring also
 * fills the break positions that pagination cuts at. Drawing goes to a recording device, whose
 * list of texts shows what was painted and in which order. Expected heights are summed in float,
 * because boundary lists are compared exactly.
 */
#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

#include "FontTable.h"
#include "KvCCurrencyManager.h"
#include "Localization.h"
#include "KvReportBalanceSubview.h"
#include "KvReportGeneralSubview.h"
#include "KvReportOverviewBalanceSubview.h"
#include "KvReportOverviewIncomeExpensesSubview.h"
#include "KvReportOverviewSubview.h"
#include "KvReportPrintCtrl.h"
#include "KvReportTextStyle.h"
#include "KvReportTimeSubview.h"
#include "KvReportTopCategoriesSplitSubview.h"
#include "KvReportTopContactsSplitSubview.h"
#include "KvCContactsStatsHolderObject.h"
#include "KvCategoryStatsHolderObject.h"
#include "KvReportTopContactsSubview.h"
#include "KvReportTopTagsSubview.h"
#include "KvCTagStatsHolderObject.h"
#include "ReportTestSupport.h"

using reporttest::ReportFixture;
using reporttest::timeRow;

namespace {

// A block of a fixed height with boundaries given by the test.
class FixedBlock : public KvReportGeneralSubview {
 public:
  // The 100 by 100 frame is only a starting value; the page's layout replaces it with its own
  // width and the height reported below.
  FixedBlock(double height, QList<float> rows)
      : KvReportGeneralSubview(QRectF(0, 0, 100, 100), nullptr), height_(height), rows_(rows) {}
  // Rebuilds the boundaries at each measurement, since the page measures a block again on every
  // effective layout and the rows would otherwise pile up. The width does not influence the
  // result; it is only recorded.
  double neededReportViewHeightForWidth(double width) override {
    widths.append(width);
    resetBreakLinePositions();
    for (float r : rows_) appendBreakLinePosition(r);
    return height_;
  }
  // Every width the block was measured at, oldest first, so a test can see which width the page
  // asked for last.
  QList<double> widths;

 private:
  double height_;
  QList<float> rows_;
};

}  // namespace

// Follows one page through an empty layout, two blocks, a zoom change and a manager change. The
// steps build on each other, so their order matters.
TEST(ReportPage, LayoutZoomAndManagerRules) {
  KvReportMainView page(QRectF(0, 0, 500, 300));
  page.layoutSubviews();
  EXPECT_EQ(page.neededReportViewHeight(), 10.0);  // an empty page: its margin only

  auto* a = new FixedBlock(101, {});
  auto* b = new FixedBlock(50, {});
  page.addReportSubview(a);
  page.addReportSubview(a);  // once only
  page.addReportSubview(b);
  ASSERT_EQ(page.possibleSubViews().size(), 2);
  EXPECT_EQ(a->report_main_view(), &page);

  page.layoutSubviews();
  EXPECT_EQ(a->widths.last(), 500.0);
  EXPECT_EQ(a->frame(), QRectF(0, 10, 500, 101));
  // Margin, first block, gap, second block, margin: 181 in all. Each block is followed by 10, and
  // the last of these serves as the bottom margin.
  EXPECT_EQ(page.neededReportViewHeight(), 10 + 101 + 10 + 50 + 10);

  // Layouts are counted because an unneeded one would leave the same geometry and could not be
  // seen in the frames.
  const int before = page.layoutCount();
  page.setZoom_factor(1.0);             // same value: nothing
  page.setFrameSize(QSizeF(500, 300));  // same size: nothing
  EXPECT_EQ(page.layoutCount(), before);

  // Zooming out to 2 gives the blocks twice the width to lay out in, 500 * 2 = 1000, and then
  // shows the result at half size. The report bounds keep the full height of 101 while the frame
  // shrinks.
  page.setZoom_factor(2.0);
  EXPECT_EQ(page.layoutCount(), before + 1);
  EXPECT_EQ(a->widths.last(), 1000.0);
  EXPECT_EQ(a->reportBounds(), QRectF(0, 0, 1000, 101));
  // 101 / 2 is 50.5, which std::round takes away from zero to 51. The odd height is chosen so that
  // a missing rounding step would show.
  EXPECT_EQ(a->frame().height(), std::round(101 / 2.0));  // shown at half height, rounded
  // The next block is stacked on the rounded height: 10 + 51 + 10 = 71, not 70.5.
  EXPECT_EQ(b->frame().top(), 10 + std::round(101 / 2.0) + 10);

  auto* manager = reinterpret_cast<KvCReportsManager*>(&page);  // only compared, never used
  page.setReportsMgr(manager);
  EXPECT_EQ(a->reportsMgr(), manager);
  EXPECT_EQ(b->reportsMgr(), manager);
  // Resetting must reach the blocks as well, and it leaves no made-up pointer in them when the
  // page is destroyed.
  page.setReportsMgr(nullptr);
  EXPECT_EQ(a->reportsMgr(), nullptr);
}

TEST(ReportPage, NeededStringSize) {
  KvReportTextStyle style = KvReportTextStyle::named(QStringLiteral("HelveticaNeue-Light"), 12,
                                                     Qt::black, Qt::AlignLeft, Qt::ElideRight);
  style.wraps = true;
  // An empty text takes no room at all, not even the height of one line.
  EXPECT_EQ(KvReportGeneralSubview::neededStringSizeForWidth(200, QString(), style), QSizeF(0, 0));
  const QString text = QStringLiteral(
      "many words that will need more than one line to be laid "
      "out within two hundred points of width");
  // The fractional width shows the direction of rounding: the text must fit into 200, the whole
  // part of 200.7, while the size returned is in whole units.
  const QSizeF s = KvReportGeneralSubview::neededStringSizeForWidth(200.7, text, style);
  EXPECT_LE(s.width(), 200.0);
  EXPECT_EQ(s.width(), std::ceil(s.width()));
  EXPECT_EQ(s.height(), std::ceil(s.height()));
  // More than one and a half line heights can only be reached if the text was wrapped onto a
  // second line.
  EXPECT_GT(s.height(), QFontMetricsF(style.font).height() * 1.5);
}

// Tests the choice of a single page end in a table of cases, then a whole pagination over the same
// two blocks.
TEST(ReportPage, PageBreaksBetweenRows) {
  // Blocks at zoom 1: one of 200 with rows every 40, one of 600 (taller than a page) without.
  struct Case {
    const char* name;
    double zoom;
    double top;
    double pageHeight;
    // Where the page should end, in the shown coordinates of the page, thus after the zoom has
    // been applied.
    double expected;
  };
  const Case cases[] = {
      // page 0..100: boundaries of block 1 (top 10) at 10, 50, 90, 130…; limit 80 → 90
      {"lowest boundary in range", 1.0, 0, 100, 90},
      // page 0..90 proposed: a boundary exactly at B is taken
      {"boundary exactly at B", 1.0, 0, 90, 90},
      // page 0..35: limit 28, boundaries 10 lies above the limit → B
      {"boundaries above limit ignored", 1.0, 0, 35, 35},
      // inside the tall block (220..820) no boundary → B
      {"no boundary in range", 1.0, 300, 100, 400},
      // zoom 2: block 1 shown 100 high, rows every 20 → boundaries 10, 30, 50, 70, 90, 110
      {"zoom 2", 2.0, 0, 100, 90},
  };
  // Each case builds its own page, so no zoom or layout carries over. At zoom 1 the blocks lie at
  // 10 to 210 and 220 to 820.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvReportMainView page(QRectF(0, 0, 400, 100));
    page.addReportSubview(new FixedBlock(200, {0, 40, 80, 120, 160}));
    page.addReportSubview(new FixedBlock(600, {}));
    page.setZoom_factor(c.zoom);
    page.layoutSubviews();
    const double proposed = c.top + c.pageHeight;
    // The third argument is the highest place a cut may move up to, which gives away at most a
    // fifth of the page. For a page from 0 to 100 it is 80: the row boundary at 90 qualifies and
    // the one at 50 does not.
    EXPECT_DOUBLE_EQ(page.adjustPageHeightNew(proposed, c.top, proposed - 0.2 * c.pageHeight),
                     c.expected);
  }
  // Pagination always advances, also through a block taller than a page.
  KvReportPrintCtrl printer([](KvReportMainView& page) {
    page.addReportSubview(new FixedBlock(200, {0, 40, 80, 120, 160}));
    page.addReportSubview(new FixedBlock(600, {}));
  });
  printer.paginateForSize(QSizeF(400, 100));
  // The page is 10 + 200 + 10 + 600 + 10 = 830 high, so pages of at most 100 need nine or more.
  ASSERT_GT(printer.numberOfPages(), 8);
  // Every page must have a positive height, fit the paper and start where the one before it ended,
  // so nothing is skipped or printed twice.
  for (qsizetype i = 0; i < printer.pageTops().size(); ++i) {
    EXPECT_LT(printer.pageTops()[i], printer.pageBottoms()[i]);
    EXPECT_LE(printer.pageBottoms()[i] - printer.pageTops()[i], 100.0);
    if (i > 0) {
      EXPECT_EQ(printer.pageTops()[i], printer.pageBottoms()[i - 1]);
    }
  }
  // The last page ends exactly at the end of the content, including the bottom margin.
  EXPECT_EQ(printer.pageBottoms().last(), printer.page()->neededReportViewHeight());
}

// ---- Period table

class ReportTimeTest : public ReportFixture {
 protected:
  // Adds a month table to the fixture's page. The info entries and view settings have to be in
  // place before the call, because updateViewData reads them; the layout comes last since it
  // measures what was read.
  KvReportTimeSubview* table(bool percent = true) {
    auto* block = new KvReportTimeSubview(QRectF(0, 0, 500, 100), report, QStringLiteral("Months"),
                                          QStringLiteral("monthArray"));
    block->setShowPercentValues(percent);
    page->addReportSubview(block);
    block->updateViewData();
    page->layoutSubviews();
    return block;
  }
  // Paints the block in its own report coordinates, without the page's zoom, and returns the texts
  // in the order they were drawn. Tests rely on that order to tell which bubble belongs to which
  // name. The ratio is the device's pixel ratio.
  QList<reporttest::RecordingEngine::Text> drawn(KvReportGeneralSubview* block, int ratio) {
    const QRectF b = block->reportBounds();
    reporttest::RecordingDevice device(b.size().toSize(), ratio);
    QPainter painter(&device);
    block->drawReport(painter, b);
    // Painting is finished before the recorded texts are read from the engine.
    painter.end();
    return device.engine.texts;
  }
};

TEST_F(ReportTimeTest, MarksHeightsAndBoundaries) {
  // The entry counts have two digits on purpose: the checks for the bubbles 1, 2 and 3 compare
  // whole texts, and a count of 3, for example, would look like a bubble.
  KvCTimeStatsRows rows{timeRow("Jan", 13, "10.00", 2), timeRow("Feb", 11, "30.00", 1),
                        timeRow("Mar", 12, "-5.00", 3, 5.0f, false)};
  info.insert(QStringLiteral("monthArray"), QVariant::fromValue(rows));
  setViewSetting(QStringLiteral("marked_time_objects"), 5);
  KvReportTimeSubview* block = table();
  EXPECT_EQ(block->maxMarkNum(), 3u);  // capped at the rows
  const QFont marker = kvp::FontTable::boldSystemFont(9);
  const QFontMetricsF mm(marker);
  // Room for the bubbles left of the names: the width of the marker text plus two line heights of
  // the marker font. The small tolerance absorbs the difference between float and double.
  EXPECT_NEAR(block->extraDistanceLeft(),
              mm.horizontalAdvance(QStringLiteral("_|")) + 2 * mm.height(), 0.01);
  EXPECT_EQ(block->extraDistanceRight(), 3.0);

  const QFontMetricsF title(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-UltraLight", 24));
  const QFontMetricsF header(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue", 12));
  const QFontMetricsF normal(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-Light", 12));
  // Top of the table header: the margin of 30, the title and a gap of 10. Each step is cast to
  // float, because rounding once at the end could give another last digit and the boundary list is
  // compared for equality.
  const float a = float(30 + title.height() + 10);
  float y = float(a + header.height() + 6);
  QList<float> expected{0};
  for (int i = 0; i < 3; ++i) {
    y = float(y + normal.height() + 1.0);
    // A boundary lies in the middle of the gap of 1 between two rows, so a page cut there touches
    // neither row.
    expected.append(float(y - 0.5));
  }
  // The boundary below the last row is not kept, as only the bottom margin follows it. Three rows
  // leave 0 and two boundaries.
  expected.removeLast();
  // Measuring is what fills the break positions compared below.
  const double h = block->neededReportViewHeightForWidth(500);
  EXPECT_FLOAT_EQ(float(h), y + 30);
  EXPECT_EQ(*block->breakLinePositions(), expected);

  // The same texts must appear on normal and on high resolution devices.
  for (int ratio : {1, 2}) {
    SCOPED_TRACE(ratio);
    QStringList texts;
    QColor marColour;
    for (const auto& t : drawn(block, ratio)) {
      texts << t.text;
      if (t.text == QStringLiteral("Mar")) marColour = t.color;
    }
    // Ranks 1 and 2 have positive sums: bubbles "1" and "2"; March is negative: no bubble.
    EXPECT_TRUE(texts.contains("1") && texts.contains("2"));
    EXPECT_FALSE(texts.contains("3"));
    EXPECT_TRUE(texts.contains("Jan") && texts.contains("Feb") && texts.contains("Mar"));
    EXPECT_EQ(marColour, QColor::fromRgbF(0.7f, 0, 0, 1));  // a clipped period is dark red
  }

  // Bottom marks: 6 periods, 2 marked, the negative ones ranked 5 and 6 numbered 2 and 1.
  KvCTimeStatsRows six;
  // Six rows ranked 1 to 6 in order, the last two negative. All have 7 entries, so that this
  // one-character count can be filtered out of the texts below.
  for (int i = 1; i <= 6; ++i)
    six.append(timeRow(QStringLiteral("P%1").arg(i), 7, i >= 5 ? "-1.00" : "1.00", quint64(i)));
  info.insert(QStringLiteral("monthArray"), QVariant::fromValue(six));
  setViewSetting(QStringLiteral("marked_time_objects"), 2);
  // With this on, the lowest ranks get bubbles too, counted from the end: rank 5 of 6 shows 6 - 5
  // + 1 = 2 and rank 6 shows 1.
  block->setDisplayTopNegativValues(true);
  // New data and settings take effect only after the view data is read again, and the layout then
  // has to follow the new row count.
  block->updateViewData();
  page->layoutSubviews();
  QStringList order;
  for (const auto& t : drawn(block, 1)) {
    // Keeps the bubbles, which have one character, and the names P1 to P6. Headers, sums and the
    // count 7 fall out.
    if ((t.text.size() == 1 && t.text != "7") || (t.text.size() == 2 && t.text.startsWith('P')))
      order << t.text;
  }
  // Each bubble is drawn just before the name of its row. P3 and P4 belong to neither end and have
  // none.
  EXPECT_EQ(order.join(','), QStringLiteral("1,P1,2,P2,P3,P4,2,P5,1,P6"));
}

// Covers the two extremes of the table: more rows than marks, and no rows at all.
TEST_F(ReportTimeTest, BubbleRoomForManyRowsAndNoData) {
  for (int n : {150, 200}) {
    KvCTimeStatsRows rows;
    for (int i = 0; i < n; ++i) rows.append(timeRow(QString::number(i), 1, "1.00", quint64(i + 1)));
    info.insert(QStringLiteral("monthArray"), QVariant::fromValue(rows));
    // Both row counts exceed the 120 marks asked for, so the room must not depend on how many rows
    // there are. It is one underscore wider than for the three marks of the test above.
    setViewSetting(QStringLiteral("marked_time_objects"), 120);
    KvReportTimeSubview* block = table();
    const QFontMetricsF mm(kvp::FontTable::boldSystemFont(9));
    EXPECT_NEAR(block->extraDistanceLeft(),
                mm.horizontalAdvance(QStringLiteral("__|")) + 2 * mm.height(), 0.01);
    // The next table then starts on an empty page again.
    page->removeAllReportSubviews();
  }
  info.clear();
  KvReportTimeSubview* empty = table();
  const QFontMetricsF title(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-UltraLight", 24));
  const QFontMetricsF normal(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-Light", 12));
  // Without data, a single line in the normal font takes the place of the header and the rows.
  EXPECT_FLOAT_EQ(float(empty->neededReportViewHeightForWidth(500)),
                  float(30 + title.height() + 10 + normal.height() + 30));
  EXPECT_EQ(*empty->breakLinePositions(), QList<float>{0});
  EXPECT_EQ(empty->extraDistanceLeft(), 0.0);
}

// Narrows the page in steps of 10 and notes each change of the visible columns. The entries column
// goes first, then the share, while the sum stays down to a width of 120.
TEST_F(ReportTimeTest, NarrowPagesDropShareThenEntries) {
  KvCTimeStatsRows rows{timeRow("A month with a rather long name", 12345, "123456.78", 1)};
  info.insert(QStringLiteral("monthArray"), QVariant::fromValue(rows));
  KvReportTimeSubview* block = table();
  QStringList sequence;
  QString last;
  for (double w = 800; w >= 120; w -= 10) {
    const auto c = block->columnsForWidth(w);
    const QString state = QStringLiteral("%1%2%3").arg(c.entries ? "E" : "-", c.sum ? "S" : "-",
                                                       c.percent ? "P" : "-");
    // Only changes are recorded, so a column that came back at a smaller width would add an extra
    // item and fail the comparison.
    if (state != last) sequence << state;
    last = state;
    // the name column never reaches the leftmost value column
    if (c.entries)
      EXPECT_LE(c.nameStart + c.nameWidth, c.entriesCentre);
    else if (c.sum && c.nameWidth > 0)
      EXPECT_LE(c.nameStart + c.nameWidth, c.sumCentre);
  }
  EXPECT_EQ(sequence.join(','), QStringLiteral("ESP,-SP,-S-"));
}

// Titles come from user data and must reach the painter unchanged: tags are not interpreted and
// placeholders are not filled in. The Arabic, combining and emoji titles only have to be drawn
// without failing.
TEST_F(ReportTimeTest, HostileTitlesAreDrawnLiterally) {
  const QString titles[] = {QString(10000, QChar('W')), QStringLiteral("<b>bold</b>"),
                            QStringLiteral("%@ %1"), QStringLiteral("مرحبا"),
                            QStringLiteral("e\u0301\u0301 \U0001F600")};
  KvCTimeStatsRows rows;
  for (const QString& t : titles) rows.append(timeRow(t, 1, "1.00", 0));
  // A share of a zero total and a sum that is not a number show empty cells.
  rows.append(timeRow(QStringLiteral("nan share"), 1, "1.00", 0, std::nanf("")));
  rows.append(timeRow(QStringLiteral("infinite share"), 1, "1.00", 0, INFINITY));
  // Only the last row gets the invalid sum; the row before it tests the share alone.
  rows.last()->sum = kvp::Decimal::notANumber();
  info.insert(QStringLiteral("monthArray"), QVariant::fromValue(rows));
  KvReportTimeSubview* block = table();
  QStringList texts;
  for (const auto& t : drawn(block, 2)) texts << t.text;
  EXPECT_TRUE(texts.contains(QStringLiteral("<b>bold</b>")));
  EXPECT_TRUE(texts.contains(QStringLiteral("%@ %1")));
  // The two row titles contain "nan" and "inf" themselves, so texts with "share" are let through.
  // Any other hit would be a number printed in a value cell.
  for (const QString& t : texts) {
    EXPECT_FALSE(t.contains(QStringLiteral("nan"), Qt::CaseInsensitive) && !t.contains("share"))
        << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("inf"), Qt::CaseInsensitive) && !t.contains("share"))
        << t.toStdString();
  }
  bool cut = false;
  // The 10000 letters must be shortened at the end, keeping their beginning and closing with an
  // ellipsis.
  for (const QString& t : texts) cut = cut || (t.startsWith("WWW") && t.endsWith(QChar(0x2026)));
  EXPECT_TRUE(cut);
}

// ---- Overview

class ReportOverviewTest : public ReportFixture {
 protected:
  // Sets the report's type and period, adds a fresh overview block and returns its rows as pairs
  // of label and value. Info is not cleared between calls, so counts and totals from an earlier
  // call remain in effect.
  QList<QPair<QString, QString>> overview(int type, const char* total, const QDateTime& start,
                                          const QDateTime& end) {
    report->setReport_type(type);
    report->setStart_date(start);
    report->setEnd_date(end);
    // A null total leaves the entry as it is; it does not remove it. The case without a total
    // therefore clears info first.
    if (total)
      info.insert(QStringLiteral("sumOfAllEntries"),
                  QVariant::fromValue(kvp::Decimal::fromString(QString::fromLatin1(total))));
    auto* block = new KvReportOverviewSubview(QRectF(0, 0, 500, 100), report);
    page->addReportSubview(block);
    block->updateViewData();
    return block->rows();
  }
  // Builds the expected text with the shared currency manager, so the tests hold for whatever
  // number format it applies.
  static QString amount(const char* value) {
    return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
        kvp::Decimal::fromString(QString::fromLatin1(value)), QStringLiteral("EUR"));
  }
};

// Rows are addressed by index: 0 is the total and 5 the amount per day, with the counts between
// them.
TEST_F(ReportOverviewTest, TotalsPerDayAndLabels) {
  const QDateTime first(QDate(2026, 1, 1), QTime(0, 0, 0));
  const QDateTime last(QDate(2026, 1, 31), QTime(23, 59, 59));
  // A loss over a 31-day month: shown positive, divided by the 31 calendar days.
  auto rows = overview(4, "-120.00", first, last);
  EXPECT_EQ(rows[0].second, amount("120.00"));
  // 120 / 31 = 3.87. The period ends at 23:59:59, so only 30 full days lie between start and end;
  // the result shows that calendar days are counted, both ends included.
  EXPECT_EQ(rows[5].second, amount("3.87"));
  // A one-day report divides by one day.
  rows = overview(0, "42.00", first, QDateTime(QDate(2026, 1, 1), QTime(23, 59, 59)));
  // Start and end fall on the same day, which has to count as one day and not as zero.
  EXPECT_EQ(rows[5].second, amount("42.00"));
  // Profit and loss: a zero total is a profit, a negative one a loss shown positive.
  rows = overview(5, "0", first, last);
  EXPECT_EQ(rows[0].first, kvp::tr("_REPORT_TOTAL_SUM_PROFIT") + ":");
  rows = overview(5, "-10.00", first, last);
  EXPECT_EQ(rows[0].first, kvp::tr("_REPORT_TOTAL_SUM_LOSS") + ":");
  EXPECT_EQ(rows[5].first, kvp::tr("_REPORT_DAILY_LOSS") + ":");
  EXPECT_EQ(rows[0].second, amount("10.00"));
  // Neutral counts and missing ones.
  info.insert(QStringLiteral("numOfDifferentCats"), QVariant::fromValue<quint64>(4));
  info.insert(QStringLiteral("numOfNeutralCats"), QVariant::fromValue<quint64>(1));
  info.insert(QStringLiteral("numOfDifferentTags"), QVariant::fromValue<quint64>(2));
  info.insert(QStringLiteral("numOfNeutralTags"), QVariant::fromValue<quint64>(0));
  rows = overview(5, "1.00", first, last);
  // A neutral count is added to the text only when it is not zero: four categories with one
  // neutral get the suffix, two tags with none show a plain 2. The rows whose counts are missing
  // from info read 0.
  EXPECT_EQ(rows[2].second, QStringLiteral("4 ") + kvp::tr("_REPORT_NEUTRAL_VALUE").arg(1));
  EXPECT_EQ(rows[3].second, QStringLiteral("2"));
  EXPECT_EQ(rows[4].second, QStringLiteral("0"));
  EXPECT_EQ(rows[1].second, QStringLiteral("0"));
  // No total: zero in the report currency.
  info.clear();
  rows = overview(0, nullptr, first, last);
  EXPECT_EQ(rows[0].second, amount("0"));
}

// ---- Balance table

namespace {

// Makes a row whose balance starts from a default Decimal, so the difference equals the end
// balance. The position is left to the subview, and the day sets the start date that decides ties.
std::shared_ptr<KvCBalanceHolderObject> balanceRow(const QString& name, int day, quint64 entries,
                                                   const char* end) {
  auto row = std::make_shared<KvCBalanceHolderObject>();
  row->time_span_description = name;
  row->start_date = QDateTime(QDate(2026, 1, day), QTime(0, 0));
  row->numberOfEntries = entries;
  row->end_balance = kvp::Decimal::fromString(QString::fromLatin1(end));
  row->start_balance = kvp::Decimal();
  row->difference = row->end_balance;
  return row;
}

}  // namespace

class ReportBalanceTest : public ReportTimeTest {
 protected:
  // Like table() for the balance block, so info and the settings must be filled before the call.
  KvReportBalanceSubview* balance() {
    auto* block = new KvReportBalanceSubview(QRectF(0, 0, 500, 100), report, QString(),
                                             QStringLiteral("dayBalanceArray"));
    page->addReportSubview(block);
    block->updateViewData();
    page->layoutSubviews();
    return block;
  }
};

// Ranks follow the end balance, highest first: B and C with 50, then A with 10, E with 0 and D
// with -5. F has the highest balance but no entries, so it gets position 0 and is not shown.
TEST_F(ReportBalanceTest, RanksMarksAndOptimisedDisplay) {
  // Five ranked periods, 3 marks asked: 5 / 2 = 2 at each end. B and C tie: the earlier wins.
  KvCBalanceRows rows{balanceRow("A", 1, 17, "10"), balanceRow("B", 2, 17, "50"),
                      balanceRow("C", 3, 17, "50"), balanceRow("D", 4, 17, "-5"),
                      balanceRow("E", 5, 17, "0"),  balanceRow("F", 6, 0, "99")};
  info.insert(QStringLiteral("dayBalanceArray"), QVariant::fromValue(rows));
  setViewSetting(QStringLiteral("marked_time_objects"), 3);
  setViewSetting(QStringLiteral("optimized_display"), true);
  KvReportBalanceSubview* block = balance();
  QList<quint64> positions;
  // The list in info holds pointers to the same row objects, which is why the ranks can be read
  // from the local list.
  for (const auto& r : rows) positions << r->position;  // written into the cached rows
  EXPECT_EQ(positions, (QList<quint64>{3, 1, 2, 5, 4, 0}));
  EXPECT_EQ(block->countOfPositions(), 5u);
  EXPECT_EQ(block->maxMarkNum(), 2u);
  // Five shown rows: four boundaries after dropping the last, F has none.
  EXPECT_EQ(block->breakLinePositions()->size(), 5);
  QStringList order;
  for (const auto& t : drawn(block, 2))
    if (t.text.size() == 1) order << t.text;
  // Rank bubbles before the names: B top 1, C top 2, D bottom 1, E bottom 2.
  EXPECT_EQ(order.join(','), QStringLiteral("A,1,B,2,C,1,D,2,E"));

  // One ranked period: nothing marked, the names start at the left edge.
  info.insert(QStringLiteral("dayBalanceArray"),
              QVariant::fromValue(KvCBalanceRows{balanceRow("A", 1, 17, "10")}));
  block->updateViewData();
  // Half of one ranked period is 1 / 2 = 0 in whole numbers, so no bubble and no room for one;
  // only the page margin of 30 stays before the name.
  EXPECT_EQ(block->maxMarkNum(), 0u);
  EXPECT_EQ(block->extraDistanceLeft(), 0.0);
  EXPECT_EQ(block->columnsForWidth(500).nameStart, 30.0);
}

TEST_F(ReportBalanceTest, NarrowPagesDropStartThenEntriesThenDifference) {
  info.insert(QStringLiteral("dayBalanceArray"),
              QVariant::fromValue(KvCBalanceRows{balanceRow("Monday", 1, 3, "123456.78")}));
  KvReportBalanceSubview* block = balance();
  QStringList sequence;
  QString last;
  for (double w = 800; w >= 120; w -= 10) {
    const auto c = block->columnsForWidth(w);
    // S stands for the start balance here, not for a sum as in the month table.
    const QString state = QStringLiteral("%1%2%3").arg(c.start ? "S" : "-", c.entries ? "E" : "-",
                                                       c.diff ? "D" : "-");
    if (state != last) sequence << state;
    last = state;
  }
  // At the narrowest widths all three optional columns are gone.
  EXPECT_EQ(sequence.join(','), QStringLiteral("SED,-ED,--D,---"));
}

// Checks the two overviews with a partly filled info, so that missing entries are covered along
// with the present ones.
TEST_F(ReportOverviewTest, IncomeExpensesAndBalanceOverviews) {
  report->setReport_type(2);
  report->setStart_date(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
  report->setEnd_date(QDateTime(QDate(2026, 3, 3), QTime(23, 59, 59)));
  info.insert(QStringLiteral("sumOfAllIncomeEntries"),
              QVariant::fromValue(kvp::Decimal::fromString(u"100.00")));
  info.insert(QStringLiteral("numOfDifferentIncomeCats"), QVariant::fromValue<quint64>(3));
  auto* ie = new KvReportOverviewIncomeExpensesSubview(QRectF(0, 0, 500, 100), report);
  page->addReportSubview(ie);
  ie->updateViewData();
  // 100 / 3 = 33.33, from 1 to 3 March with both days counted.
  EXPECT_EQ(ie->rows()[6].second, amount("33.33"));  // three calendar days
  EXPECT_EQ(ie->rows()[7].second, amount("0"));
  // Income and expense categories share one cell; the missing expense count reads 0.
  EXPECT_EQ(ie->rows()[3].second, QStringLiteral("3 / 0"));
  EXPECT_EQ(ie->rows()[1].second, amount("0"));  // a missing total shows zero
  const float h = float(
      QFontMetricsF(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-Light", 12)).height());
  // Eight lines with gaps of 2 between them, none after the last, and a margin of 10 above and
  // below.
  EXPECT_FLOAT_EQ(float(ie->neededReportViewHeightForWidth(500)), 10 + 7 * (h + 2) + h + 10);
  EXPECT_EQ(ie->breakLinePositions()->size(), 4);
  // The first cut after the top lies below the third line, in the middle of the gap of 2. The
  // lines are thus kept together in groups and cannot be separated one by one.
  EXPECT_FLOAT_EQ(ie->breakLinePositions()->at(1), 10 + 3 * (h + 2) - 1);

  auto* balance = new KvReportOverviewBalanceSubview(QRectF(0, 0, 500, 100), report);
  page->addReportSubview(balance);
  // Adding the entry after the block was created is enough, because the data is read in
  // updateViewData.
  info.insert(QStringLiteral("endBalance"), QVariant::fromValue(kvp::Decimal::fromString(u"-7.5")));
  balance->updateViewData();
  // The balance keeps its minus sign, unlike the totals of the plain overview, which show a loss
  // as a positive amount.
  EXPECT_EQ(balance->rows()[1].second, amount("-7.50"));
  EXPECT_EQ(balance->rows()[3].second, QStringLiteral("0"));
  // This measurement fills the break positions; there has been no layout for this block yet.
  balance->neededReportViewHeightForWidth(500);
  EXPECT_EQ(*balance->breakLinePositions(), QList<float>{0});  // never split
}

// On a page 120 wide the labels have only the 60 left of the centre, too little for the longer
// ones.
TEST_F(ReportOverviewTest, NarrowPagesCutLabelsBeforeTheCentre) {
  report->setReport_type(0);
  auto* block = new KvReportOverviewSubview(QRectF(0, 0, 120, 100), report);
  page->setFrameSize(QSizeF(120, 400));
  page->addReportSubview(block);
  block->updateViewData();
  page->layoutSubviews();
  reporttest::RecordingDevice device(block->reportBounds().size().toSize(), 2);
  QPainter painter(&device);
  block->drawReport(painter, block->reportBounds());
  painter.end();
  int cut = 0;
  for (const auto& t : device.engine.texts) {
    // Labels are recognised by their final colon. A cut in the middle keeps it, so shortened
    // labels pass this filter as well.
    if (!t.text.endsWith(':')) continue;
    EXPECT_LT(t.position.x(), 60);                  // labels start left of the centre line…
    cut += t.text.contains(QChar(0x2026)) ? 1 : 0;  // …and long ones are cut in the middle
  }
  // Without this check the test would also pass if no label needed cutting.
  EXPECT_GT(cut, 0);
}

// ---- Top lists

namespace {

// Makes n tags with the same large count and sum. The wide values force columns to drop out early
// when the page gets narrow.
KvCTagStatsRows tagRows(int n) {
  KvCTagStatsRows rows;
  for (int i = 0; i < n; ++i) {
    auto row = std::make_shared<KvCTagStatsHolderObject>();
    row->tag = QStringLiteral("tag %1").arg(i);
    row->numberOfEntries = 12345;
    row->sum = kvp::Decimal::fromString(u"123456.78");
    row->percent = 12.5f;
    rows.append(row);
  }
  return rows;
}

}  // namespace

class ReportTopListTest : public ReportTimeTest {
 protected:
  // Creates any list block on the fixture's page and passes on the arguments that follow the
  // report. As with table(), info and the settings must be filled before the call.
  template <class Block, class... Args>
  Block* add(Args... args) {
    auto* block = new Block(QRectF(0, 0, 500, 100), report, args...);
    page->addReportSubview(block);
    block->updateViewData();
    page->layoutSubviews();
    return block;
  }
};

// Runs the tag list through its combinations of rows, remaining tags and entries without a tag,
// and rebuilds the height for each.
TEST_F(ReportTopListTest, RankWidthRestLinesAndHeights) {
  const QFontMetricsF normal(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-Light", 12));
  const QFontMetricsF small(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-Light", 10));
  const QFontMetricsF title(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-UltraLight", 24));
  const QFontMetricsF header(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue", 12));
  setViewSetting(QStringLiteral("top_tags_count"), 10);
  struct Case {
    int rows;
    quint64 rest;
    quint64 none;
    const char* rank;
  };
  // The rank column has room for at least two digits: 2 and 99 rows give the same width, 100 rows
  // add a digit, and a list without rows needs none.
  for (const Case& c : {Case{2, 0, 0, "__."}, Case{99, 1, 0, "__."}, Case{100, 2, 3, "___."},
                        Case{0, 0, 4, nullptr}, Case{0, 0, 0, nullptr}}) {
    SCOPED_TRACE(c.rows);
    info.clear();
    if (c.rows) info.insert(QStringLiteral("topTagsArray"), QVariant::fromValue(tagRows(c.rows)));
    info.insert(QStringLiteral("numOfRemainderTags"), QVariant::fromValue<quint64>(c.rest));
    info.insert(QStringLiteral("numOfEntriesWithoutTag"), QVariant::fromValue<quint64>(c.none));
    auto* block = add<KvReportTopTagsSubview>(true);
    EXPECT_EQ(block->mainHeaderString(), kvp::tr("_REPORT_TOP_X_TAGS").arg(10));
    EXPECT_NEAR(block->max_needed_count_width(),
                c.rank ? normal.horizontalAdvance(QString::fromLatin1(c.rank)) : 0.0, 0.01);
    // One remaining tag has its own wording without a number; from two on the count is filled in.
    if (c.rest == 1) EXPECT_EQ(block->restLabel(), kvp::tr("_REPORT_TOPTAGS_ONE_MORE_TAG"));
    if (c.rest == 2) EXPECT_EQ(block->restLabel(), kvp::tr("_REPORT_TOPTAGS_MORE_TAGS").arg(2));
    // The height, added up as the list is drawn.
    float h = float(30 + title.height() + 10);
    // The table header appears if there is at least one row or a line for entries without a tag.
    if (c.rows || c.none) h = float(h + header.height() + 6);
    for (int i = 0; i < c.rows; ++i) h = float(h + normal.height() + 1);
    if (c.rows) {
      if (c.rest) h = float(h + small.height() + 2);
      // Takes back the gap of 1 that the loop added after the last row. With two rows and no rest
      // line, the rows take 2 * (normal + 1) - 1.
      h -= 1;
    }
    // The end depends on what closes the list: the line for entries without a tag, the rows, or a
    // single line in the normal font when there is nothing to show.
    float expected;
    if (c.none)
      expected = float(h + small.height() + 2) + 30;
    else if (c.rows)
      expected = h + 30;
    else
      expected = float(h + normal.height()) + 30;
    EXPECT_FLOAT_EQ(float(block->neededReportViewHeightForWidth(500)), expected);
    // Two rows give 0 and one boundary, 100 rows give 100 values, and an empty list still has the
    // 0. The lines below the rows add no boundary of their own.
    EXPECT_EQ(block->breakLinePositions()->size(),
              std::max(1, c.rows));  // 0, then all but the last row
    page->removeAllReportSubviews();
  }
}

// Checks that the title follows the report type, then how the tag list gives up columns with and
// without the share.
TEST_F(ReportTopListTest, ContactWordingAndNarrowPages) {
  struct Case {
    int type;
    const char* title;
  };
  for (const Case& c :
       {Case{0, "_REPORT_TOP_X_REMITTEES"}, Case{1, "_REPORT_TOP_X_PAYER"},
        Case{3, "_REPORT_TOP_X_WIN_PAYER"}, Case{4, "_REPORT_TOP_X_LOSS_REMITTEES"}}) {
    report->setReport_type(c.type);
    setViewSetting(QStringLiteral("top_contacts_count"), 7);
    auto* block = add<KvReportTopContactsSubview>();
    EXPECT_EQ(block->mainHeaderString(), kvp::tr(c.title).arg(7));
    page->removeAllReportSubviews();
  }
  info.insert(QStringLiteral("topTagsArray"), QVariant::fromValue(tagRows(3)));
  for (bool percent : {true, false}) {
    auto* block = add<KvReportTopTagsSubview>(percent);
    QStringList sequence;
    QString last;
    for (double w = 800; w >= 120; w -= 10) {
      const auto c = block->columnsForWidth(w);
      const QString state = QStringLiteral("%1%2%3").arg(c.entries ? "E" : "-", c.sum ? "S" : "-",
                                                         c.percent ? "P" : "-");
      if (state != last) sequence << state;
      last = state;
      if (c.nameWidth > 0 && c.sumCentre > 0)
        EXPECT_LE(c.nameStart + c.nameWidth, c.entries ? c.entriesCentre : c.sumCentre);
    }
    // The entries go first in both variants; switching the share off removes its step but does not
    // change the order.
    EXPECT_EQ(sequence.join(','),
              percent ? QStringLiteral("ESP,-SP,-S-") : QStringLiteral("ES-,-S-"));
    page->removeAllReportSubviews();
  }
}

// ---- Split top lists

namespace {

// Rows without a name and with equal short values. The heights expected in the split test rely on
// each of them being one line high.
KvCategoryStatsRows categoryRows(int n) {
  KvCategoryStatsRows rows;
  for (int i = 0; i < n; ++i) {
    auto row = std::make_shared<KvCategoryStatsHolderObject>();
    row->numberOfEntries = 3;
    row->sum = kvp::Decimal::fromString(u"12.00");
    row->percent = 10.0f;
    rows.append(row);
  }
  return rows;
}

}  // namespace

// Two lists of different length stand side by side, so the taller one sets the height and both
// contribute boundaries.
TEST_F(ReportTopListTest, SplitHeightsAndBoundaries) {
  // 3 rows left, 5 right, all one line high, no rest and no unassigned lines.
  info.insert(QStringLiteral("topLeftCatsArray"), QVariant::fromValue(categoryRows(3)));
  info.insert(QStringLiteral("topRightCatsArray"), QVariant::fromValue(categoryRows(5)));
  info.insert(QStringLiteral("topLeftRemitteesArray"), QVariant::fromValue(KvCContactsStatsRows()));
  const QFontMetricsF normal(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-Light", 12));
  const QFontMetricsF small(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-Light", 10));
  const QFontMetricsF title(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-UltraLight", 24));
  const QFontMetricsF second(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue-Light", 16));
  const QFontMetricsF header(kvp::FontTable::fontWithNameOrSystem("HelveticaNeue", 12));
  const float h = float(normal.height()), d = 1.0f;
  setViewSetting(QStringLiteral("top_cats_count"), 10);
  auto* cats = add<KvReportTopCategoriesSplitSubview>(false);
  EXPECT_EQ(cats->mainHeaderString(), kvp::tr("_REPORT_TOP_X_CATS").arg(10));
  // Top of the first row: margin, title, side titles, sum lines and table header with their gaps.
  const float t = float(30 + title.height() + 10 + 15 + second.height() + 1 + small.height() + 6 +
                        header.height() + 6);
  // The longer right list counts: five rows with a gap of 1 between them, then the margin of 30.
  EXPECT_FLOAT_EQ(float(cats->neededReportViewHeightForWidth(500)),
                  float(t + (5 * (h + d) - d)) + 30);
  // Middle of the gap below row k, for both sides, since their rows start at the same height.
  auto boundary = [&](int k) { return t + float(k) * (h + d) - d / 2; };
  // The left list gives the boundaries 1 to 3, the right one only those from the end of the left
  // list on, 3 and 4. Therefore 3 appears twice. The bottom of the fifth right row is not a
  // boundary.
  EXPECT_EQ(*cats->breakLinePositions(),
            (QList<float>{0, boundary(1), boundary(2), boundary(3), boundary(3), boundary(4)}));
  EXPECT_TRUE(cats->leftSide().sumLine.endsWith(
      KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
          kvp::Decimal(), QStringLiteral("EUR"))));  // a missing total reads zero

  // The contacts block records every right row's boundary.
  KvCContactsStatsRows left, right;
  for (int i = 0; i < 5; ++i) {
    auto row = std::make_shared<KvCContactsStatsHolderObject>();
    row->storedDisplayName = QStringLiteral("c%1").arg(i);
    (i < 3 ? left : right).append(row);
    // The last two contacts go in twice and a further copy follows after the loop, which makes
    // five rows on the right. They are copies of the objects, so no two rows share one.
    if (i >= 3) right.append(std::make_shared<KvCContactsStatsHolderObject>(*row));
  }
  right.append(std::make_shared<KvCContactsStatsHolderObject>(*right.first()));
  ASSERT_EQ(right.size(), 5);
  info.insert(QStringLiteral("topLeftRemitteesArray"), QVariant::fromValue(left));
  info.insert(QStringLiteral("topRightRemitteesArray"), QVariant::fromValue(right));
  auto* contacts = add<KvReportTopContactsSplitSubview>(true);
  contacts->neededReportViewHeightForWidth(500);
  const float tc = t;  // same header and sum line heights
  auto cb = [&](int k) { return tc + float(k) * (h + d) - d / 2; };
  // Here the right side starts again at 1, so the list is not in ascending order as a whole.
  EXPECT_EQ(*contacts->breakLinePositions(),
            (QList<float>{0, cb(1), cb(2), cb(3), cb(1), cb(2), cb(3), cb(4)}));
  EXPECT_EQ(QStringList({contacts->leftSide().texts.title, contacts->rightSide().texts.title}),
            QStringList({kvp::tr("_REPORT_PROFIT_PAYER"), kvp::tr("_REPORT_LOSS_REMITTEES")}));
}

// One side of a split list may drop even the sum, unlike the single lists, and then keeps only the
// name.
TEST_F(ReportTopListTest, SplitNarrowSidesDropEntriesThenShareThenSum) {
  info.insert(QStringLiteral("topLeftCatsArray"), QVariant::fromValue(categoryRows(3)));
  auto* block = add<KvReportTopCategoriesSplitSubview>(true);
  QStringList sequence;
  QString last;
  for (double w = 1200; w >= 120; w -= 10) {
    const auto c = block->columnsForSide(block->leftSide(), false, w);
    const QString state = QStringLiteral("%1%2%3").arg(c.entries ? "E" : "-", c.sum ? "S" : "-",
                                                       c.percent ? "P" : "-");
    if (state != last) sequence << state;
    last = state;
    // However narrow the side gets, the room for the name may shrink to zero but must not turn
    // negative.
    EXPECT_GE(c.nameWidth, 0.0);
  }
  EXPECT_EQ(sequence.join(','), QStringLiteral("ESP,-SP,-S-,---"));
}

// Pages of every report type with all blocks, in a window of 1024 × 768 at three zooms: no block
// overlaps another and the page is as tall as its blocks and gaps.
TEST_F(ReportTimeTest, ComposedPagesStackWithoutOverlap) {
  info = reporttest::sampleInfo();
  setViewSetting(QStringLiteral("marked_time_objects"), 2);
  // The window is declared outside the loops, so it outlives each view that is created with it as
  // parent.
  QWidget window;
  window.resize(1024, 768);
  for (int type : {0, 1, 2, 3, 4, 5, 6}) {
    for (double zoom : {0.3, 1.0, 2.0}) {
      SCOPED_TRACE(QStringLiteral("type %1 zoom %2").arg(type).arg(zoom).toStdString());
      auto view = std::make_unique<KvReportMainView>(QRectF(0, 0, 1024, 768), &window);
      // The view gets the sample data whatever report it asks for.
      view->setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
      reporttest::composeSample(*view, report, type);
      view->setZoom_factor(zoom);
      view->layoutSubviews();
      // Follows the expected top of the next block, starting with the upper margin.
      double y = 10;
      for (KvReportGeneralSubview* block : view->possibleSubViews()) {
        EXPECT_EQ(block->frame().top(), y);
        // At zoom 0.3 the frame is more than three times as high as the report bounds, at 2.0 half
        // as high, rounded in both cases.
        EXPECT_EQ(block->frame().height(), std::round(block->reportBounds().height() / zoom));
        // The layout width is rounded as well: 1024 * 0.3 = 307.2 becomes 307.
        EXPECT_EQ(block->reportBounds().width(), std::round(1024 * zoom));
        // For a QRectF the bottom is the top plus the height, so the next block starts exactly 10
        // below.
        y = block->frame().bottom() + 10;
      }
      // After the last block, y already includes the closing gap of 10 and must equal the height
      // of the page.
      EXPECT_EQ(view->neededReportViewHeight(), y);
    }
  }
}
