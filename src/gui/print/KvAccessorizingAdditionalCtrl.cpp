/*
 * Registers itself with an options view on creation and passes each change of the preview flag on
 * to the panel's observer.
 */
#include "KvAccessorizingAdditionalCtrl.h"

#include "KvPrintAccessorizingViewProtocol.h"

KvAccessorizingAdditionalCtrl::KvAccessorizingAdditionalCtrl(KvPrintAccessorizingViewProtocol* view)
    : printView_(view), widget_(view ? view->accessoryWidget() : nullptr) {
  if (printView_) printView_->setAccessorizingCtrl(this);
}

KvAccessorizingAdditionalCtrl::~KvAccessorizingAdditionalCtrl() {
  if (printView_ && printView_->accessorizingCtrl() == this)
    printView_->setAccessorizingCtrl(nullptr);
}

QWidget* KvAccessorizingAdditionalCtrl::view() const { return widget_; }

QSet<QString> KvAccessorizingAdditionalCtrl::keyPathsForValuesAffectingPreview() {
  return {QStringLiteral("needsPreviewUpdateFlag")};
}

// The observer is called on every set, even when the value stays the same; without an observer
// only the flag changes.
void KvAccessorizingAdditionalCtrl::setNeedsPreviewUpdateFlag(bool on) {
  needsPreviewUpdateFlag_ = on;
  if (observer_) observer_();
}
