#pragma once

#include <QtCore/QRectF>
#include <QtGui/QImage>

class QPainter;

// A symbol or picture a list row draws itself at its place in the row, as an image view of
// that frame would show it.
struct KvRowIcon {
  QImage image;
  QRectF frame;  // in the row (y down)
  double alpha = 1.0;
  void draw(QPainter& painter) const;
};
