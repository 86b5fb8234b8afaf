/*
 * Puts two push buttons at the right end of a bar and answers for their place alone. The
 * constructor creates both with the bar as parent and lays them out once. Afterwards both ways of
 * setting the frame lead back to the layout, and only when the size has changed. The accessors
 * hand the buttons out so that their owner can attach the actions.
 */
#include "KvImportOFXCancelAcceptView.h"

#include "KvButton.h"
#include "Localization.h"

KvImportOFXCancelAcceptView::KvImportOFXCancelAcceptView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF small(0, 0, 10, 10);
  cancelButton_ = new KvButton(small, this);
  cancelButton_->setObjectName(QStringLiteral("ofxCancelButton"));
  cancelButton_->setControlType(0);
  cancelButton_->setText(kvp::tr("_CANCEL"));
  cancelButton_->setKeyEquivalent(QStringLiteral("\x1b"));
  acceptButton_ = new KvButton(small, this);
  acceptButton_->setObjectName(QStringLiteral("ofxOkButton"));
  acceptButton_->setControlType(0);
  acceptButton_->setText(kvp::tr("_OK"));
  acceptButton_->setKeyEquivalent(QStringLiteral("\r"));
  layoutSubviews();
}

KvImportOFXCancelAcceptView::~KvImportOFXCancelAcceptView() = default;

KvButton* KvImportOFXCancelAcceptView::cancelButton() const { return cancelButton_; }
KvButton* KvImportOFXCancelAcceptView::acceptButton() const { return acceptButton_; }

// The sizes are compared before the base class call, because afterwards frame() already gives the
// new one. A mere move needs no layout: the buttons' places depend on bounds().
void KvImportOFXCancelAcceptView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportOFXCancelAcceptView::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

void KvImportOFXCancelAcceptView::layoutSubviews() {
  // The toolkit's push buttons draw their bezel around the frame they are given: the frames
  // keep that much more room to the edge, so the bezels stand 10 from it and 4 apart.
  const double w = bounds().width();
  // At a width of 700, Cancel spans 468 to 568 and OK 584 to 684.
  if (cancelButton_) cancelButton_->setFrame(QRectF(w - 232, 10, 100, 22));
  if (acceptButton_) acceptButton_->setFrame(QRectF(w - 116, 10, 100, 22));
}
