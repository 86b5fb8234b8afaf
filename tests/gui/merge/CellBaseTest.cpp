// The question cell base and the description title view on their own: the one outline that
// moves without animation and goes away, the colour cell, and the value row's arrangements,
// list mode and the rule that a row never keeps an earlier value.
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <cmath>

#include "KvDatabaseMergeQuestionCell.h"
#include "KvDescriptionTitleView.h"
#include "KvLabel.h"

namespace {

TEST(MergeQuestionCellBase, OneOutlineMovesAndGoes) {
  KvDatabaseMergeQuestionCell cell(QRectF(0, 0, 300, 200));
  KvLabel first(QRectF(20, 20, 100, 20), &cell);
  KvLabel second(QRectF(20, 80, 100, 30), &cell);
  EXPECT_FALSE(cell.highlightFrame());
  cell.showHighlightLayerForObject(&first);
  EXPECT_EQ(cell.highlightFrame(), QRectF(16, 16, 108, 28));
  const int children = int(cell.children().size());
  cell.showHighlightLayerForObject(&second);
  EXPECT_EQ(cell.highlightFrame(), QRectF(16, 76, 108, 38));
  EXPECT_EQ(int(cell.children().size()), children);  // the same outline, moved
  cell.showHighlightLayerForObject(nullptr);
  EXPECT_FALSE(cell.highlightFrame());
  cell.showHighlightLayerForObjectWithFrame(QRectF(10, 10, 50, 50));
  EXPECT_EQ(cell.highlightFrame(), QRectF(6, 6, 58, 58));
  // Clean-up for reuse removes it, with the shown object.
  cell.cleanUpForReuse();
  EXPECT_FALSE(cell.highlightFrame());
  EXPECT_FALSE(cell.representingObject().isValid());
}

TEST(MergeQuestionCellBase, TheColourCellFillsItsFrame) {
  KvDatabaseMergeQuestionCell cell(QRectF(0, 0, 40, 30));
  cell.resize(40, 30);
  cell.setBackgroundColor(KvColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(Qt::white);
  cell.render(&image);
  EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(38, 28), QColor(255, 0, 0));
  EXPECT_FALSE(cell.highlightFrame());
  EXPECT_EQ(cell.neededHeightForWidth(100), 44.0);
}

TEST(DescriptionTitleView, SideBySideAndStackedArrangements) {
  KvDescriptionTitleView row(QRectF(0, 0, 10, 10), 1);
  row.setDescription(QStringLiteral("Amount"));
  row.setTitle(QStringLiteral("12.50"));
  KvLabel probe;
  probe.setFont(QFont());
  QFont small;
  small.setPointSizeF(12);
  probe.setFont(small);
  probe.setText(QStringLiteral("Amount"));
  const double dw = probe.currentNeededSizeForWidth(500).width();
  probe.setText(QStringLiteral("12.50"));
  const double tw = probe.currentNeededSizeForWidth(500).width();
  // Wide enough: each at its own width, the value ending at the right edge.
  row.setFrame(QRectF(0, 0, dw + tw + 40, 30));
  auto labels = row.findChildren<KvLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->frame().width(), dw);
  EXPECT_EQ(labels[1]->frame().right(), dw + tw + 40);
  EXPECT_EQ(labels[1]->frame().width(), tw);
  // Too narrow: a quarter for the description, the rest less 5 for the value.
  const double narrow = std::floor(dw + tw);
  row.setFrame(QRectF(0, 0, narrow, 30));
  EXPECT_EQ(labels[0]->frame().width(), std::ceil(narrow / 4));
  EXPECT_EQ(labels[1]->frame().width(), narrow - std::ceil(narrow / 4) - 5);
  EXPECT_EQ(labels[1]->frame().right(), narrow);
  // Stacked: the value under the description, both full width.
  row.setControlStyle(1);
  row.setFrame(QRectF(0, 0, 200, 60));
  EXPECT_EQ(labels[1]->frame().y(), labels[0]->frame().height() + 5);
  EXPECT_EQ(labels[1]->frame().width(), 200);
  EXPECT_EQ(row.neededHeightForWidth(200), labels[0]->currentNeededSizeForWidth(200).height() + 5 +
                                               labels[1]->currentNeededSizeForWidth(200).height());
  // A move without a size change lays nothing out again.
  labels[1]->setFrame(QRectF(1, 1, 1, 1));
  row.setFrame(QRectF(5, 5, 200, 60));
  EXPECT_EQ(labels[1]->frame(), QRectF(1, 1, 1, 1));
}

TEST(DescriptionTitleView, NoEarlierValueStays) {
  KvDescriptionTitleView row(QRectF(0, 0, 200, 100), 2);
  row.setControlStyle(1);
  row.setTitle(QStringLiteral("99.99"));
  row.setTitle(QString());
  EXPECT_EQ(row.title(), QString(""));
  row.setTitles({"Giro", "Cash", "Card"});
  EXPECT_TRUE(row.title().isNull());
  row.setTitles({"Giro"});
  EXPECT_EQ(row.titles(), QStringList{"Giro"});  // the surplus labels are gone
  EXPECT_EQ(row.findChildren<KvLabel*>().size(), 2);
  row.setTitle(QStringLiteral("one"));
  EXPECT_EQ(row.title(), "one");
  EXPECT_TRUE(row.titles().isEmpty());
  // Font styles other than 1 and 2 change no font.
  const QFont before = row.findChildren<KvLabel*>().first()->font();
  row.setStyle(3);
  EXPECT_EQ(row.findChildren<KvLabel*>().first()->font(), before);
}

}  // namespace
