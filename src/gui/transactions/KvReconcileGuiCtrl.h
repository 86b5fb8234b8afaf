#pragma once

#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "KvView.h"

class KvButton;
class KvCDAccount;
class KvCReconcileManagerInterface;
class KvLabel;

// The reconciliation of one account, in the least form the transaction list needs until the
// reconciliation panes are built: a content view naming the account and a header bar with a
// close button. The reconciliation panes install their own controller through the factory.
// Main thread only; manager and account are not owned.
class KvReconcileGuiCtrl {
 public:
  using Factory = std::function<std::unique_ptr<KvReconcileGuiCtrl>(KvCReconcileManagerInterface*)>;

  explicit KvReconcileGuiCtrl(KvCReconcileManagerInterface* manager);
  virtual ~KvReconcileGuiCtrl();
  KvReconcileGuiCtrl(const KvReconcileGuiCtrl&) = delete;
  KvReconcileGuiCtrl& operator=(const KvReconcileGuiCtrl&) = delete;

  // A new controller from the installed factory (this least form without one).
  static std::unique_ptr<KvReconcileGuiCtrl> create(KvCReconcileManagerInterface* manager);
  static void installFactory(Factory factory);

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
