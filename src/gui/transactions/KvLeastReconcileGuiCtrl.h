#pragma once

#include <QtCore/QPointer>

#include "KvReconcileGuiCtrlInterface.h"
#include "KvView.h"

class KvLabel;

// The least reconciliation: a content view naming the account and a header bar with a close
// button, made while no reconciliation panes are installed.
// Main thread only; manager and account are not owned.
class KvLeastReconcileGuiCtrl : public KvReconcileGuiCtrlInterface {
 public:
  explicit KvLeastReconcileGuiCtrl(KvCReconcileManagerInterface* manager);
  ~KvLeastReconcileGuiCtrl() override;

  KvCDAccount* currentAccount() const override { return account_; }
  void setCurrentAccount(KvCDAccount* account) override;
  KvView* contentView() override { return contentView_; }
  KvView* headerBar() override { return headerBar_; }
  KvButton* closeButton() override { return closeButton_; }

 private:
  KvCReconcileManagerInterface* manager_ = nullptr;
  KvCDAccount* account_ = nullptr;
  QPointer<KvView> contentView_;
  QPointer<KvView> headerBar_;
  KvButton* closeButton_ = nullptr;
  KvLabel* label_ = nullptr;
};
