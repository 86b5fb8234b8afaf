/*
 * Paints a one-line title near the bottom left of a strip. The setters store state and request a
 * repaint; each paint asks titleRect() again, so the text follows the current size.
 */
#include "KvOsxParameterListHeaderView.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>

#include "FontTable.h"
#include "KvColor.h"
#include "NotificationCenter.h"

KvOsxParameterListHeaderView::KvOsxParameterListHeaderView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  // The colour is looked up on each paint, so a theme change needs only a repaint.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr, [this](const kvp::Notification&) { update(); },
      this);
}

QFont KvOsxParameterListHeaderView::font() const {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 13);
}

void KvOsxParameterListHeaderView::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  update();
}

void KvOsxParameterListHeaderView::setDrawTitle(bool on) {
  if (on == drawTitle_) return;
  drawTitle_ = on;
  update();
}

// An empty rectangle means nothing to draw. The width keeps 3 points free per side: a 100-point
// view allows 94, and one of 6 points or less gives an empty rectangle.
QRectF KvOsxParameterListHeaderView::titleRect() const {
  if (!drawTitle_ || title_.isEmpty()) return QRectF();
  const QFontMetricsF metrics(font());
  const double h = metrics.height();
  // Five points above the baseline strip's bottom in the unflipped drawing: y 5 from the bottom.
  return QRectF(3, bounds().height() - 5 - h,
                std::min(bounds().width() - 6, metrics.horizontalAdvance(title_)), h);
}

void KvOsxParameterListHeaderView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF rect = titleRect();
  if (rect.isEmpty()) return;
  painter.setFont(font());
  painter.setPen(KvColor::kavaroContactLabelFontColor().systemColor());
  // Only a title cut to the view's width gets an ellipsis.
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font()).elidedText(title_, Qt::ElideRight, rect.width()));
}
