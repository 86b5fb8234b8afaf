/*
 * Paints one of two shapes, picked by a single flag, with geometry taken from the bounds at paint
 * time. A change of the flag or of the bounds requests a repaint. The folder shape also reads the
 * row size from the user defaults at each paint, so the inset and radius helpers always work on
 * the stored value.
 */
#include "KvOrganizerDraggingLayer.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>

#include <cmath>

#include "KvAccountSectionCtrl.h"
#include "KvColor.h"
#include "UserDefaults.h"

KvOrganizerDraggingLayer::KvOrganizerDraggingLayer() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  setContentsScale(screen ? screen->devicePixelRatio() : 1.0);
  setNeedsDisplayOnBoundsChange(true);
}

void KvOrganizerDraggingLayer::setShowOverFolder(bool showOverFolder) {
  // Repeated calls during a drag cost no repaint while the flag stays the same.
  if (showOverFolder == showOverFolder_) return;
  showOverFolder_ = showOverFolder;
  setNeedsDisplay();
}

double KvOrganizerDraggingLayer::folderInsetForCellMode(qint64 cellMode) {
  return cellMode == 3 ? 2 : 5;
}

double KvOrganizerDraggingLayer::folderRadiusForCellMode(qint64 cellMode) {
  if (cellMode == 2) return 10;
  if (cellMode == 3) return 4;
  return 15;
}

void KvOrganizerDraggingLayer::drawInContext(QPainter& painter) {
  const QRectF b = bounds();
  const QColor color = KvColor::kavaroOrganizerDragAndDropColor().systemColor();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(color);
  pen.setWidthF(2);
  if (showOverFolder_) {
    const qint64 mode =
        kvp::UserDefaults::standardUserDefaults().integerForKey(KvAccountSectionCtrl::kCellSizeKey);
    const double d = folderInsetForCellMode(mode);
    const double r = folderRadiusForCellMode(mode);
    QPainterPath shape;
    shape.addRoundedRect(b.adjusted(d, d, -d, -d), r, r);
    QColor fill = color;
    fill.setAlphaF(0.2F);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, pen);
  } else {
    // A line at half height from the right edge to the circle at the left end.
    const double middle = b.y() + b.height() / 2;
    // The circle is 8 across. With bounds at (0, 0) and height 10 it starts at (2, 1) and ends at
    // x = 10, which is where the line stops, at the left edge plus the height.
    const QRectF circle(std::ceil(b.x() + 2), std::ceil(b.y() + b.height() / 2 - 4), 8, 8);
    QPainterPath path;
    path.moveTo(b.right(), middle);
    path.lineTo(b.x() + b.height(), middle);
    path.addRoundedRect(circle, 4, 4);
    painter.strokePath(path, pen);
  }
  painter.restore();
  // The base class draws after restore, so it gets the painter without this method's antialiasing.
  Layer::drawInContext(painter);
}
