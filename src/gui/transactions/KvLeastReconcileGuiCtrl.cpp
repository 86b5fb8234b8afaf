/*
 * Builds two parentless views: a content view whose label shows the account's title, and a header
 * bar holding the close button. Setting a null account empties the label.
 */
#include "KvLeastReconcileGuiCtrl.h"

#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvLabel.h"
#include "KvTransactionListDrawing.h"

KvLeastReconcileGuiCtrl::KvLeastReconcileGuiCtrl(KvCReconcileManagerInterface* manager)
    : manager_(manager) {
  contentView_ = new KvView(QRectF(0, 0, 600, 400));
  contentView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  contentView_->setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  label_ = new KvLabel(QRectF(20, 20, 560, 40), contentView_);
  label_->setAutoresizingMask(kvp::ViewWidthSizable);
  label_->setAlignment(Qt::AlignCenter);
  label_->show();
  headerBar_ = new KvView(QRectF(0, 0, 400, 40));
  headerBar_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  closeButton_ = new KvButton(QRectF(400 - 110, 5, 100, 30), headerBar_);
  closeButton_->setAutoresizingMask(kvp::ViewMinXMargin);
  closeButton_->setText(KvTransactionListDrawing::core("_CLOSE"));
  closeButton_->show();
}

KvLeastReconcileGuiCtrl::~KvLeastReconcileGuiCtrl() {
  // A QPointer is null once its view has been destroyed elsewhere, so just what is left gets
  // deleted here. The label and the button go with their parent views.
  std::unique_ptr<KvView> content(contentView_.data());
  std::unique_ptr<KvView> bar(headerBar_.data());
}

void KvLeastReconcileGuiCtrl::setCurrentAccount(KvCDAccount* account) {
  account_ = account;
  label_->setText(account ? account->title_for_gui() : QString());
}
