/*
 * Builds a row from two text labels, one above the other. The constructor makes both labels once
 * and then places them. Later calls only swap a label's text or, when the row's size changes,
 * place both anew.
 */
#include "KvDatabaseConflictCell.h"

#include "KvColor.h"
#include "KvLabel.h"

#include <QtGui/QFont>

#include <cmath>

KvDatabaseConflictCell::KvDatabaseConflictCell(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setObjectName(QStringLiteral("KvDatabaseConflictCell"));
  createGuiObjects(frame);
  layoutSubviews();
}

KvDatabaseConflictCell::~KvDatabaseConflictCell() = default;

void KvDatabaseConflictCell::createGuiObjects(const QRectF& frame) {
  // The heights of 20 are only a start: the constructor calls layoutSubviews right after, which
  // replaces both frames.
  deviceNameLabel_ = new KvLabel(QRectF(8, 0, frame.width() - 16, 20), this);
  QFont bold;
  bold.setPointSizeF(12);
  bold.setBold(true);
  deviceNameLabel_->setFont(bold);
  deviceNameLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  modificationDateLabel_ = new KvLabel(QRectF(8, 20, frame.width() - 16, 20), this);
  QFont normal;
  normal.setPointSizeF(11);
  modificationDateLabel_->setFont(normal);
  modificationDateLabel_->setTextColor(KvColor::kavaroNormalTextColor());
}

void KvDatabaseConflictCell::setDeviceName(const QString& name) { deviceNameLabel_->setText(name); }

void KvDatabaseConflictCell::setModificationDateString(const QString& date) {
  modificationDateLabel_->setText(date);
}

void KvDatabaseConflictCell::setFrame(const QRectF& frame) {
  // Compared before the base class takes the new frame, as afterwards the two sizes would match. A
  // mere move needs no layout, since the labels lie in the row's own coordinates.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvDatabaseConflictCell::layoutSubviews() {
  if (!deviceNameLabel_ || !modificationDateLabel_) return;
  const QRectF b = bounds();
  // Rounded down so that the second label starts on a whole point: a row 41 high gives two labels
  // of 20 and leaves one point free below.
  const double h = std::floor(b.height() / 2);
  const double w = b.width() - 16;
  deviceNameLabel_->setFrame(QRectF(8, 0, w, h));
  modificationDateLabel_->setFrame(QRectF(8, h, w, h));
}

KvLabel* KvDatabaseConflictCell::deviceNameLabel() const { return deviceNameLabel_; }

KvLabel* KvDatabaseConflictCell::modificationDateLabel() const { return modificationDateLabel_; }
