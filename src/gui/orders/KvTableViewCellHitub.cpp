/*
 * Lays out the row of a scheduled transfer: an optional picture, a fixed column for the execution
 * day, two text lines and the amount. The base class drives it, calling updateKindFields for the
 * day's text and then layoutSubviews.
 */
#include "KvTableViewCellHitub.h"

#include "FontTable.h"

#include <cmath>

#include "KvAmountView.h"
#include "KvImageView.h"
#include "KvLabel.h"

KvTableViewCellHitub::KvTableViewCellHitub(const QRectF& frame, QWidget* parent)
    : KvHeldOrderCell(frame, parent) {
  dateLabel_ = new KvLabel(QRectF(QPointF(), frame.size()), this);
  dateLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  dateLabel_->setAlignment(Qt::AlignCenter);
  dateLabel_->setLineBreakMode(0);
  dateLabel_->setFont(kvp::FontTable::boldSystemFont(14));
  layoutSubviews();
}

KvTableViewCellHitub::~KvTableViewCellHitub() = default;

KvLabel* KvTableViewCellHitub::dateLabel() const { return dateLabel_; }
KvLabel* KvTableViewCellHitub::thirdLabel() const { return dateLabel_; }

void KvTableViewCellHitub::updateKindFields() {
  if (dateLabel_) dateLabel_->setText(kindLine());
}

void KvTableViewCellHitub::layoutSubviews() {
  if (!dateLabel_) return;
  const QRectF b = bounds();
  const double p = pictureWidth();
  if (contactImageView_) contactImageView_->setFrame(QRectF(6, b.height() / 2 - 24, 48, 48));
  const QRectF dateColumn(b.x() + 6 + p + 6, b.y(), 80, b.height());
  dateLabel_->setFrame(dateColumn);
  placeAmount();
  const double t = dateColumn.x() + 80 + 6;
  // The amount must be placed before this. With a width of 400, an amount of 70 and no picture,
  // the day takes 12 to 92, t is 98 and the width 226, so the texts end at 324, where the amount
  // starts.
  const double width = std::max(0.0, b.width() - amountView_->frame().width() - t - 6);
  // The two lines meet at half the height: 50 gives lines of 23, from 2 to 25 and from 25 to 48.
  const double line = std::floor((b.height() - 4) / 2);
  KvLabel* upper = upperTextType() == 1 ? empfaengerLabel_.data() : titleLabel_.data();
  KvLabel* lower = upperTextType() == 1 ? titleLabel_.data() : empfaengerLabel_.data();
  upper->setFrame(QRectF(t, b.height() / 2 - line, width, line));
  lower->setFrame(QRectF(t, b.height() / 2, width, line));
}
