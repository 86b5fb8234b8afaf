#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "KvGradient.h"

namespace {

QImage blank() {
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

bool near(const QColor& actual, const QColor& expected, int tolerance = 8) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance &&
         std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

TEST(KvGradient, LinearStaysBetweenItsEnds) {
  const KvGradient gradient(KvColor::redColor(), KvColor::blueColor());
  QImage image = blank();
  QPainter painter(&image);
  gradient.drawLinearInContextStartPointEndPoint(painter, QPointF(10, 0), QPointF(30, 0));
  painter.end();
  EXPECT_EQ(image.pixelColor(5, 20).alpha(), 0);  // before the start
  EXPECT_EQ(image.pixelColor(35, 5).alpha(), 0);  // beyond the end
  EXPECT_TRUE(near(image.pixelColor(10, 39), QColor(Qt::red), 20));
  EXPECT_TRUE(near(image.pixelColor(29, 0), QColor(Qt::blue), 20));
  EXPECT_TRUE(near(image.pixelColor(20, 20), QColor(128, 0, 128), 20));
}

TEST(KvGradient, LinearFollowsATransformedPainter) {
  const KvGradient gradient(KvColor::greenColor(), KvColor::greenColor());
  QImage image = blank();
  QPainter painter(&image);
  painter.translate(20, 20);
  painter.rotate(90);  // the gradient runs downwards on the image
  gradient.drawLinearInContextStartPointEndPoint(painter, QPointF(0, 0), QPointF(10, 0));
  painter.end();
  EXPECT_EQ(image.pixelColor(0, 25), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(39, 21), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(5, 15).alpha(), 0);
  EXPECT_EQ(image.pixelColor(5, 35).alpha(), 0);
}

TEST(KvGradient, RadialExtendsStartOnly) {
  KvGradient gradient(KvColor::whiteColor(), KvColor::blackColor());
  gradient.setStartColor(KvColor::redColor());
  EXPECT_TRUE(gradient.startColor().isEqualToColor(KvColor::redColor()));
  QImage image = blank();
  QPainter painter(&image);
  gradient.drawRadialInContextStartCenterStartRadiusEndCenterEndRadius(painter, QPointF(20, 20), 5,
                                                                       QPointF(20, 20), 15);
  painter.end();
  EXPECT_TRUE(near(image.pixelColor(20, 20), QColor(Qt::red)));  // inside the start circle
  EXPECT_TRUE(near(image.pixelColor(22, 21), QColor(Qt::red)));
  EXPECT_TRUE(near(image.pixelColor(20, 34), QColor(Qt::black), 30));
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // beyond the end circle
  EXPECT_EQ(image.pixelColor(20, 37).alpha(), 0);
}

TEST(KvGradient, RadialCylinderExtendsBehindTheStart) {
  // Equal radii: the circles move without growing, and the start colour continues the
  // cylinder backwards until it leaves the picture.
  const KvGradient gradient(KvColor::redColor(), KvColor::blueColor());
  QImage image = blank();
  QPainter painter(&image);
  gradient.drawRadialInContextStartCenterStartRadiusEndCenterEndRadius(painter, QPointF(25, 20), 5,
                                                                       QPointF(35, 20), 5);
  painter.end();
  EXPECT_TRUE(near(image.pixelColor(1, 20), QColor(Qt::red)));  // far behind the start
  EXPECT_TRUE(near(image.pixelColor(12, 17), QColor(Qt::red)));
  EXPECT_TRUE(near(image.pixelColor(39, 20), QColor(Qt::blue), 40));
  EXPECT_EQ(image.pixelColor(5, 10).alpha(), 0);  // outside the cylinder
  EXPECT_EQ(image.pixelColor(20, 39).alpha(), 0);
}

}  // namespace

// A drawing surface at ratio 2 (a high-density screen or a grab of one): the gradient must reach
// across the whole surface, not the part a ratio-1 surface of the same size would have.
TEST(KvGradient, CoversTheWholeSurfaceAtRatioTwo) {
  const KvGradient gradient(KvColor::greenColor(), KvColor::greenColor());
  QImage image(600, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(2);
  QPainter painter(&image);
  // Logical 300 × 20: the band runs down the left edge and must reach the right edge.
  gradient.drawLinearInContextStartPointEndPoint(painter, QPointF(0, 0), QPointF(0, 10));
  gradient.drawRadialInContextStartCenterStartRadiusEndCenterEndRadius(painter, QPointF(0, 15), 0,
                                                                       QPointF(0, 15), 400);
  painter.end();
  for (const int x : {0, 300, 599}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(image.pixelColor(x, 5), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(x, 35), QColor(Qt::green));
  }
}
