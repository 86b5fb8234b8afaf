/*
 * Lays out the row of a standing order as three text lines of equal height between an optional
 * picture and the amount. The base class fills the shared labels and calls updateKindFields for
 * the third line, then layoutSubviews, which also runs when the contact or the upper text choice
 * changes.
 */
#include "KvTableViewCellHidab.h"

#include "FontTable.h"

#include <cmath>

#include "KvAmountView.h"
#include "KvImageView.h"
#include "KvLabel.h"

KvTableViewCellHidab::KvTableViewCellHidab(const QRectF& frame, QWidget* parent)
    : KvHeldOrderCell(frame, parent) {
  timePeriodLabel_ = new KvLabel(QRectF(QPointF(), frame.size()), this);
  timePeriodLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  timePeriodLabel_->setLineBreakMode(4);
  timePeriodLabel_->setFont(kvp::FontTable::systemFont(13));
  // The period line stacks below the two others.
  timePeriodLabel_->stackUnder(amountView_);
  layoutSubviews();
}

KvTableViewCellHidab::~KvTableViewCellHidab() = default;

KvLabel* KvTableViewCellHidab::timePeriodLabel() const { return timePeriodLabel_; }
KvLabel* KvTableViewCellHidab::thirdLabel() const { return timePeriodLabel_; }

void KvTableViewCellHidab::updateKindFields() {
  if (timePeriodLabel_) timePeriodLabel_->setText(kindLine());
}

void KvTableViewCellHidab::layoutSubviews() {
  // The label is dereferenced below, and its QPointer is null once the label is gone.
  if (!timePeriodLabel_) return;
  const QRectF b = bounds();
  const double p = pictureWidth();
  if (contactImageView_) contactImageView_->setFrame(QRectF(6, b.height() / 2 - 24, 48, 48));
  placeAmount();
  const double x = b.x() + 6 + p + 6;
  // Reads the frame placeAmount has just set. With a width of 400, an amount of 70 and no picture,
  // x is 12 and the width 312, so the texts end at 324, where the amount starts.
  const double width = std::max(0.0, b.width() - 6 - amountView_->frame().width() - 6 - p - 6);
  // A height of 64 gives lines of 20 at y 2, 22 and 42, which leaves 2 free at the bottom.
  const double line = std::floor((b.height() - 4) / 3);
  KvLabel* upper = upperTextType() == 1 ? empfaengerLabel_.data() : titleLabel_.data();
  KvLabel* second = upperTextType() == 1 ? titleLabel_.data() : empfaengerLabel_.data();
  upper->setFrame(QRectF(x, 2, width, line));
  second->setFrame(QRectF(x, 2 + line, width, line));
  timePeriodLabel_->setFrame(QRectF(x, 2 + 2 * line, width, line));
}
