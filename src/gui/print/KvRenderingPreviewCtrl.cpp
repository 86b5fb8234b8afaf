/*
 * Draws pages by calling the printing object afresh instead of replaying recorded pictures. A
 * document is still recorded, when the page rectangle changes or a count is needed. Print
 * rectangles count pages from 1, while the printing object is given indexes from 0.
 */
#include "KvRenderingPreviewCtrl.h"

#include <QtGui/QPainter>

#include <cmath>

#include "KvPrintController.h"
#include "KvPrintOperation.h"

namespace {
double currentScalingFactor() {
  const KvPrintOperation* operation = KvPrintOperation::currentOperation();
  return operation ? operation->scalingFactor() : 1.0;
}
}  // namespace

// Reports the pages as starting at 1. A count of zero or less is replaced by the document's own,
// and -1 with an empty document means the range is unknown.
bool KvRenderingPreviewCtrl::knowsPageRange(int* first, int* count) {
  if (!printCtrl_) return false;
  qint64 n = printCtrl_->numberOfPages();
  if (n <= 0) {
    if (n == -1 && numberOfPages() == 0) return false;
    n = numberOfPages();
  }
  if (first) *first = 1;
  if (count) *count = int(n);
  maxNumberOfPages_ = n + 1;
  const QRectF bounds = printCtrl_->scaledImageablePageBounds();
  // One page height is added because page 1 starts one height down: three pages of 700 need 2800.
  setFrame(QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height() * double(n + 1)));
  return true;
}

// A scaling factor of zero or less is ignored.
float KvRenderingPreviewCtrl::calculatePrintHeight() const {
  float height = printCtrl_ ? float(printCtrl_->imageablePageBounds().height()) : 0.0f;
  const double factor = currentScalingFactor();
  if (factor > 0) height *= float(factor);
  return height;
}

float KvRenderingPreviewCtrl::calculatePrintWidth() const {
  float width = printCtrl_ ? float(printCtrl_->imageablePageBounds().width()) : 0.0f;
  const double factor = currentScalingFactor();
  if (factor > 0) width *= float(factor);
  return width;
}

QRectF KvRenderingPreviewCtrl::rectForPage(int page) const {
  const QRectF bounds = rect();
  const double height = calculatePrintHeight();
  return {bounds.x(), double(page) * height + bounds.y(), bounds.width(), height};
}

// With a height of 700, y 700 is page 1 and index 0. At y 0 the index is -1, which draws no page.
void KvRenderingPreviewCtrl::drawRectInContext(const QRectF& rect, QPainter& painter) {
  const double height = calculatePrintHeight();
  const int page = rect.y() == 0 || height <= 0 ? 0 : int(std::lround(rect.y() / height));
  setPageNumber(page);
  painter.save();
  drawPageAtIndexInRect(
      page - 1, QRectF(rect.x(), rect.y(), calculatePrintWidth(), calculatePrintHeight()), painter);
  painter.restore();
}

void KvRenderingPreviewCtrl::drawPageAtIndexInRect(qint64 index, const QRectF& rect,
                                                   QPainter& painter) {
  // Another paper size or scale chosen in the panel lays the document out anew first.
  if (qint64(rect.width()) != qint64(maxPrintableRect_.width()) ||
      qint64(rect.height()) != qint64(maxPrintableRect_.height()))
    setMaxPrintableRect(rect);
  if (index < 0 || !printCtrl_) return;
  painter.save();
  printCtrl_->isLastPageDrawContentInContextForPageAndRect(&painter, index, rect);
  painter.restore();
}

// The first page is drawn whatever count the controller gives, so the document has at least one
// page.
void KvRenderingPreviewCtrl::layoutPDFContextWithPrintableRect(PageRecorder& context,
                                                               const QRectF& rect) {
  if (!printCtrl_) return;
  printCtrl_->layoutPrintingObjectWithPageSize(rect.size());
  const qint64 n = printCtrl_->numberOfPages();
  QRectF page = rect;
  printCtrl_->isLastPageDrawContentInContextForPageAndRect(context.beginPage(page), 0, page);
  for (qint64 i = 1; i < n; ++i) {
    page = getRectAndSetContextForNextPageInContextWithRect(context, page);
    printCtrl_->isLastPageDrawContentInContextForPageAndRect(context.painter(), i, page);
  }
  context.endPage();
  setViewSize();
}

void KvRenderingPreviewCtrl::previewNeedsRedraw() {
  setNeedsRedraw(true);
  setViewSize();
}

// Uses the page limit last stored by knowsPageRange(), which includes the extra page height.
void KvRenderingPreviewCtrl::setViewSize() {
  setFrame(QRectF(0, 0, maxPrintableRect_.width(),
                  double(maxNumberOfPages_) * maxPrintableRect_.height()));
}
