// Pixels where the drawing formulas put them, at device pixel ratio 1 and 2.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include "KvAdvancedView.h"
#include "KvImageView.h"
#include "KvOsxScroller.h"
#include "KvPrintableView.h"
#include "KvSeperatorView.h"
#include "KvView.h"
#include "KvViewBorderedContainerView.h"
#include "ToolkitTestSupport.h"

namespace {

class ToolkitPixels : public ::testing::TestWithParam<double> {
 protected:
  double ratio() const { return GetParam(); }
  // The colour at a point given in points (the device pixel under its top left quarter).
  QColor at(const QImage& image, double x, double y) const {
    return image.pixelColor(int(x * ratio()), int(y * ratio()));
  }
};

TEST_P(ToolkitPixels, GradientStartsAtTheVisualTopFlippedOrNot) {
  KvView flipped(QRectF(0, 0, 10, 100));
  KvPrintableView unflipped(QRectF(0, 0, 10, 100));
  for (KvView* view : {&flipped, static_cast<KvView*>(&unflipped)}) {
    view->setBackgroundGradient(KvGradient(KvColor(1, 0, 0, 1), KvColor(0, 0, 1, 1)));
    const QImage image = renderAtRatio(*view, ratio());
    EXPECT_GT(at(image, 5, 1).red(), 240) << view->isFlipped();
    EXPECT_GT(at(image, 5, 98).blue(), 240) << view->isFlipped();
  }
  KvView horizontal(QRectF(0, 0, 100, 10));
  horizontal.setDrawsHorizontalBackgroundGradient(true);
  horizontal.setBackgroundGradient(KvGradient(KvColor(1, 0, 0, 1), KvColor(0, 0, 1, 1)));
  const QImage image = renderAtRatio(horizontal, ratio());
  EXPECT_GT(at(image, 1, 5).red(), 240);
  EXPECT_GT(at(image, 98, 5).blue(), 240);
}

// A widget painting a gradient band over its whole width: at ratio 2 the band stopped about
// halfway, since the widget's size was taken as device pixels.
class GradientBandWidget : public QWidget {
 public:
  GradientBandWidget() { resize(300, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const KvGradient gradient(KvColor(0, 1, 0, 1), KvColor(0, 1, 0, 1));
    gradient.drawLinearInContextStartPointEndPoint(painter, QPointF(0, 0), QPointF(0, 10));
  }
};

TEST_P(ToolkitPixels, GradientBandReachesTheFarEdgeOfAWidget) {
  GradientBandWidget widget;
  const QImage image = renderAtRatio(widget, ratio());
  for (const double x : {0.0, 150.0, 299.0}) {
    EXPECT_TRUE(near(at(image, x, 5), kGreen)) << x;
  }
  EXPECT_EQ(at(image, 150, 15).alpha(), 0);
}

TEST_P(ToolkitPixels, BorderOfOneAndAHalfStrokesInsideAndInsetsTheContentByTwo) {
  KvViewBorderedContainerView container(QRectF(0, 0, 40, 40));
  container.setBorderWidth(1.5);
  auto* content = new KvView(QRectF(0, 0, 10, 10));
  content->setBackgroundColor(KvColor(0, 1, 0, 1));
  container.setContentView(content);
  EXPECT_EQ(content->frame(), QRectF(2, 2, 36, 36));
  const QImage image = renderAtRatio(container, ratio());
  EXPECT_TRUE(near(at(image, 0, 20), Qt::black)) << at(image, 0, 20).name().toStdString();
  EXPECT_TRUE(near(at(image, 20, 0), Qt::black));
  EXPECT_TRUE(near(at(image, 39, 20), Qt::black)) << at(image, 39, 20).name().toStdString();
  EXPECT_TRUE(near(at(image, 2, 20), kGreen));
  EXPECT_TRUE(near(at(image, 37.5, 37.5), kGreen));
  if (ratio() == 2) {
    // The stroke covers 0…1.5: three device columns, the fourth is the gap before the content.
    EXPECT_TRUE(near(image.pixelColor(2, 40), Qt::black));
    EXPECT_EQ(image.pixelColor(3, 40).alpha(), 0);
  }
  // Only the bottom border: one line, and still the inset on every side.
  container.setDrawLeftBorder(false);
  container.setDrawRightBorder(false);
  container.setDrawTopBorder(false);
  content->setBackgroundColor(std::nullopt);
  const QImage bottomOnly = renderAtRatio(container, ratio());
  EXPECT_EQ(at(bottomOnly, 0, 20).alpha(), 0);
  EXPECT_EQ(at(bottomOnly, 20, 0).alpha(), 0);
  EXPECT_TRUE(near(at(bottomOnly, 20, 39.5), Qt::black));
  EXPECT_EQ(content->frame(), QRectF(2, 2, 36, 36));
}

TEST_P(ToolkitPixels, ScrollerDrawsALoneLeftBorderColumnOverAClearSlot) {
  KvOsxScroller scroller(Qt::Vertical);
  scroller.resize(15, 200);
  scroller.setRange(0, 10000);
  scroller.setPageStep(10);
  scroller.setBorderColor(KvColor(1, 0, 0, 1));
  scroller.setDrawsLeftBorder(true);
  const QImage image = renderAtRatio(scroller, ratio());
  const int row = int(190 * ratio());  // far below the knob
  for (int column = 0; column < int(ratio()); ++column) {
    EXPECT_TRUE(near(image.pixelColor(column, row), kRed)) << column;
  }
  for (int column = int(ratio()); column < int(15 * ratio()); ++column) {
    EXPECT_EQ(image.pixelColor(column, row).alpha(), 0) << column;
  }
  // With no explicit background the slot takes the list background, replacing what was there.
  scroller.setBackgroundColor(std::nullopt);
  const QImage filled = renderAtRatio(scroller, ratio());
  EXPECT_TRUE(near(filled.pixelColor(int(7 * ratio()), row),
                   KvColor::kavaroTransactionListBackgroundColor().systemColor()));
}

TEST_P(ToolkitPixels, ImageIsScaledDownCentredAndUpright) {
  QImage picture(400, 200, QImage::Format_ARGB32_Premultiplied);
  picture.fill(kBlue);
  {
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, 400, 100), kRed);  // the top half is red
  }
  for (bool flipped : {false, true}) {
    KvImageView view(QRectF(0, 0, 100, 100));
    view.setFlipped(flipped);
    view.setImage(picture);
    EXPECT_EQ(view.imageRect(), QRectF(0, 25, 100, 50));
    const QImage image = renderAtRatio(view, ratio());
    EXPECT_EQ(at(image, 50, 20).alpha(), 0);
    EXPECT_TRUE(near(at(image, 50, 30), kRed)) << flipped;
    EXPECT_TRUE(near(at(image, 50, 70), kBlue)) << flipped;
    EXPECT_EQ(at(image, 50, 80).alpha(), 0);
  }
  // A small image is never enlarged; alignment top of an unflipped view is the visual top.
  QImage small(12, 20, QImage::Format_ARGB32_Premultiplied);
  small.fill(kGreen);
  KvImageView view(QRectF(0, 0, 100, 100));
  view.setImage(small);
  view.setAlignmentVertical(3);
  view.setAlignmentHorizontal(1);
  EXPECT_EQ(view.imageRect(), QRectF(0, 80, 12, 20));
  const QImage image = renderAtRatio(view, ratio());
  EXPECT_TRUE(near(at(image, 5, 5), kGreen));
  EXPECT_EQ(at(image, 5, 25).alpha(), 0);
  // A 2x image counts in points.
  QImage retina(40, 40, QImage::Format_ARGB32_Premultiplied);
  retina.setDevicePixelRatio(2);
  view.setImage(retina);
  EXPECT_EQ(view.imageSize(), QSizeF(20, 20));
}

TEST_P(ToolkitPixels, SeparatorLinesAreOnePointThick) {
  KvSeperatorView separator(QRectF(0, 0, 50, 10));
  separator.setTopColor(KvColor(1, 0, 0, 1));
  separator.setBottomColor(KvColor(0, 0, 1, 1));
  const QImage image = renderAtRatio(separator, ratio());
  const int r = int(ratio());
  EXPECT_EQ(image.pixelColor(10, 5 * r - 1).alpha(), 0);
  for (int row = 5 * r; row < 6 * r; ++row)
    EXPECT_TRUE(near(image.pixelColor(10, row), kRed)) << row;
  for (int row = 6 * r; row < 7 * r; ++row)
    EXPECT_TRUE(near(image.pixelColor(10, row), kBlue)) << row;
  EXPECT_EQ(image.pixelColor(10, 7 * r).alpha(), 0);
}

TEST_P(ToolkitPixels, AdvancedViewRoundsTheWholeBounds) {
  // Rounded corners belong to the bounds, whatever piece is repainted.
  KvAdvancedView view(QRectF(0, 0, 40, 40));
  view.setCornerRadius(10);
  view.setBackgroundColor(KvColor(1, 0, 0, 1));
  QImage image(QSize(int(40 * ratio()), int(40 * ratio())), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio());
  image.fill(Qt::transparent);
  view.render(&image, QPoint(20, 20), QRegion(QRect(20, 20, 20, 20)), QWidget::DrawChildren);
  EXPECT_TRUE(near(at(image, 25, 25), kRed));
  EXPECT_EQ(at(image, 39.5, 39.5).alpha(), 0);  // the bounds' corner, not the piece's
  EXPECT_EQ(at(image, 10, 10).alpha(), 0);      // outside the repainted piece
}

INSTANTIATE_TEST_SUITE_P(Ratios, ToolkitPixels, ::testing::Values(1.0, 2.0));

}  // namespace
