#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>

#include "KvAmountEditorView.h"
#include "KvDateTextView.h"
#include "KvLabel.h"
#include "KvSegmentedControl.h"
#include "KvTextField.h"
#include "KvAmountTextFieldDelegateProtocol.h"
#include "KvCStockGuiProtocol.h"
#include "KvDateTextViewProtocol.h"
#include "KvDetailPaneContainerView.h"
#include "KvTextFieldDelegate.h"

class KvCDStockBuy;
class KvCStockManager;

// The inspector of one buy or sale of a stock: date, buy or sale, number of shares and price per
// share, every edit written through the stock manager, which stamps the buy, recomputes the
// stock and reports back. The controls exist only while a buy is inspected; otherwise a centred
// text says nothing is selected. A buy deleted meanwhile (an undo, say) empties the inspector at
// the next report. Main thread only; the manager and the buy are not owned.
class KvStockBuyInspectorGuiCtrl : public KvInspectorContainerView,
                                   public KvCStockGuiProtocol,
                                   public KvAmountTextFieldDelegateProtocol,
                                   public KvDateTextViewProtocol,
                                   public KvTextFieldDelegate {
 public:
  static constexpr double kNeededHeight = 330;

  explicit KvStockBuyInspectorGuiCtrl(const QRectF& frame = QRectF(0, 0, 280, 100),
                                      QWidget* parent = nullptr);
  ~KvStockBuyInspectorGuiCtrl() override;

  KvCStockManager* stockManager() const { return stockManager_; }
  // Leaves the old manager's registry and joins the new one's (null: leaves only).
  void setStockManager(KvCStockManager* manager);
  KvCDStockBuy* stockBuy() const { return stockBuy_; }
  // Nothing for the same buy; otherwise shows it (null: the no-selection text).
  void setStockBuy(KvCDStockBuy* buy);
  void updateGuiFromStockBuy();

  KvLabel* noSelectionLabel() const { return noSelectionLabel_; }
  KvDateTextView* dateTextView() const { return dateTextView_; }
  KvSegmentedControl* buySellSwitch() const { return buySellSwitch_; }
  KvTextField* quantityTextField() const { return quantityTextField_; }
  KvAmountEditorView* priceAmountEditor() const { return priceAmountEditor_; }
  QWidget* nextKeyView() const;
  // The fields in Tab order (empty without a buy).
  QList<QWidget*> keyLoop() const { return keyLoop_; }

  void changeBuySell();
  void layoutSubviews() override;
  bool focusNextPrevChild(bool next) override;

  // ---- KvCStockGuiProtocol
  void stockListsUpdated() override;
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager* manager) override;
  void updateStockBuyKeyPath(KvCDStockBuy* buy, const QString& keyPath) override;
  // ---- KvAmountTextFieldDelegateProtocol
  void amountChangedAction(KvAmountEditorView& editor) override;
  void amountSignChangeAction(KvAmountEditorView& /*editor*/) override {}
  // ---- KvDateTextViewProtocol
  void dateViewDidChangeDateWithStringValue(KvDateTextView& view, const QDateTime& date,
                                            const QString& text) override;
  // ---- KvTextFieldDelegate
  void controlTextDidEndEditing(KvTextField& field) override;
  // A save on its own stores the quantity read so far as the end of the edit does (which only
  // stores); the field is left as typed.
  void controlTextDidCommitPendingEdit(KvTextField& field) override {
    controlTextDidEndEditing(field);
  }

 private:
  void createControls();
  void removeControls();
  // Drops a buy deleted or undone since it was shown; true when it went.
  bool dropGoneObjects();
  void updateKeyLoop();

  KvCStockManager* stockManager_ = nullptr;  // not owned
  KvCDStockBuy* stockBuy_ = nullptr;         // not owned
  KvLabel* noSelectionLabel_ = nullptr;
  QPointer<KvLabel> dateLabel_;
  QPointer<KvDateTextView> dateTextView_;
  QPointer<KvSegmentedControl> buySellSwitch_;
  QPointer<KvLabel> quantityLabel_;
  QPointer<KvTextField> quantityTextField_;
  QPointer<KvLabel> priceLabel_;
  QPointer<KvAmountEditorView> priceAmountEditor_;
  QList<QWidget*> keyLoop_;
};
