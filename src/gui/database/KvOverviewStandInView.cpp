/*
 * Paints a placeholder page whose one visible content is a single line of title text over whatever
 * the base view draws. Setters store their value and request a repaint, and drawRect reads the
 * stored state.
 */
#include "KvOverviewStandInView.h"

#include <QtGui/QPainter>

KvOverviewStandInView::KvOverviewStandInView(const QRectF& frame, const QString& title)
    : KvView(frame), title_(title) {
  font_.setPointSizeF(24);
  font_.setWeight(QFont::Light);
}

KvOverviewStandInView::~KvOverviewStandInView() = default;

// The entries are only kept for reading back; drawRect does not use them.
void KvOverviewStandInView::setTransactions(const QList<KvCDEntry*>& entries) {
  transactions_ = entries;
  update();
}

void KvOverviewStandInView::setTitle(const QString& title) {
  if (title_ == title) return;
  title_ = title;
  update();
}

void KvOverviewStandInView::setFont(const QFont& font) {
  font_ = font;
  update();
}

void KvOverviewStandInView::setInsetTop(double inset) {
  insetTop_ = inset;
  update();
}

void KvOverviewStandInView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  // The page is white under every theme, so the title keeps a dark grey of its own.
  painter.setFont(font_);
  painter.setPen(QColor(90, 90, 90));
  // Bounds of 320 by 88 with the initial inset of 10 leave the title 296 by 78.
  const QRectF text = bounds().adjusted(12, insetTop_, -12, 0);
  painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, title_);
}
