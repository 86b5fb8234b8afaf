// Category rows: the cell's layout (indicator room, capped indentation, sub-titles), the label
// colours of selected rows, the row view's selection and foreign views, and the open/close
// triangle.
#include <gtest/gtest.h>

#include "CategoriesGuiTestSupport.h"
#include "KvCategoryCellView.h"
#include "KvCategoryRowView.h"
#include "KvCategorySymbolView.h"
#include "KvLabel.h"
#include "KvOpenCloseIndicatorButton.h"
#include "Localization.h"

namespace {

using namespace categoriesgui;

// Builds single cells, rows and indicator buttons of fixed size, without a table around them, and
// compares the frames, texts, colours and pixels they give back. The fixture's add() and cm let
// the cells show real categories; the triangle test needs no store and is a plain TEST. The
// category set on a cell decides its texts and which parts are hidden, while the selection is set
// on the row, which hands it on to the labels of its cell.
class CategoryRows : public CategoriesFixture {};

TEST_F(CategoryRows, CellLayoutFollowsIndentationIndicatorAndKeyWords) {
  KvCDCategory* parent = add(QStringLiteral("Parent"));
  add(QStringLiteral("Child"), parent);
  // Key words of nothing but white space still give the two-line layout, with an empty sub-title.
  // In the next category the line break between the words becomes one space and the ends are
  // trimmed.
  KvCDCategory* blanks = add(QStringLiteral("Blanks"), nullptr, QStringLiteral("\n  \n\t"));
  KvCDCategory* words = add(QStringLiteral("Words"), nullptr, QStringLiteral("  rent\nflat \t"));
  KvCDCategory* nameless = add(QString());
  struct Case {
    KvCDCategory* category;
    double width, shifting;
    bool indicator, subTitle;
    double indent, titleY;
    QString title, subText;
  };
  // A shifting of 20 is used as it is in a cell of 300, but 80 in a cell of 100 is capped to 50,
  // half of the width, which leaves the title 100 - 50 - 58 = 42 wide.
  const Case cases[] = {
      {parent, 300, 20, true, false, 20, 11, QStringLiteral("Parent"), QString()},
      {words, 300, 0, false, true, 0, 2, QStringLiteral("Words"), QStringLiteral("rent flat")},
      {blanks, 300, 0, false, true, 0, 2, QStringLiteral("Blanks"), QString()},
      {nameless, 100, 80, false, false, 50, 11, kvp::tr("_CATEGORY_WITHOUT_TITLE"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    KvCategoryCellView cell(QRectF(0, 0, c.width, 40));
    cell.setShifting(c.shifting);
    cell.setCategory(c.category);
    EXPECT_EQ(cell.openCloseButton()->isHidden(), !c.indicator);
    EXPECT_EQ(cell.subTitleLabel()->isHidden(), !c.subTitle);
    EXPECT_EQ(cell.titleLabel()->text(), c.title);
    EXPECT_EQ(cell.subTitleLabel()->text(), c.subText);
    // The indicator's room stays reserved with or without the indicator.
    EXPECT_EQ(cell.openCloseButton()->frame(), QRectF(c.indent + 2, 2, 10, 36));
    EXPECT_EQ(cell.categorySymbolView()->frame(), QRectF(c.indent + 16, 2, 36, 36));
    const QRectF title = cell.titleLabel()->frame();
    EXPECT_EQ(title.x(), c.indent + 56);
    EXPECT_EQ(title.width(), c.width - c.indent - 58);
    if (c.subTitle) {
      // Two lines, each as tall as its font's line so that g and p keep their descenders, the
      // pair inside the row.
      const QRectF sub = cell.subTitleLabel()->frame();
      EXPECT_EQ(sub.y(), title.bottom());
      EXPECT_GE(title.height(), QFontMetricsF(cell.titleLabel()->font()).height() - 1);
      EXPECT_GE(sub.height(), QFontMetricsF(cell.subTitleLabel()->font()).height() - 1);
      EXPECT_GE(title.y(), 0);
      EXPECT_LE(sub.bottom(), 40);
    } else {
      // A title without a sub-title is centred in the row: (40 - 18) / 2 = 11.
      EXPECT_EQ(title, QRectF(c.indent + 56, c.titleY, c.width - c.indent - 58, 18));
    }
  }
  // A category deleted while shown empties the cell at the next refresh.
  KvCategoryCellView cell(QRectF(0, 0, 300, 40));
  cell.setCategory(words);
  cm->deleteCategoryUseSuperCatForEntriesIfPossible(words, false);
  cell.updateFromRepresentedCategory();
  EXPECT_TRUE(cell.titleLabel()->text().isEmpty());
}

TEST_F(CategoryRows, SelectedRowsTurnBothLabelsAndDrawTheGradient) {
  KvCDCategory* category = add(QStringLiteral("Row"), nullptr, QStringLiteral("key"));
  KvCategoryRowView row;
  row.resize(300, 40);
  row.setFrame(QRectF(0, 0, 300, 40));
  auto* cell = new KvCategoryCellView(QRectF(0, 0, 300, 40));
  EXPECT_TRUE(row.addSubview(cell));
  cell->setCategory(category);
  auto* stranger = new QWidget();
  EXPECT_FALSE(row.addSubview(stranger));
  EXPECT_NE(stranger->parent(), &row);
  // The row refused this widget and did not become its parent, so the test still owns it.
  delete stranger;
  const KvColor normal = KvColor::colorWithName(QStringLiteral("kavaroCategoryFontColor"));
  const KvColor sub = KvColor::colorWithName(QStringLiteral("kavaroCategorySubFontColor"));
  const KvColor selected =
      KvColor::colorWithName(QStringLiteral("kavaroCategorySelectionFontColor"));
  EXPECT_EQ(cell->titleLabel()->textColor(), normal);
  row.setSelected(true);
  EXPECT_EQ(cell->titleLabel()->textColor(), selected);
  EXPECT_EQ(cell->subTitleLabel()->textColor(), selected);
  for (double ratio : {1.0, 2.0}) {
    QImage image(QSize(300, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      row.drawSelectionInRect(painter, QRectF(0, 0, 300, 40));
    }
    const KvColor c1 = KvColor::colorWithName(QStringLiteral("kavaroCategorySelectionColor"));
    // The top edge has the shaded selection colour; at 3 points the gradient is close to the plain
    // one, with a wider tolerance because it is still changing.
    EXPECT_TRUE(near(pixelAt(image, 150, 0.5), c1.shadowWithLevel(0.1).systemColor(), 12));
    EXPECT_TRUE(near(pixelAt(image, 150, 3), c1.systemColor(), 40));
  }
  row.setSelected(false);
  EXPECT_EQ(cell->titleLabel()->textColor(), normal);
  EXPECT_EQ(cell->subTitleLabel()->textColor(), sub);
}

TEST(OpenCloseIndicator, TrianglesPointRightOrDownAndSitWherePlaced) {
  struct Case {
    double buttonWidth, width;
    unsigned position;
    bool open;
    QPointF centre;
    QPointF apexDirection;
  };
  // Position 1 sits at the right edge, 40 - 10 / 2 = 35, and position 2 in the middle, 40 / 2 =
  // 20. For position 0 the button is as wide as the indicator, so the centre is 10 / 2 = 5.
  const Case cases[] = {
      {10, 10, 0, false, {5, 18}, {1, 0}},
      {10, 10, 0, true, {5, 18}, {0, 1}},
      {40, 16, 2, false, {20, 18}, {1, 0}},
      {40, 10, 1, true, {35, 18}, {0, 1}},
  };
  for (const Case& c : cases) {
    KvOpenCloseIndicatorButton button(QRectF(0, 0, c.buttonWidth, 36));
    button.setIndicatorWidth(c.width);
    button.setIndicatorPosition(c.position);
    button.setIsOpen(c.open);
    EXPECT_EQ(button.neededWidth(), c.width);
    EXPECT_EQ(button.indicatorCentre(), c.centre);
    const QPolygonF triangle = button.trianglePolygon();
    const QPointF apex = triangle.at(0) - c.centre;
    // The apex has to be the polygon's first point. It lies half a point inside the indicator's
    // edge: a width of 16 puts it 16 / 2 - 0.5 = 7.5 from the centre, at x = 27.5.
    EXPECT_NEAR(apex.x(), c.apexDirection.x() * (c.width / 2 - 0.5), 1e-9);
    EXPECT_NEAR(apex.y(), c.apexDirection.y() * (c.width / 2 - 0.5), 1e-9);
  }
  // No colour draws nothing; a colour fills with 0.2 and outlines with 0.5 of alpha.
  KvOpenCloseIndicatorButton button(QRectF(0, 0, 10, 36));
  QImage empty = renderWidget(button, 1);
  for (int y = 0; y < empty.height(); ++y)
    for (int x = 0; x < empty.width(); ++x) ASSERT_EQ(qAlpha(empty.pixel(x, y)), 0);
  button.setIndicatorColor(KvColor(0, 0, 0, 1));
  // An alpha of 0.2 is 51 of 255; the sample lies in the filled part of the triangle.
  EXPECT_NEAR(pixelAt(renderWidget(button, 2), 4.5, 18).alpha(), 51, 12);
}

}  // namespace
