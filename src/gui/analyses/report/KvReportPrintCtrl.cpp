/*
 * Composes a report page for the paper width, cuts it into vertical spans and draws one span per
 * printed page. paginateForSize builds the page and fills two parallel lists, in which the bottom
 * of one span is the top of the next. Drawing looks up its span by page index, so the layout step
 * must come before the page count is read or a page is drawn.
 */
#include "KvReportPrintCtrl.h"

#include "KvReportGeneralSubview.h"
#include "KvReportMainView.h"

#include <QtGui/QPainter>

KvReportPrintCtrl::KvReportPrintCtrl(Composer composer) : composer_(std::move(composer)) {}

KvReportPrintCtrl::~KvReportPrintCtrl() = default;

unsigned KvReportPrintCtrl::implementedOperations() const {
  return InitializeLayout | DrawPage | NumberOfPages;
}

void KvReportPrintCtrl::printCtrlInitializeLayoutWithSize(KvPrintController& /*controller*/,
                                                          const QSizeF& size) {
  paginateForSize(size);
}

double KvReportPrintCtrl::nextPageBottom(const KvReportMainView& page, double top,
                                         double pageHeight) {
  const double proposed = top + pageHeight;
  // The boundary may be moved up by a fifth of the page: with top 0 and height 800, the proposal
  // is 800 and the limit passed is 640.
  const double limit = proposed - 0.2 * pageHeight;
  const double bottom = page.adjustPageHeightNew(proposed, top, limit);
  // A boundary at the top itself would stall: such a page is cut at the proposed bottom.
  return bottom > top ? bottom : proposed;
}

void KvReportPrintCtrl::paginateForSize(const QSizeF& size) {
  pageTops_.clear();
  pageBottoms_.clear();
  page_ = std::make_unique<KvReportMainView>(QRectF(0, 0, size.width(), 100));
  if (composer_) composer_(*page_);
  page_->setZoom_factor(1.0);
  page_->layoutSubviews();
  // The page keeps its frame: a taller one would only lay the same blocks out again.
  const double total = page_->neededReportViewHeight();
  // A height of zero would leave top unchanged and loop forever. Returning here, also for a
  // negative height or NaN, leaves no pages.
  if (!(size.height() > 0)) return;
  double top = 0;
  while (top < total) {
    // The last span ends at the content's end: a total of 1900 with height 800 and no moved
    // boundaries gives 0-800, 800-1600 and 1600-1900.
    const double bottom =
        top + size.height() >= total ? total : nextPageBottom(*page_, top, size.height());
    pageTops_.append(top);
    pageBottoms_.append(bottom);
    top = bottom;
  }
}

void KvReportPrintCtrl::drawPageSpan(KvReportMainView& page, QPainter& painter, double top,
                                     double bottom) {
  painter.save();
  painter.setClipRect(QRectF(0, 0, page.frame().width(), bottom - top));
  painter.translate(0, -top);
  const QRectF span(0, top, page.frame().width(), bottom - top);
  for (KvReportGeneralSubview* block : page.possibleSubViews()) {
    if (!block->visible_in_report()) continue;
    const QRectF f = block->frame();
    if (!f.intersects(span)) continue;
    const QRectF rb = block->reportBounds();
    // Blocks draw in their own bounds, which may differ in size from their frame; an empty bound
    // keeps scale 1 and avoids dividing by zero.
    const double sx = rb.width() > 0 ? f.width() / rb.width() : 1.0;
    const double sy = rb.height() > 0 ? f.height() / rb.height() : 1.0;
    painter.save();
    painter.translate(f.topLeft());
    painter.scale(sx, sy);
    // The visible span is moved into the block's frame and divided by the scale, because the
    // painter is scaled too. A span top of 800 and a block at 900 give -100, or -200 at scale 0.5.
    const QRectF local = span.translated(-f.topLeft());
    block->drawReport(
        painter, QRectF(local.x() / sx, local.y() / sy, local.width() / sx, local.height() / sy));
    painter.restore();
  }
  painter.restore();
}

bool KvReportPrintCtrl::printCtrlDrawPageContentInContextWithRect(KvPrintController& /*controller*/,
                                                                  qint64 page, QPainter* context,
                                                                  const QRectF& rect) {
  // True tells that no page follows, so an invalid index or a missing layout ends here without
  // drawing.
  if (!context || !page_ || page < 0 || page >= pageTops_.size()) return true;
  context->save();
  context->translate(rect.topLeft());
  drawPageSpan(*page_, *context, pageTops_[page], pageBottoms_[page]);
  context->restore();
  return page + 1 >= pageTops_.size();
}
