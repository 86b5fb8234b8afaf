// The rows' contents, colours, warning, import progress and drawing; the progress bar; the
// hint, date and warning views.
#include <QtGui/QFontMetricsF>
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>
#include <QtCore/QTimer>

#include "KvAccountListOrganizerLayer.h"
#include "KvAccountOrganizerLayer.h"
#include "KvAmountLayerCtrl.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCMainAppManager.h"
#include "KvCountLayerCtrl.h"
#include "KvFolderIndicatorLayer.h"
#include "KvFundsOrganizerLayer.h"
#include "KvLabel.h"
#include "KvOrganizerColorMarkLayer.h"
#include "KvOrganizerBeginHintView.h"
#include "KvOrganizerDateView.h"
#include "KvOrganizerDifferentAmountsWarningView.h"
#include "KvOrganizerSelectionLayer.h"
#include "KvPopover.h"
#include "KvProgressbarLayer.h"
#include "KvStockTitleLayer.h"
#include "KvTextLayer.h"
#include "KvImageLayer.h"
#include "KvImageView.h"
#include "KvOrganizerMainLayer.h"
#include "KvOrganizerRowSupport.h"
#include "Localization.h"
#include "OrganizerTestSupport.h"
#include "TestEnvironment.h"

using namespace organizertest;

namespace {

// Exercises the organizer's rows at three levels: bare layers, rows over a database, and small
// views. Layer tests set frame and scale by hand, and some render into an image at one and two
// pixels per point, comparing colours by the sum of the four channel differences. Database tests
// change accounts through the fixture, fetch the row from the section, and have it read its
// element again where the change did not pass through a call that tells the row. Rows load lazily
// and lose their import bar after a delay, so the order of calls and waiting on the event loop
// matter.
int colourDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue()) + std::abs(a.alpha() - b.alpha());
}

// ---- Progress bar -------------------------------------------------------------------------

struct CaptionCase {
  // Null becomes a null QString, meaning no text at all. An empty string counts as a text, so with
  // showText it still yields a caption, an empty one.
  const char* text;
  bool showText, showPercent;
  double value;
  const char* caption;  // null: no caption
};

TEST(ProgressbarLayerTest, CaptionsCombineTextAndPercentage) {
  // The percentage has one decimal and follows the limited value: 0.45 gives 45.0%, 1.7 is cut to
  // 1 and gives 100.0%, and NaN counts as 0.
  const CaptionCase cases[] = {
      {"Cash", true, true, 0.45, "Cash 45.0%"}, {"Cash", true, false, 0.45, "Cash"},
      {"Cash", false, true, 0.45, "45.0%"},     {"", true, false, 0.45, ""},
      {nullptr, true, false, 0.45, nullptr},    {"Cash", false, false, 0.45, nullptr},
      {"Cash", false, true, 1.7, "100.0%"},     {"Cash", false, true, std::nan(""), "0.0%"},
  };
  for (const CaptionCase& c : cases) {
    SCOPED_TRACE(c.caption ? c.caption : "(none)");
    KvProgressbarLayer bar;
    bar.setText(c.text ? QString::fromUtf8(c.text) : QString());
    bar.setShowText(c.showText);
    bar.setShowPercent(c.showPercent);
    bar.setProgressValue(c.value);
    if (c.caption) {
      EXPECT_EQ(bar.displayText(), QString::fromUtf8(c.caption));
      // QString treats null and empty as equal, so for the empty caption the comparison above
      // proves little; the text layer being there is what tells it from no caption.
      EXPECT_NE(bar.textLayer(), nullptr);
    } else {
      // isNull() rather than isEmpty(), because an empty caption is a different result from none.
      EXPECT_TRUE(bar.displayText().isNull());
    }
  }
}

TEST(ProgressbarLayerTest, BarWidthValueLimitsAndRemoval) {
  KvProgressbarLayer bar;
  bar.setFrame(QRectF(0, 0, 60, 10));
  bar.setProgressValue(1.7);
  EXPECT_EQ(bar.progressValue(), 1);
  // The bar keeps 1 point clear on every side: 60 - 2 = 58 wide at full progress and 10 - 2 = 8
  // high.
  EXPECT_EQ(bar.barLayer()->frame(), QRectF(1, 1, 58, 8));
  bar.setProgressValue(0.004);  // 0.232 points computed: a 4-point stub
  EXPECT_EQ(bar.barLayer()->frame().width(), 4);
  // The value is not set again here, so the frame change alone has to recompute the stub.
  bar.setFrame(QRectF(0, 0, 60, 5));  // inner height 3: the stub is 3 wide
  EXPECT_EQ(bar.barLayer()->frame().width(), 3);
  bar.setShowPercent(true);
  bar.setProgressValue(0.5);
  // Zero takes the bar layer away altogether, while the caption stays and reads 0.0%. The 0.5
  // before it makes sure there is a bar of real width to remove.
  bar.setProgressValue(0);
  EXPECT_EQ(bar.barLayer(), nullptr);
  EXPECT_EQ(bar.displayText(), QStringLiteral("0.0%"));
  bar.setProgressValue(-0.5);
  // The limit works at the upper end: 1.7 became 1 above, but a negative value is kept as given.
  // NaN is replaced by 0.
  EXPECT_EQ(bar.progressValue(), -0.5);
  bar.setProgressValue(std::nan(""));
  EXPECT_EQ(bar.progressValue(), 0);
}

TEST(ProgressbarLayerTest, DrawsFrameAndBarInTheSelectionColours) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    auto bar = std::make_shared<KvProgressbarLayer>();
    bar->setFrame(QRectF(0, 0, 100, 12));
    bar->setContentsScale(ratio);
    bar->setProgressValue(0.5);
    const QImage image = renderLayer(*bar, ratio);
    // At 0.5 the bar covers half of the inner 98 points, from x = 1 to 50. So x = 20 lies on the
    // bar and x = 80 on the empty part. The tolerance of 3 is for all four channels together and
    // allows for rounding in the drawing.
    EXPECT_LE(colourDistance(
                  pixelAt(image, 20, 6),
                  KvColor::kavaroOrganizerSelectionColor().highlightWithLevel(0.2).systemColor()),
              3);
    EXPECT_LE(colourDistance(pixelAt(image, 80, 6),
                             bar->borderColor().highlightWithLevel(0.15).systemColor()),
              3);
  }
}

// ---- Shared layers ------------------------------------------------------------------------

TEST(OrganizerLayersTest, SelectionHighlightRunsFromSelectionToShadowColour) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    auto layer = std::make_shared<KvOrganizerSelectionLayer>();
    layer->setFrame(QRectF(0, 0, 50, 40));
    layer->setContentsScale(ratio);
    const QImage image = renderLayer(*layer, ratio);
    const QColor s = KvColor::kavaroOrganizerSelectionColor().systemColor();
    const QColor d = KvColor::kavaroOrganizerSelectionShadowColor().systemColor();
    // Points 3 and 37 of 40 lie inside the edge lines, so they show the gradient itself. The edge
    // lines are sampled at 0.2 and 39.6, which at either ratio falls into the outermost pixel row.
    const QColor top = pixelAt(image, 25, 3);
    const QColor bottom = pixelAt(image, 25, 37);
    // Near the upper edge the colour is S, near the lower one D.
    EXPECT_LT(colourDistance(top, s), colourDistance(top, d));
    // The gradient has not quite reached its end colours at the sampled points, so the test asks
    // which end is nearer instead of expecting an exact colour.
    EXPECT_LT(colourDistance(bottom, d), colourDistance(bottom, s));
    // The upper edge line is S darkened; the lower one darkens the gradient's end.
    EXPECT_LE(
        colourDistance(pixelAt(image, 25, 0.2),
                       KvColor::kavaroOrganizerSelectionColor().shadowWithLevel(0.1).systemColor()),
        3);
    // The lower line adds to the opacity of what lies beneath it. The strict comparison holds only
    // while the gradient's end is not fully opaque; with an opaque shadow colour both alphas would
    // be 255.
    EXPECT_GT(pixelAt(image, 25, 39.6).alpha(), pixelAt(image, 25, 37).alpha());
  }
}

TEST(OrganizerLayersTest, FolderTriangleWithoutOutlineAndRedrawRules) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    auto indicator = std::make_shared<KvFolderIndicatorLayer>();
    indicator->setFrame(QRectF(0, 0, 16, 16));
    indicator->setContentsScale(ratio);
    indicator->setFillKvColor(KvColor::redColor());
    // Blue is set although the width is 0, so that any outline drawn in spite of it would show up
    // in the pixel scan below.
    indicator->setBorderKvColor(KvColor::blueColor());
    indicator->setIndicatorWidth(0);
    const QImage image = renderLayer(*indicator, ratio);
    // Apex at the bottom (y up), base at the top: the upper middle is filled red, nothing blue.
    EXPECT_EQ(pixelAt(image, 8, 3), QColor(Qt::red));
    // A point near the lower left corner is outside the triangle, since the sides run in towards
    // the apex there, and must stay fully transparent.
    EXPECT_EQ(pixelAt(image, 1, 14).alpha(), 0);
    bool blue = false;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) blue = blue || image.pixelColor(x, y).blue() > 40;
    // Pure red and empty pixels both have a blue part of 0, so anything above 40 could come only
    // from the outline.
    EXPECT_FALSE(blue);
    // Equal values do not redraw.
    renderLayer(*indicator, ratio);
    // Rendering has just cleared the redraw flag. If it is still clear after these three setters,
    // each of them compared the new value with the old one before asking for a redraw.
    indicator->setIndicatorWidth(0);
    indicator->setFillKvColor(KvColor::redColor());
    indicator->setContentsScale(ratio);
    EXPECT_FALSE(indicator->needsDisplay());
    // A real change from 0 to 1 must set the flag; without this check a setter that never redraws
    // would pass.
    indicator->setIndicatorWidth(1);
    EXPECT_TRUE(indicator->needsDisplay());
  }
}

// Replaces both hooks with counters, so the setters can be tested without a database element or
// any colours being applied.
class CountingRow : public KvOrganizerStdElementLayer {
 public:
  int colors = 0, updates = 0;
  void updateColors() override { ++colors; }
  void updateFromRepresentedElement() override { ++updates; }
};

TEST(OrganizerLayersTest, SelectedFlagAndElementSettersCallTheirHooks) {
  CountingRow row;
  // False is the starting state, so setting it is no change and the colour hook stays quiet. Of
  // the two calls with true below, the first alone counts.
  row.setSelected(false);
  EXPECT_EQ(row.colors, 0);
  row.setSelected(true);
  row.setSelected(true);
  EXPECT_EQ(row.colors, 1);
  // Unlike the selected flag, the element setter does not compare: setting the same null twice
  // runs the update hook twice. That lets a caller set the element again to force a refresh.
  row.setRepresentedElement(nullptr);
  row.setRepresentedElement(nullptr);
  EXPECT_EQ(row.updates, 2);
  KvOrganizerMainLayer main;  // without a controller a layout request does nothing
  main.layoutSublayers();
}

// ---- Rows over a database -----------------------------------------------------------------

class OrganizerRowsTest : public OrganizerFixture {
 protected:
  // Looks the row up afresh on each call, which matters after a rebuild or a change of cell mode.
  // The result is null if the section has no layer for the element or the layer is of another
  // kind.
  KvAccountOrganizerLayer* accountRow(KvCDAccount* account) const {
    return dynamic_cast<KvAccountOrganizerLayer*>(section()->layerForElement(account));
  }
  KvAccountListOrganizerLayer* folderRow(KvCDAccountList* list) const {
    return dynamic_cast<KvAccountListOrganizerLayer*>(section()->layerForElement(list));
  }
  // Adds a relation holding the bank's amount to the account. The row is not told about it here,
  // so the callers run updateFromRepresentedElement() before they look at the warning.
  KvCDOnlineProviderRelation* onlineAmount(KvCDAccount* account, const char* amount,
                                           bool shown = false) {
    auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context());
    relation->setOnline_amount(dec(amount));
    relation->setShow_online_amount(shown);
    account->setOnline_relation(relation);
    return relation;
  }
};

// The accounts and stocks title rows: the same band, amount and layout, each with its own word,
// font, height and title line.
TEST(OrganizerLayersTest, TotalTitleRowsLayTheirWordUpToTheAmount) {
  KvFundsOrganizerLayer funds;
  KvStockTitleLayer stocks;
  struct Case {
    const char* name;
    KvOrganizerTotalTitleLayer* layer;
    QString title;
    QFont font;
    double height;
    double titleY;
  };
  const Case cases[] = {
      {"funds", &funds, kvp::tr("_FUNDS"),
       kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), 12.5, true), 44, 3},
      {"stocks", &stocks, kvp::tr("_STOCKS"),
       kvorganizer::rowFont(QStringLiteral("Helvetica-Bold"), 12.5, false), 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvOrganizerTotalTitleLayer& row = *c.layer;
    EXPECT_EQ(row.frame(), QRectF(0, 0, 200, c.height));
    EXPECT_EQ(row.titleLayer()->text(), c.title);
    EXPECT_EQ(row.titleLayer()->font(), c.font);
    EXPECT_FALSE(row.amountLayerCtrl()->numValue().has_value());
    row.amountLayerCtrl()->setNumValue(dec("1234.56"));
    row.setFrame(QRectF(0, 0, 300, c.height));
    row.layoutSublayers();
    // The needed size depends on the number, so it must be read after setNumValue(); before that
    // the row has no value to measure.
    const QSizeF needed = row.amountLayerCtrl()->neededSize();
    ASSERT_GT(needed.width(), 0);
    // The amount is set against the right edge with a margin of 8, and the title takes what is
    // left from x = 8. If the amount needed 60 points, it would start at 300 - 60 - 8 = 232 and
    // the title would be 224 wide.
    const double amountX = 300 - needed.width() - 8;
    EXPECT_EQ(row.amountLayerCtrl()->frame(), QRectF(amountX, 3, needed.width(), needed.height()));
    EXPECT_EQ(row.titleLayer()->frame(), QRectF(8, c.titleY, amountX - 8, 19));
    EXPECT_FALSE(row.amountLayerCtrl()->layer()->isHidden());
    EXPECT_FALSE(row.titleLayer()->isHidden());
    // Just too narrow for a word of more than 20 points beside the amount.
    row.setFrame(QRectF(0, 0, needed.width() + 8 + 8 + 20, c.height));
    row.layoutSublayers();
    EXPECT_FALSE(row.amountLayerCtrl()->layer()->isHidden());
    // In this frame the amount starts at x = 28, which leaves the title 28 - 8 = 20 points. A
    // title has to have more than 20 to be shown, so this is the widest row that still hides it.
    EXPECT_TRUE(row.titleLayer()->isHidden());
  }
}

// Words standing for the securities' total ("Unknown (no price)") give way to the section's
// name in a narrow sidebar: the name stays whole and the words take the room right of it, never
// past the row; in a row too narrow even for the name they keep a little room at its end.
TEST(OrganizerLayersTest, WordsStandingForATotalLeaveTheSectionsNameWhole) {
  KvStockTitleLayer stocks;
  stocks.amountLayerCtrl()->setSubstituteText(kvp::tr("_STOCKS_TOTAL_UNKNOWN"));
  // Measured with the row's own font, so the limits below hold for whatever font the system
  // supplies.
  const double name =
      QFontMetricsF(stocks.titleLayer()->font()).horizontalAdvance(stocks.titleLayer()->text());
  const double words = stocks.amountLayerCtrl()->neededSize().width();
  ASSERT_GT(words, 0);
  // Runs from a row too narrow for the name up to one with 40 points to spare beside both texts.
  // The step of 7 keeps the run short while still touching widths on both sides of the limit.
  for (double width = 60; width <= 8 + name + words + 40; width += 7) {
    SCOPED_TRACE(width);
    stocks.setFrame(QRectF(0, 0, width, 20));
    stocks.layoutSublayers();
    const QRectF title = stocks.titleLayer()->frame();
    const QRectF note = stocks.amountLayerCtrl()->frame();
    // This holds at every width, also where the name no longer fits. The half point allows for
    // rounded frames.
    EXPECT_LE(note.right(), width - 8 + 0.5) << "the words reach past the row";
    // The width at which the name must be whole: margin 8, the name, a gap of 6, at least 20
    // points for the words, margin 8. With a name 50 points wide that is 92; below it, just the
    // check above applies.
    if (width >= 8 + name + 6 + 20 + 8) {
      EXPECT_FALSE(stocks.titleLayer()->isHidden());
      EXPECT_GE(title.width(), name) << "the name is cut";
      EXPECT_GE(note.left(), title.right() - 0.5) << "the words stand over the name";
    }
  }
}

TEST_F(OrganizerRowsTest, BalanceWarningComparesRoundedBalances) {
  struct Case {
    const char* online;
    const char* start;
    bool warning;
  } cases[] = {{"100.004", "100", false},
               {"100.01", "100", true},
               {"99.995", "100", false},
               {"5.00", "0", false}};  // no day balances, start 0: no warning
  for (const Case& c : cases) {
    SCOPED_TRACE(c.online);
    // A new account in every round, so that no case starts with the relation or the balance of the
    // one before.
    KvCDAccount* a = account(QStringLiteral("Giro"));
    accounts->changeStartAmountForAccount(dec(c.start), a);
    onlineAmount(a, c.online);
    accountRow(a)->updateFromRepresentedElement();
    // Both sides are compared at two decimals: 100.004 rounds to 100.00 and 99.995 up to 100.00,
    // which both match a start of 100, while 100.01 stays a cent away and warns.
    EXPECT_EQ(accountRow(a)->amountLayerCtrl()->showWarning(), c.warning);
  }
}

TEST_F(OrganizerRowsTest, WarningSignOpensAndClosesThePopover) {
  KvCDAccount* a = account(QStringLiteral("Giro"));
  // A balance of 90 against the bank's 100 gives a difference of 10.00, and those are the three
  // amounts looked for in the text below.
  accounts->changeStartAmountForAccount(dec("90"), a);
  onlineAmount(a, "100", true);
  accountRow(a)->updateFromRepresentedElement();
  // The click goes through the controller's geometry, so the rows need their final places before a
  // point in them is converted.
  ctrl->updateLayout();
  view()->show();
  KvAccountOrganizerLayer* row = accountRow(a);
  ASSERT_TRUE(row->amountLayerCtrl()->showWarning());
  // Find a point of the sign in main-layer coordinates.
  const QRectF amount = row->amountLayerCtrl()->frame();
  // The frame covers the whole amount and not the sign alone, so the sign is found by trying
  // points one apart until the row accepts one.
  QPointF hit;
  bool found = false;
  for (double x = amount.left(); x < amount.right() && !found; x += 1)
    for (double y = amount.top(); y < amount.bottom() && !found; y += 1)
      if (row->isPointInsideWarningSign(QPointF(x, y))) {
        // The row tests points in its own coordinates, but the controller takes clicks in those of
        // the main layer. Without the conversion the click would land elsewhere.
        hit = row->convertPointToLayer(QPointF(x, y), ctrl->mainLayer());
        found = true;
      }
  ASSERT_TRUE(found);
  EXPECT_TRUE(ctrl->handleClickTouchActionAtPoint(hit));
  ASSERT_NE(ctrl->amountWarningSignPopover(), nullptr);
  auto* content = dynamic_cast<KvOrganizerDifferentAmountsWarningView*>(
      ctrl->amountWarningSignPopover()->contentView());
  ASSERT_NE(content, nullptr);
  const QString text = content->warningTextLabel()->text();
  EXPECT_TRUE(text.contains(QStringLiteral("90.00"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("100.00")));
  EXPECT_TRUE(text.contains(QStringLiteral("10.00")));
  // The difference is given without a sign, although the balance is below the bank's amount.
  EXPECT_FALSE(text.contains(QStringLiteral("-10.00")));
  // A second click on the same point closes the popover. The return value tells the two apart:
  // true when the click opened it, false when it closed it or, as with the icon below, missed the
  // sign.
  EXPECT_FALSE(ctrl->handleClickTouchActionAtPoint(hit));
  EXPECT_EQ(ctrl->amountWarningSignPopover(), nullptr);
  EXPECT_FALSE(ctrl->handleClickTouchActionAtPoint(QPointF(20, 40)));  // the icon
}

TEST_F(OrganizerRowsTest, ColoursFollowSelectionTitleAndFunds) {
  KvCDAccount* a = account(QString());
  KvAccountOrganizerLayer* row = accountRow(a);
  const KvColor font = KvColor::kavaroOrganizerFontColor();
  const KvColor selected = KvColor::kavaroOrganizerSelectedFontColor();
  EXPECT_EQ(row->titleLayer()->text(), kvp::tr("_ACCOUNT_WITHOUT_TITLE"));
  EXPECT_EQ(row->titleLayer()->textColor(), font.colorWithNewAlpha(0.4));
  accounts->changeColorMarkedForAccount(true, a);
  row->updateFromRepresentedElement();
  EXPECT_EQ(row->titleLayer()->textColor(), font.colorWithNewAlpha(0.25));
  // Selection outranks the colour mark: the account is still marked, but the alpha goes back from
  // 0.25 to 0.4, now of the selected font colour.
  row->setSelected(true);
  EXPECT_EQ(row->titleLayer()->textColor(), selected.colorWithNewAlpha(0.4));
  EXPECT_EQ(row->amountLayerCtrl()->color(), std::optional<KvColor>(selected));
  row->setSelected(false);
  EXPECT_EQ(row->amountLayerCtrl()->color(), std::nullopt);  // sign colours
  // An account left out of the funds shows its amount in grey when not selected, instead of
  // leaving the colour to the amount's sign.
  accounts->changeIncludedInFundsForAccount(false, a);
  row->updateFromRepresentedElement();
  EXPECT_EQ(row->amountLayerCtrl()->color(), std::optional<KvColor>(KvColor::grayColor()));
}

// A colour-marked title lies on an even band of its colour: the band starts before the first
// letter, spans the title's height and has no soft edges inside.
TEST_F(OrganizerRowsTest, ColourMarkIsAnEvenBandBehindTheWholeTitle) {
  KvCDAccount* a = account(QStringLiteral("Checking B"));
  const KvColor blue = KvColor::blueColor();
  accounts->changeColorForAccount(blue, a);
  accounts->changeColorMarkedForAccount(true, a);
  refresh();
  KvAccountOrganizerLayer* row = accountRow(a);
  ASSERT_NE(row, nullptr);
  row->updateFromRepresentedElement();
  row->layoutSublayers();
  ASSERT_FALSE(row->colorMarkLayer()->isHidden());
  // A copy of the frame, taken while the text is still there. Every sample below is placed by it,
  // so it must come before the text is cleared.
  const QRectF title = row->titleLayer()->frame();  // y up
  ASSERT_GT(title.width(), 40);
  const double height = row->bounds().height();
  row->titleLayer()->setText(QString());  // the band alone
  // Full opacity is required, so a pixel on a soft, half-transparent edge does not count as blue.
  // The 8 steps per channel allow for small shifts in colour.
  const auto isBlue = [&](const QColor& c) {
    const QColor b = blue.systemColor();
    return c.alpha() == 255 && std::abs(c.red() - b.red()) <= 8 &&
           std::abs(c.green() - b.green()) <= 8 && std::abs(c.blue() - b.blue()) <= 8;
  };
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    row->setContentsScale(ratio);
    const QImage image = organizertest::renderLayer(*row, ratio);
    // The band's rows, found down the middle of the title.
    double top = -1, bottom = -1;
    // The title's y runs upwards while the image is read from its top, so its y cannot be used
    // here directly. The scan finds the band's first and last rows in image terms instead.
    for (double y = 0; y < height; y += 1)
      if (isBlue(organizertest::pixelAt(image, title.center().x(), y))) {
        if (top < 0) top = y;
        bottom = y;
      }
    ASSERT_GE(top, 0) << "no band";
    // Both end rows belong to the band, hence the + 1: rows 3 to 20 make 18.
    EXPECT_GE(bottom - top + 1, title.height()) << "as high as the title";
    int off = 0;
    // Goes through the title from its left edge to its right along the band's middle row, so a gap
    // or a faded end anywhere in it is counted.
    for (double x = title.left(); x < title.right(); x += 1)
      if (!isBlue(organizertest::pixelAt(image, x, (top + bottom) / 2))) ++off;
    EXPECT_EQ(off, 0) << "along the title";
    off = 0;
    // Leaves out the first and last rows and checks the column 1 point into the title, where a
    // band with a late start or rounded corners would fail.
    for (double y = top + 1; y < bottom; y += 1)
      if (!isBlue(organizertest::pixelAt(image, title.left() + 1, y))) ++off;
    EXPECT_EQ(off, 0) << "down the first letter";
  }
  // The text was cleared by hand, so the row reads its account once more.
  row->updateFromRepresentedElement();
}

TEST_F(OrganizerRowsTest, FolderSubtextCountsAccountsAtAnyDepth) {
  KvCDAccountList* f = folder(QStringLiteral("Outer"));
  EXPECT_EQ(folderRow(f)->subtextLayer()->text(), kvp::tr("_NO_ACCOUNT"));
  // A folder inside a folder is not an account, so the outer one still says it has none.
  KvCDAccountList* inner = folder(QStringLiteral("Inner"), f);
  EXPECT_EQ(folderRow(f)->subtextLayer()->text(), kvp::tr("_NO_ACCOUNT"));
  account(QStringLiteral("One"), f);
  EXPECT_EQ(folderRow(f)->subtextLayer()->text(), kvp::tr("_ONE_ACCOUNT"));
  account(QStringLiteral("Two"), inner);
  account(QStringLiteral("Three"), inner);
  // One account directly in the folder and two in the inner one add up to 3.
  EXPECT_EQ(folderRow(f)->subtextLayer()->text(), kvp::tr("_NUM_ACCOUNTS").arg(3));
  // Closed a quarter turn, open a half turn.
  accounts->changeIsOpenForAccountList(false, f);
  EXPECT_EQ(folderRow(f)->folderIndicatorLayer()->transform(), QTransform().rotate(90));
  accounts->changeIsOpenForAccountList(true, f);
  EXPECT_EQ(folderRow(f)->folderIndicatorLayer()->transform(), QTransform().rotate(180));
  // A disabled folder shows its total in grey; size 3 shrinks the indicator and drops the
  // subtext, size 2 brings it back.
  inner->setEnabled(false);
  // The flag was set on the object itself, so the row has to be told to read it.
  folderRow(inner)->updateFromRepresentedElement();
  EXPECT_EQ(folderRow(inner)->amountLayerCtrl()->color(),
            std::optional<KvColor>(KvColor::grayColor()));
  section()->setCellMode(3);
  // The row is looked up again after each change of mode, and in size 3 it has no subtext layer at
  // all rather than a hidden one.
  EXPECT_EQ(folderRow(f)->subtextLayer(), nullptr);
  EXPECT_EQ(folderRow(f)->folderIndicatorLayer()->indicatorWidth(), 0.5);
  EXPECT_EQ(folderRow(f)->folderIndicatorLayer()->frame().size(), QSizeF(8, 8));
  section()->setCellMode(2);
  EXPECT_EQ(folderRow(f)->folderIndicatorLayer()->indicatorWidth(), 1);
  EXPECT_EQ(folderRow(f)->subtextLayer()->text(), kvp::tr("_NUM_ACCOUNTS").arg(3));
}

TEST_F(OrganizerRowsTest, FundsRowFollowsOnlyItsOwnFolder) {
  KvCDAccount* a = account(QStringLiteral("Giro"));
  KvCDAccountList* other = folder(QStringLiteral("Other"));
  accounts->changeStartAmountForAccount(dec("-42.50"), a);
  KvFundsOrganizerLayer* funds = section()->fundsLayer();
  EXPECT_EQ(funds->amountLayerCtrl()->numValue(), std::optional<kvp::Decimal>(root()->amount()));
  // The total is negative here, yet it has the plain font colour: the funds row does not colour by
  // sign.
  EXPECT_EQ(funds->amountLayerCtrl()->fontColor(),
            std::optional<KvColor>(KvColor::kavaroOrganizerFontColor()));
  // A planted value that differs from the real total. If it is still there after a call, the row
  // did not read its folder again; if it is replaced by -42.50, it did.
  funds->amountLayerCtrl()->setNumValue(dec("1"));
  funds->updateAccountListKeyPath(other, QStringLiteral("amount"));
  EXPECT_EQ(funds->amountLayerCtrl()->numValue(), std::optional<kvp::Decimal>(dec("1")));
  // The list form must pick the row's own folder out of the folders it is given.
  funds->updateAccountListsKeyPath({root()}, QStringLiteral("amount"));
  EXPECT_EQ(funds->amountLayerCtrl()->numValue(), std::optional<kvp::Decimal>(dec("-42.50")));
  funds->setSelected(true);  // selection changes nothing
  EXPECT_EQ(funds->amountLayerCtrl()->fontColor(),
            std::optional<KvColor>(KvColor::kavaroOrganizerFontColor()));
  // Very narrow: the amount hides and a title under 21 points too.
  funds->setFrame(QRectF(0, 0, 20, 20));
  funds->layoutSublayers();
  EXPECT_TRUE(funds->amountLayerCtrl()->layer()->isHidden());
  EXPECT_TRUE(funds->titleLayer()->isHidden());
}

TEST_F(OrganizerRowsTest, CountBadgeShowsWithTheFirstNewEntry) {
  KvCDAccount* a = account(QStringLiteral("Giro"));
  KvAccountOrganizerLayer* row = accountRow(a);
  EXPECT_TRUE(row->countLayerCtrl()->layer()->isHidden());
  KvCDEntry* entry =
      tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 10), dec("12"), a);
  entry->setValueForKey(10, QStringLiteral("flag"));
  // The order matters: the entry gets its flag first, then the account drops its count, and the
  // row reads the new count last.
  a->resetCountOfNewTransactions();
  row->updateFromRepresentedElement();
  EXPECT_FALSE(row->countLayerCtrl()->layer()->isHidden());
  EXPECT_EQ(row->countLayerCtrl()->count(), 1u);
  // Over the icon's upper right corner.
  const QRectF icon = row->imageLayer()->frame();
  const QRectF badge = row->countLayerCtrl()->frame();
  EXPECT_EQ(badge.right(), icon.right() + 3);
  // With y running upwards, QRectF's bottom(), which is y plus height, is the upper edge. The
  // badge is therefore level with the icon's top and reaches 3 points past its right side.
  EXPECT_EQ(badge.bottom(), icon.bottom());
}

TEST_F(OrganizerRowsTest, RowsReadTheirElementWhenFirstDrawnOrAskedForAPart) {
  // Twenty rows of 72 points: the 600-point view shows the first few only.
  QList<KvCDAccount*> all;
  for (int i = 0; i < 20; ++i) all.append(account(QStringLiteral("Account %1").arg(i)));
  KvCDAccountList* f = folder(QStringLiteral("Folder"));
  refresh();
  for (kvp::ManagedObject* element : section()->representedElements())
    EXPECT_TRUE(section()->layerForElement(element)->contentPending()) << element;
  // A change before the row was ever drawn is what it shows later.
  accounts->changeTitleForAccount(QStringLiteral("Renamed"), all.last());
  // Looking a row up does not load it, and neither does changing its account's title; the row
  // stays pending until it is drawn or asked for a part.
  EXPECT_TRUE(accountRow(all.last())->contentPending());

  // Twenty rows of 72 points make 1440, so the last account and the folder lie well below the 600
  // points drawn next.
  ASSERT_GT(view()->height(), 1000);  // grown to the rows
  QImage image(QSize(300, 600), QImage::Format_ARGB32_Premultiplied);
  // Drawing just the upper 600 points is what loads the rows there and leaves those further down
  // pending.
  view()->render(&image, QPoint(), QRegion(0, 0, 300, 600));
  // The pending flags are checked before any part is read, because titleLayer() and the other part
  // accessors would load the row themselves and spoil the result.
  EXPECT_FALSE(accountRow(all.first())->contentPending());
  EXPECT_TRUE(accountRow(all.last())->contentPending());
  EXPECT_TRUE(folderRow(f)->contentPending());
  EXPECT_EQ(accountRow(all.first())->titleLayer()->text(), QStringLiteral("Account 0"));

  // Asking for a part loads the row as drawing would have: the same parts in the same places.
  KvAccountOrganizerLayer* last = accountRow(all.last());
  EXPECT_EQ(last->titleLayer()->text(), QStringLiteral("Renamed"));
  EXPECT_FALSE(last->contentPending());
  const KvAccountOrganizerLayer* first = accountRow(all.first());
  // Frames of parts are relative to their row, so the first and the last account can be compared
  // although they stand at different heights.
  EXPECT_EQ(last->titleLayer()->frame(), first->titleLayer()->frame());
  EXPECT_EQ(last->subtext2Layer()->frame(), first->subtext2Layer()->frame());
  EXPECT_EQ(last->amountLayerCtrl()->frame(), first->amountLayerCtrl()->frame());
  EXPECT_EQ(last->titleLayer()->font(), first->titleLayer()->font());
  EXPECT_EQ(last->subtext1Layer()->font(), first->subtext1Layer()->font());
  EXPECT_EQ(last->sublayers().size(), first->sublayers().size());
  EXPECT_EQ(folderRow(f)->subtextLayer()->text(), kvp::tr("_NO_ACCOUNT"));
  // The click zone counts as a part too: a click must be able to hit a folder that was never
  // drawn.
  EXPECT_FALSE(folderRow(f)->folderClickZone().isEmpty());
  // A rebuild keeps loaded rows loaded and makes new ones bare.
  KvCDAccount* added = account(QStringLiteral("Added"));
  refresh();
  // The pointer from before the rebuild is still used here, since the section keeps the layers of
  // elements that stay.
  EXPECT_FALSE(last->contentPending());
  EXPECT_TRUE(accountRow(added)->contentPending());
}

TEST_F(OrganizerRowsTest, ImportProgressKeepsOneBarThroughAQuickRestart) {
  KvCDAccount* a = account(QStringLiteral("Giro"));
  KvCDAccount* other = account(QStringLiteral("Other"));
  KvAccountOrganizerLayer* row = accountRow(a);
  accounts->guiUpdateProgressForAccount(0.3f, other);  // another account: nothing
  EXPECT_EQ(row->progressLayer(), nullptr);
  accounts->guiUpdateProgressForAccount(0.3f, a);  // without a start: creates the bar
  ASSERT_NE(row->progressLayer(), nullptr);
  EXPECT_EQ(row->subtext2Layer()->text(), kvp::tr("_UPDATING_ACCOUNT"));
  // The first subtext makes way by opacity alone, so bringing it back after the import needs no
  // new layer.
  EXPECT_EQ(row->subtext1Layer()->opacity(), 0);
  EXPECT_EQ(row->progressLayer()->displayText(), QStringLiteral("30.0%"));
  KvProgressbarLayer* bar = row->progressLayer();
  accounts->guiUpdateImportFinishedForAccount(a);
  // Finishing fills the bar but leaves it in place; its removal follows about a second later.
  EXPECT_EQ(bar->progressValue(), 1);
  accounts->guiUpdateImportStartsForAccount(a);  // within the second
  // With a new import running, the removal left over from the first one must do nothing. Calling
  // it by hand tests this without waiting, and the unchanged pointer shows that the bar was kept
  // and not made anew.
  row->removeProgressLayer();                    // what the pending removal runs
  EXPECT_EQ(row->progressLayer(), bar);
  accounts->guiUpdateImportFinishedForAccount(a);
  // The second import is over, so the delayed removal may now act. It needs a running event loop,
  // which waitUntil provides.
  ASSERT_TRUE(kvtest::waitUntil([&] { return row->progressLayer() == nullptr; }));
  EXPECT_EQ(row->subtext1Layer()->opacity(), 1);
  EXPECT_NE(row->subtext2Layer()->text(), kvp::tr("_UPDATING_ACCOUNT"));
  // Size 3 puts the bar on the title with the title as caption.
  accounts->guiUpdateImportStartsForAccount(a);
  section()->setCellMode(3);
  // The row is fetched again after the change of mode. The running import has to carry over: the
  // bar is there with 0.0%, and the title hides because the caption already contains it.
  row = accountRow(a);
  EXPECT_EQ(row->progressLayer()->displayText(), QStringLiteral("Giro 0.0%"));
  EXPECT_EQ(row->titleLayer()->opacity(), 0);
}

// The bar of an update keeps clear of the balance at every width and size, also where the balance
// moves down beside it, and its caption stands above the part already done.
TEST_F(OrganizerRowsTest, AnImportBarNeitherCoversTheBalanceNorItsCaption) {
  KvCDAccount* a = account(QStringLiteral("Holiday fund"));
  accounts->changeStartAmountForAccount(dec("-1671.28"), a);
  for (const int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    section()->setCellMode(mode);
    // Set again for each size, so that the row has a bar in the mode under test.
    accounts->guiUpdateProgressForAccount(0.45f, a);
    KvAccountOrganizerLayer* row = accountRow(a);
    KvProgressbarLayer* bar = row->progressLayer();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->textLayer(), nullptr);
    // Sublayers are drawn in order, so being last puts the caption over the filled part.
    EXPECT_EQ(bar->sublayers().back().get(), bar->textLayer());
    const double height = row->frame().height();
    int checked = 0;
    for (double width = 150; width <= 400; width += 5) {
      row->setFrame(QRectF(0, 0, width, height));
      row->layoutSublayers();
      // Where one of the two is hidden nothing can overlap, so such widths are passed over.
      if (bar->isHidden() || row->amountLayerCtrl()->layer()->isHidden()) continue;
      ++checked;
      EXPECT_FALSE(bar->frame().intersects(row->amountLayerCtrl()->frame()))
          << width << " " << bar->frame().x() << "+" << bar->frame().width();
    }
    // Guards against an empty proof: if every width had been passed over, the loop would have
    // checked nothing.
    EXPECT_GT(checked, 0);
  }
}

TEST_F(OrganizerRowsTest, AReleasedRowReceivesNoDelayedRemoval) {
  KvCDAccount* a = account(QStringLiteral("Giro"));
  accounts->guiUpdateImportStartsForAccount(a);
  // Finishing starts the delayed removal, so the account is deleted while that call is still to
  // come.
  accounts->guiUpdateImportFinishedForAccount(a);
  KvErrorPtr error;
  ASSERT_TRUE(accounts->deleteAccountError(a, &error));
  EXPECT_EQ(section()->layerForElement(a), nullptr);
  // Past the removal's time; under ASan a call into the freed row would fail here.
  bool passed = false;
  // 1100 ms is just past the one second after which the removal would run, and waiting keeps the
  // event loop turning until then.
  QTimer::singleShot(1100, [&passed] { passed = true; });
  EXPECT_TRUE(kvtest::waitUntil([&] { return passed; }));
}

// ---- Views --------------------------------------------------------------------------------

TEST_F(OrganizerRowsTest, HintSitsAboveItsArrowAndHidesWithoutText) {
  KvOrganizerBeginHintView hint(QRectF(0, 0, 180, 200));
  hint.setText(
      QStringLiteral("Add your first account with the button below, then import its "
                     "statements to see the balance here."));
  // The arrow is 32 x 63 and stands on the lower edge: 200 - 63 = 137. The text ends 2 points
  // above it, at 135, and grows upwards from there.
  EXPECT_EQ(hint.imageView()->frame(), QRectF(0, 137, 32, 63));
  const QRectF label = hint.textLabel()->frame();
  EXPECT_EQ(label.bottom(), 135);
  EXPECT_EQ(label.x(), 2);
  EXPECT_GT(label.height(), 20);
  // Spaces after every fourth letter let the text wrap, so it runs out of height and not of width.
  hint.setText(
      QString(1000, QLatin1Char('x')).replace(QStringLiteral("xxxxx"), QStringLiteral("xxxx ")));
  // The most the text can have: 63 for the arrow, the 2 points above it and 2 at the top make 67,
  // which leaves 133.
  EXPECT_EQ(hint.textLabel()->frame().height(), 200 - 67);
  // Without text the arrow would point from nothing, so both are hidden; setting a text again must
  // bring the arrow back.
  hint.setText(QString());
  EXPECT_TRUE(hint.imageView()->isHidden());
  EXPECT_TRUE(hint.textLabel()->isHidden());
  hint.setText(QStringLiteral("Again"));
  EXPECT_FALSE(hint.imageView()->isHidden());
}

TEST_F(OrganizerRowsTest, DateStripShowsTheLocalDayEastOfGreenwich) {
  // 15:30 GMT on 14 June is 00:30 on 15 June in Tokyo.
  KvHelper::setSystemTimeZoneForTesting(QTimeZone("Asia/Tokyo"));
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 6, 14), QTime(15, 30), QTimeZone::utc()); });
  // Created after zone and clock are set, because the view works out its text when it is built.
  KvOrganizerDateView date(QRectF(0, 0, 250, 24));
  EXPECT_TRUE(date.dateLabel()->text().contains(QStringLiteral("15")))
      << date.dateLabel()->text().toStdString();
  EXPECT_TRUE(date.dateLabel()->text().contains(QStringLiteral("June")));
  // One day later by the clock, 00:30 on 16 June in Tokyo. The label is expected to follow once
  // the day-change notification is posted.
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 6, 15), QTime(15, 30), QTimeZone::utc()); });
  kvp::NotificationCenter::defaultCenter().post(KvCMainAppManager::kDayDidChangeNotification);
  EXPECT_TRUE(date.dateLabel()->text().contains(QStringLiteral("16")));
  // The zone is global state, so an invalid QTimeZone clears it before other tests run.
  KvHelper::setSystemTimeZoneForTesting(QTimeZone());
  EXPECT_EQ(date.borderLine()->frame(), QRectF(0, 23, 250, 1));
}

TEST_F(OrganizerRowsTest, WarningPopoverGrowsWithItsText) {
  KvOrganizerDifferentAmountsWarningView view(QRectF(0, 0, 300, 22));
  view.warningTextLabel()->setText(QStringLiteral("Short."));
  // The height comes as an optional; dereferencing it relies on the view giving one for this
  // width.
  const double one = *view.neededHeightForWidth(300);
  // Four runs of 40 letters and two words cannot fit on one line of 300 points, so the height must
  // grow beyond that of the short text.
  view.warningTextLabel()->setText(
      QString(40, QLatin1Char('w')).append(QStringLiteral(" more words")).repeated(4));
  EXPECT_GT(*view.neededHeightForWidth(300), one);
}

}  // namespace
