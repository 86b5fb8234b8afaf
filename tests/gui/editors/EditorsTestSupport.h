#pragma once

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// Readable texts in the failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

// Shows a window and waits until it is active, so focus changes happen as with a user.
inline void activate(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
}

// Renders a widget and its children into a transparent image at a device pixel ratio.
inline QImage renderAtRatio(QWidget& widget, double ratio,
                            QWidget::RenderFlags flags = QWidget::DrawChildren) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), flags);
  return image;
}

// Whether two colours agree within a tolerance per channel (alpha ignored).
inline bool nearColor(const QColor& a, const QColor& b, int tolerance = 10) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of a region (in device pixels) are near a colour.
inline int countNear(const QImage& image, const QRect& region, const QColor& color,
                     int tolerance = 10) {
  int count = 0;
  const QRect r = region.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if (nearColor(image.pixelColor(x, y), color, tolerance)) ++count;
    }
  }
  return count;
}
