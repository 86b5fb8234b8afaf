#pragma once

#include <QtCore/QPointer>

#include "KvAmountTextFieldDelegateProtocol.h"
#include "KvView.h"

class KvAmountEditorView;
class KvCDReconcile;
class KvLabel;
class KvReconcileGuiCtrl;

// The editors of the selected period's opening and closing balance: side by side above 320
// points of width, else in two rows. Edits go to the controller. Main thread only; controller
// and period are not owned.
class KvReconcileBalanceSettingsView : public KvView, public KvAmountTextFieldDelegateProtocol {
 public:
  explicit KvReconcileBalanceSettingsView(const QRectF& frame = QRectF(),
                                          QWidget* parent = nullptr);
  ~KvReconcileBalanceSettingsView() override;

  KvReconcileGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvReconcileGuiCtrl* ctrl) { guiCtrl_ = ctrl; }
  KvCDReconcile* currentReconcile() const { return currentReconcile_; }
  // Shows the period's balances (zero for none or without a period).
  void setCurrentReconcile(KvCDReconcile* reconcile);
  // 22 above 320 points (one row), else 48 (two rows).
  std::optional<double> neededHeightForWidth(double width) const override;
  std::optional<double> neededHeight() const override;
  bool twoColumns() const { return twoColumns_; }

  KvAmountEditorView* startBalanceTextField() const;
  KvAmountEditorView* endBalanceTextField() const;
  KvLabel* startBalanceLabel() const;
  KvLabel* endBalanaceLabel() const;

  void amountChangedAction(KvAmountEditorView& editor) override;
  void amountSignChangeAction(KvAmountEditorView& editor) override;
  void layoutSubviews() override;

 private:
  KvReconcileGuiCtrl* guiCtrl_ = nullptr;
  KvCDReconcile* currentReconcile_ = nullptr;
  QPointer<KvLabel> startBalanceLabel_;
  QPointer<KvLabel> endBalanaceLabel_;
  QPointer<KvAmountEditorView> startBalanceTextField_;
  QPointer<KvAmountEditorView> endBalanceTextField_;
  mutable bool twoColumns_ = true;
};
