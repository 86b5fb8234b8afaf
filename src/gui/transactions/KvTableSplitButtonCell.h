#pragma once

#include <QtCore/QPointer>

#include "KvTableBasisEntryCell.h"

class KvSplitEntryButton;
class KvTransactionListGuiCtrl;

// The split column: for a transaction with splits the button with their number, pointing down
// while they are shown; a click shows or hides them in the list. Split and remainder rows show
// no button.
class KvTableSplitButtonCell : public KvTableBasisEntryCell {
 public:
  // The command of the buttons that show or hide an entry's splits (also the list row's).
  static constexpr char kShowOrHideSplitsCommand[] = "showOrHideSplits:";

  explicit KvTableSplitButtonCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  KvTransactionListGuiCtrl* transactionGuiCtrl() const;
  void setTransactionGuiCtrl(KvTransactionListGuiCtrl* ctrl);
  KvSplitEntryButton* splitButton() const { return button_; }

  void updateDataFromEntry() override;
  void updateDataFromSplitRemainderObject() override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void removeFromSuperview() override;
  void updateSelectionStyleToIsSelected(bool selected);
  void showOrHideSplits();

 protected:
  void selectionStyleChanged() override { updateSelectionStyleToIsSelected(isSelectedStyle()); }

 private:
  void dropButton();
  QPointer<KvTransactionListGuiCtrl> listCtrl_;
  KvSplitEntryButton* button_ = nullptr;
};
