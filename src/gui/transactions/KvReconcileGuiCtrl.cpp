/*
 * Creates two separate views, a content view with the account's title and a header bar with a
 * close button, and fills in the title when the account is set. Callers go through create, which
 * prefers an installed factory to this class.
 */
#include "KvReconcileGuiCtrl.h"

#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvLabel.h"
#include "KvTransactionListDrawing.h"

namespace {

// A function-local static is made on first use, so a factory can be installed even during static
// initialisation.
KvReconcileGuiCtrl::Factory& reconcileFactorySlot() {
  static KvReconcileGuiCtrl::Factory factory;
  return factory;
}

}  // namespace

KvReconcileGuiCtrl::KvReconcileGuiCtrl(KvCReconcileManagerInterface* manager) : manager_(manager) {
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

KvReconcileGuiCtrl::~KvReconcileGuiCtrl() {
  // These are null if a superview already deleted the views; label and button go with their
  // parents.
  std::unique_ptr<KvView> content(contentView_.data());
  std::unique_ptr<KvView> bar(headerBar_.data());
}

std::unique_ptr<KvReconcileGuiCtrl> KvReconcileGuiCtrl::create(
    KvCReconcileManagerInterface* manager) {
  // An empty factory counts as none, so installing one brings back the class below.
  if (const Factory& factory = reconcileFactorySlot()) return factory(manager);
  return std::make_unique<KvReconcileGuiCtrl>(manager);
}

void KvReconcileGuiCtrl::installFactory(Factory factory) {
  reconcileFactorySlot() = std::move(factory);
}

void KvReconcileGuiCtrl::setCurrentAccount(KvCDAccount* account) {
  account_ = account;
  label_->setText(account ? account->title_for_gui() : QString());
}
