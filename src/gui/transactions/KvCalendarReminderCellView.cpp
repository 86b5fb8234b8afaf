#include "KvCalendarReminderCellView.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <cmath>

#include "FontTable.h"
#include "KvLabel.h"

KvCalendarReminderCellView::KvCalendarReminderCellView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent), color_(KvColor::blackColor()) {
  nameLabel_ = new KvLabel(QRectF(0, 0, 10, 10));
  nameLabel_->setFont(kvp::FontTable::systemFont(13));
  nameLabel_->setTextColor(KvColor::kavaroMainFontColor());
  addSubview(nameLabel_);
  layoutSubviews();
}

KvCalendarReminderCellView::~KvCalendarReminderCellView() = default;

void KvCalendarReminderCellView::setCalendarName(const QString& name) {
  nameLabel_->setText(name);
  layoutSubviews();
}

void KvCalendarReminderCellView::setCalendarColor(const KvColor& color) {
  color_ = color;
  update();
}

void KvCalendarReminderCellView::setBackgroundStyle(int style) {
  backgroundStyle_ = style;
  nameLabel_->setTextColor(style == 1 ? KvColor::kavaroOrganizerSelectedFontColor()
                                      : KvColor::kavaroMainFontColor());
}

QRectF KvCalendarReminderCellView::colorRect() const {
  const double h = bounds().height();
  return QRectF(4, 2, std::max(0.0, h - 4), std::max(0.0, h - 4));
}

void KvCalendarReminderCellView::layoutSubviews() {
  if (!nameLabel_) return;
  const double w = bounds().width();
  const double h = bounds().height();
  const QSizeF text = nameLabel_->currentNeededSizeForWidth(std::max(0.0, w - h - 4));
  const double y = std::floor(h / 2) - std::floor(std::ceil(text.height()) / 2);
  // The label draws its text 2 points in from each side.
  nameLabel_->setFrame(QRectF(h + 8, y, std::min(std::ceil(text.width()) + 4, w - h - 8), h));
}

void KvCalendarReminderCellView::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  // The table sizes its cells itself, past setFrame.
  layoutSubviews();
}

void KvCalendarReminderCellView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  // The swatch clips to a corner radius of 9: a circle in a 22-point row.
  painter.setRenderHint(QPainter::Antialiasing);
  // A faint ring keeps a dark swatch visible on a dark theme.
  QColor ring = KvColor::kavaroSubFontColor().systemColor();
  ring.setAlphaF(0.5);
  painter.setPen(QPen(ring, 1));
  painter.setBrush(color_.systemColor());
  painter.drawRoundedRect(colorRect().adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
}
