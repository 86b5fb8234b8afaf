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
  const double w = bounds().width();
  if (cancelButton_) cancelButton_->setFrame(QRectF(w - 214, 10, 100, 22));
  if (acceptButton_) acceptButton_->setFrame(QRectF(w - 110, 10, 100, 22));
}
