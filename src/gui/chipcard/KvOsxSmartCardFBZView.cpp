/*
 * Draws a framed box with a caption at the top, the count in large type at the bottom and, for
 * some counts, a warning picture in both lower corners. The static functions turn the count into
 * colour, text and the choice of signs, and paintEvent only arranges their results.
 */
#include "KvOsxSmartCardFBZView.h"

#include "KvImage.h"
#include "KvOsxSmartCardBox.h"
#include "Localization.h"
#include "UprightDrawing.h"

#include <QtGui/QPainter>

KvOsxSmartCardFBZView::KvOsxSmartCardFBZView(const QRectF& frame, QWidget* parent)
    : kvp::View<QWidget>(parent) {
  setFrame(frame);
}

KvOsxSmartCardFBZView::~KvOsxSmartCardFBZView() = default;

void KvOsxSmartCardFBZView::setFbz_count(qint64 count) {
  // The pane sets the count again when it refreshes, so an equal one asks for no repaint.
  if (count == fbzCount_) return;
  fbzCount_ = count;
  update();
}

// Negative counts fall through to the blue, so an unknown count does not look like a warning.
QColor KvOsxSmartCardFBZView::colorForCount(qint64 count) {
  if (count == 2) return QColor::fromRgbF(1.0f, 0.5f, 0.0f);
  if (count == 0 || count == 1) return QColor::fromRgbF(1.0f, 0.0f, 0.0f);
  return kvsmartcardbox::blue();
}

QString KvOsxSmartCardFBZView::textForCount(qint64 count) {
  return count < 0 ? QStringLiteral("?") : QString::number(count);
}

void KvOsxSmartCardFBZView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  applyViewTransform(painter);
  const QRectF b = bounds();
  const QColor color = colorForCount(fbzCount_);
  kvsmartcardbox::drawFrame(painter, b, color);
  kvp::UprightDrawing::drawText(painter, QRectF(b.x(), b.y() + b.height() - 40, b.width(), 32),
                                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                                kvp::tr("_CARD_REMAINING_FAULT_OPERATIONS_COUNTER"),
                                kvsmartcardbox::boldFont(12), color);
  if (showsWarningSigns(fbzCount_)) {
    const QImage sign = KvImage::imageNamed(QStringLiteral("sign_warning"));
    // In a box 200 wide the signs start at 8 and 160, each 8 away from its edge.
    kvp::UprightDrawing::drawImage(painter, QRectF(b.x() + 8, b.y() + 4, 32, 32), sign);
    kvp::UprightDrawing::drawImage(painter, QRectF(b.x() + b.width() - 40, b.y() + 4, 32, 32),
                                   sign);
  }
  kvp::UprightDrawing::drawText(painter, QRectF(b.x(), b.y(), b.width(), 40), Qt::AlignCenter,
                                textForCount(fbzCount_), kvsmartcardbox::boldFont(28), color);
}
