#pragma once

#include <QtGui/QFont>

#include <memory>
#include <optional>

#include "KvCTransactionsGuiProtocol.h"
#include "KvColor.h"
#include "KvPopoverDelegate.h"
#include "KvTableRowView.h"

class KvButton;
class KvDayBalanceWarningInfoView;

// The row that opens one day of an account in the transaction list: date, optionally the
// account's colour dot and name, and on the right the start balance, an arrow for the day's
// direction, a warning sign when the bank's figures for the day disagree with ours, and the end
// balance. A click on the row explains the warnings in a popover whose buttons silence each
// warning for that day. Balances are compared rounded to cents. Registered with its manager
// while it has one. Main thread only; day balance and manager are not owned.
class KvDayBalanceCellView : public KvTableRowView,
                             public KvCTransactionsGuiProtocol,
                             public KvPopoverDelegate {
 public:
  explicit KvDayBalanceCellView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvDayBalanceCellView() override;

  KvCDDayBalance* dayBalance() const { return dayBalance_; }
  void setDayBalance(KvCDDayBalance* dayBalance);
  KvCTransactionsManager* transactionsManager() const { return manager_; }
  void setTransactionsManager(KvCTransactionsManager* manager);
  bool drawBalances() const { return drawBalances_; }
  void setDrawBalances(bool on);
  bool drawAccountName() const { return drawAccountName_; }
  void setDrawAccountName(bool on);
  bool drawInspectorBorder() const { return drawInspectorBorder_; }
  void setDrawInspectorBorder(bool on);
  bool multiColumnMode() const { return multiColumnMode_; }
  void setMultiColumnMode(bool on);
  double balanceDistanceFromRightBorder() const { return balanceDistance_; }
  void setBalanceDistanceFromRightBorder(double distance);

  bool ignoreCountWarning() const;
  bool ignoreBalanceWarning() const;
  bool isBalanceWarning() const;
  // Null when there is no such warning or it is silenced.
  QString localizedCountOfTransactionsWarning() const;
  QString localizedBalanceWarning() const;
  bool hasWarning() const { return hasWarning_; }
  const QRectF& warningRect() const { return warningRect_; }
  // Where the last drawing put the texts (null when not drawn).
  const QRectF& lastDateRect() const { return dateRect_; }
  const QRectF& lastEndBalanceRect() const { return endRect_; }
  const QRectF& lastStartBalanceRect() const { return startRect_; }
  const QRectF& lastAccountNameRect() const { return nameRect_; }
  const KvColor& dayBalanceColor() const { return dayBalanceColor_; }

  std::unique_ptr<KvDayBalanceWarningInfoView> warningInfoView();
  void showWarningPopover();
  void wasClicked();
  void popoverDidClose(KvPopover& popover) override;
  void ignoreTransactionCountWarningPressed();
  void ignoreBalanceWarningPressed();
  KvPopover* popover() const { return popover_.get(); }

  void drawRect(QPainter& painter, const QRectF& dirty);
  void updateAccessibilityStrings();
  void colorThemeDidChange();

  void entryAdded(KvCDEntry* entry) override;
  void entriesAdded(const QList<KvCDEntry*>& entries) override;
  void entriesDeleted(const QList<KvCDAccount*>& accounts) override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>&, const QString&) override {}
  void updateTransactionList() override { update(); }
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) override;
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ignoreWarning(const QString& key);
  void closePopover();

  KvCDDayBalance* dayBalance_ = nullptr;
  KvCTransactionsManager* manager_ = nullptr;
  bool drawBalances_ = true;
  bool drawAccountName_ = false;
  bool drawInspectorBorder_ = false;
  bool multiColumnMode_ = false;
  double balanceDistance_ = 0;
  bool hasWarning_ = false;
  QRectF warningRect_;
  QRectF dateRect_, endRect_, startRect_, nameRect_;
  KvColor dayBalanceColor_;
  KvColor fontColor_;
  QFont fontDate_;
  QFont fontAmounts_;
  std::shared_ptr<KvPopover> popover_;
  bool pressed_ = false;
};
