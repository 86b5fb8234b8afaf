#pragma once

#include "KvAnalyserTablePopoverCtrl.h"

class KvCDAccount;
class KvLabel;
class KvMenu;
class KvPopUpButton;

// The accounts filter of a budget, chart or report: the currency it is computed in, how
// transfers count, and which accounts count: one section per non-empty group of accounts
// (active, inactive, old) whose all-checkbox is the group's automatic flag; while it is on the
// rows of the group show no checkbox and the explicit set is kept as it is. Main thread only.
class KvAnalyserObjectAccountsGuiCtrl : public KvAnalyserTablePopoverCtrl {
 public:
  KvAnalyserObjectAccountsGuiCtrl();
  ~KvAnalyserObjectAccountsGuiCtrl() override;

  // A new menu of the three transfer options, tagged with the stored values (caller owns it).
  static KvMenu* transferOptionMenu();

  KvLabel* currencyLabel() const { return currencyLabel_; }
  KvPopUpButton* currencyPopUp() const { return currencyPopUp_; }
  KvLabel* transferLabel() const { return transferLabel_; }
  KvPopUpButton* transferPopup() const { return transferPopup_; }
  const QFont& assignedAccountFont() const { return assignedAccountFont_; }
  const QFont& unassignedAccountFont() const { return unassignedAccountFont_; }

  void updateAccounts();

  // Handlers; the pop-up handlers act only for their own pop-up, the all-checkbox handlers only
  // for a checkbox.
  void changeCurrency(QObject* sender);
  void changeTransferOption(QObject* sender);
  void changeIsAutoActiveAccounts(QObject* sender);
  void changeIsAutoInactiveAccounts(QObject* sender);
  void changeIsAutoOldAccounts(QObject* sender);
  void toggleConntectionToAccount(KvCDAccount* account);

 protected:
  std::unique_ptr<KvView> loadGui() override;
  void unloadGui() override;
  void updateFromCurrentAnalyserObject() override;
  void layoutContent(const QRectF& bounds) override;
  QWidget* cellForRow(KvTableView& table, const KvAnalyserObjectRow& row) override;

 private:
  KvLabel* currencyLabel_ = nullptr;
  KvPopUpButton* currencyPopUp_ = nullptr;
  KvLabel* transferLabel_ = nullptr;
  KvPopUpButton* transferPopup_ = nullptr;
  QFont assignedAccountFont_;
  QFont unassignedAccountFont_;
};
