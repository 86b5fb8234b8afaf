/*
 * Draws a red frame around a wrapped, centred notice that names the application. The text is built
 * once in the constructor. Both the height calculation and the painting read hint_ and hintFont(),
 * so whoever changes the hint has to ask for the height again and trigger the repaint.
 */
#include "KvOsxSmartCardUseabilityView.h"

#include "KvCMainAppManager.h"
#include "KvOsxSmartCardBox.h"
#include "Localization.h"
#include "UprightDrawing.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

KvOsxSmartCardUseabilityView::KvOsxSmartCardUseabilityView(const QRectF& frame, QWidget* parent)
    : kvp::View<QWidget>(parent),
      hint_(kvp::tr("_CARD_NOT_SUPPORTED_INFO").arg(KvCMainAppManager::applicationNameString())) {
  setFrame(frame);
}

KvOsxSmartCardUseabilityView::~KvOsxSmartCardUseabilityView() = default;

QFont KvOsxSmartCardUseabilityView::hintFont() { return kvsmartcardbox::boldFont(18); }

double KvOsxSmartCardUseabilityView::neededHeightForWidth(double width) const {
  if (hint_.isEmpty()) return 16;
  const QFontMetricsF metrics(hintFont());
  const QRectF used =
      metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, hint_);
  // The 12 are the 6 points that paintEvent leaves free above and below the text: a hint measured
  // at 43.2 gives 44 + 12 = 56.
  return std::ceil(used.height()) + 12;
}

void KvOsxSmartCardUseabilityView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  applyViewTransform(painter);
  const QRectF b = bounds();
  const QColor red = QColor::fromRgbF(1.0f, 0.0f, 0.0f);
  kvsmartcardbox::drawFrame(painter, b, red);
  if (hint_.isEmpty()) return;
  kvp::UprightDrawing::drawText(painter, b.adjusted(6, 6, -6, -6),
                                Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, hint_,
                                hintFont(), red);
}
