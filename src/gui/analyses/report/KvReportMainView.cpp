/*
 * Stacks report blocks into one page, passes them the shared manager and finds page bottoms that
 * do not cut a row. Blocks are registered first; a layout pass then measures each visible one,
 * sets its report bounds and frame, and adds up the page height. Page bottoms come from those
 * frames, so they are meaningful only after a layout pass.
 */
#include "KvReportMainView.h"

#include "KvReportGeneralSubview.h"

#include <cmath>
#include <optional>

KvReportMainView::KvReportMainView(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  setBackgroundColor(KvColor::whiteColor());
}

KvReportMainView::~KvReportMainView() { removeAllReportSubviews(); }

void KvReportMainView::addReportSubview(KvReportGeneralSubview* block) {
  if (!block || blocks_.contains(block)) return;
  blocks_.append(block);
  block->setReport_main_view(this);
  block->setReportsMgr(reportsMgr_);
  if (block->visible_in_report()) {
    addSubview(block);
    block->show();
  } else if (!block->parent()) {
    // Kept out of the view tree but still owned by the page.
    block->setParent(this);
    block->hide();
  }
}

void KvReportMainView::removeAllReportSubviews() {
  // The list is emptied before the deletes, so code reached through them finds no dying block in
  // it.
  const QList<KvReportGeneralSubview*> blocks = std::exchange(blocks_, {});
  for (KvReportGeneralSubview* block : blocks) {
    block->setReportsMgr(nullptr);
    block->setReport_main_view(nullptr);
    block->hide();
    delete block;
  }
}

void KvReportMainView::layoutSubviews() {
  ++layoutCount_;
  const float width = float(bounds().width());
  float y = 10.0f;
  for (KvReportGeneralSubview* block : blocks_) {
    if (!block->visible_in_report()) {
      block->hide();
      continue;
    }
    // A block that was hidden when added joins the view tree here once it becomes visible.
    if (block->parentWidget() != this) addSubview(block);
    block->show();
    const float h = float(block->neededReportViewHeightForWidth(double(float(zoom_) * width)));
    // At zoom 2 and width 300 a block is measured for 600; a height of 401 gives a frame of 201,
    // and the next block starts at 10 + 201 + 10 = 221.
    const double frameHeight = std::round(double(h) / zoom_);
    block->setReportBounds(QRectF(0, 0, std::round(zoom_ * width), double(h)));
    block->setFrame(QRectF(0, y, width, frameHeight));
    block->update();
    y = float(y + frameHeight + 10.0);
  }
  neededHeight_ = double(y);
}

void KvReportMainView::setFrame(const QRectF& frame) {
  const QSizeF old = this->frame().size();
  KvView::setFrame(frame);
  // A mere move keeps the layout, since block frames are relative to the page.
  if (frame.size() != old) layoutSubviews();
}

void KvReportMainView::setFrameSize(const QSizeF& size) {
  const QSizeF old = frame().size();
  KvView::setFrameSize(size);
  if (size != old) layoutSubviews();
}

void KvReportMainView::setZoom_factor(double zoom) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (zoom == zoom_ || !(zoom > 0)) return;
  zoom_ = zoom;
  layoutSubviews();
  update();
}

void KvReportMainView::setReportsMgr(KvCReportsManager* manager) {
  if (manager == reportsMgr_) return;
  reportsMgr_ = manager;
  for (KvReportGeneralSubview* block : blocks_) block->setReportsMgr(manager);
}

double KvReportMainView::adjustPageHeightNew(double proposedBottom, double /*top*/,
                                             double limit) const {
  std::optional<double> best;
  for (const KvReportGeneralSubview* block : blocks_) {
    if (!block->visible_in_report()) continue;
    // Blocks at 10–100 and 110–300 with a proposal of 105 and limit 0 give 100.
    for (double b : block->pageBoundaries()) {
      if (b > proposedBottom || b < limit) continue;
      if (!best || b > *best) best = b;
    }
  }
  return best.value_or(proposedBottom);
}
