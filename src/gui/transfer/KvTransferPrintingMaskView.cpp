/*
 * Sets up an otherwise plain view that takes the keyboard focus by click, not by tabbing.
 */
#include "KvTransferPrintingMaskView.h"

KvTransferPrintingMaskView::KvTransferPrintingMaskView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setFocusPolicy(Qt::ClickFocus);
}

KvTransferPrintingMaskView::~KvTransferPrintingMaskView() = default;
