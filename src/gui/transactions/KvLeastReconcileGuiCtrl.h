#pragma once

#include <QtCore/QPointer>

#include <memory>

#include "KvView.h"

class KvButton;
class KvCDAccount;
class KvCReconcileManagerInterface;
class KvLabel;

// The reconciliation of one account, in the least form the transaction list needs until the
// reconciliation panes are built: a content view naming the account and a header bar with a
// close button. The reconciliation panes install their own controller through
// KvReconcileGuiServices.
// Main thread only; manager and account are not owned.
class KvReconcileGuiCtrl {
 public:
  explicit KvReconcileGuiCtrl(KvCReconcileManagerInterface* manager);
  virtual ~KvReconcileGuiCtrl();
  KvReconcileGuiCtrl(const KvReconcileGuiCtrl&) = delete;
  KvReconcileGuiCtrl& operator=(const KvReconcileGuiCtrl&) = delete;

  // A new controller from the installed KvReconcileGuiServices (this least form by default).
  static std::unique_ptr<KvReconcileGuiCtrl> create(KvCReconcileManagerInterface* manager);

  KvCDAccount* currentAccount() const { return account_; }
  virtual void setCurrentAccount(KvCDAccount* account);
  // Owned by the controller until a superview takes them; deleted with the controller.
  KvView* contentView() const { return contentView_; }
  KvView* headerBar() const { return headerBar_; }
  KvButton* closeButton() const { return closeButton_; }
  virtual void removeFromReconcileManager() {}

 private:
  KvCReconcileManagerInterface* manager_ = nullptr;
  KvCDAccount* account_ = nullptr;
  QPointer<KvView> contentView_;
  QPointer<KvView> headerBar_;
  KvButton* closeButton_ = nullptr;
  KvLabel* label_ = nullptr;
};
