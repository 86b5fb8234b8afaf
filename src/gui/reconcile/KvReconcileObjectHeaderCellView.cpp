/*
 * Draws the title row of a group: a filled background, a thin line along the top and bottom edges,
 * and a label inset by 5 on both sides. The title is stored only in the label, so title() reads
 * back what setTitle wrote.
 */
#include "KvReconcileObjectHeaderCellView.h"

#include <QtGui/QPainter>

#include "KvLabel.h"

KvReconcileObjectHeaderCellView::KvReconcileObjectHeaderCellView(const QRectF& frame,
                                                                 QWidget* parent)
    : KvView(frame, parent) {
  headerLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);
  headerLabel_->show();
  layoutSubviews();
}

KvReconcileObjectHeaderCellView::~KvReconcileObjectHeaderCellView() = default;

QString KvReconcileObjectHeaderCellView::title() const { return headerLabel_->text(); }

void KvReconcileObjectHeaderCellView::setTitle(const QString& title) {
  headerLabel_->setText(title);
}

void KvReconcileObjectHeaderCellView::layoutSubviews() {
  headerLabel_->setFrame(QRectF(5, 0, std::max(0.0, bounds().width() - 10), bounds().height()));
}

void KvReconcileObjectHeaderCellView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b = bounds();
  painter.fillRect(b, KvColor::kavaroTransactionListBackgroundColor().systemColor());
  const double ratio = window() ? window()->devicePixelRatioF() : 1.0;
  // One device pixel in logical units: at a ratio of 2 the line is 0.5 high, so it stays equally
  // thin on high-density screens.
  const double line = 1.0 / (ratio > 0 ? ratio : 1.0);
  const QColor grey = KvColor::lightGrayColor().systemColor();
  painter.fillRect(QRectF(0, b.height() - line, b.width(), line), grey);
  painter.fillRect(QRectF(0, 0, b.width(), line), grey);
}
