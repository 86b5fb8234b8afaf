#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>

#include "KvAmountEditorView.h"
#include "KvDateTextView.h"
#include "KvLabel.h"
#include "KvTextField.h"
#include "KvAmountTextFieldDelegateProtocol.h"
#include "KvCStockGuiProtocol.h"
#include "KvDateTextViewProtocol.h"
#include "KvDetailPaneContainerView.h"
#include "KvTextFieldDelegate.h"

class KvCDStockEntry;
class KvCStockManager;

// The inspector of one daily price record of a stock kept by hand: date (may be empty), opening,
// closing, low and high price and volume, every edit written through the stock manager. A date
// is taken only when the manager accepts it (never on a day another record of the stock holds);
// otherwise the field shows the stored date again. A record deleted meanwhile empties the
// inspector at the next report. Main thread only; the manager and the record are not owned.
class KvStockEntryInspectorGuiCtrl : public KvInspectorContainerView,
                                     public KvCStockGuiProtocol,
                                     public KvAmountTextFieldDelegateProtocol,
                                     public KvDateTextViewProtocol,
                                     public KvTextFieldDelegate {
 public:
  static constexpr double kNeededHeight = 532;

  explicit KvStockEntryInspectorGuiCtrl(const QRectF& frame = QRectF(0, 0, 280, 100),
                                        QWidget* parent = nullptr);
  ~KvStockEntryInspectorGuiCtrl() override;

  KvCStockManager* stockManager() const { return stockManager_; }
  void setStockManager(KvCStockManager* manager);
  KvCDStockEntry* stockEntry() const { return stockEntry_; }
  void setStockEntry(KvCDStockEntry* entry);
  void updateGuiFromStockEntry();

  KvLabel* noSelectionLabel() const { return noSelectionLabel_; }
  KvDateTextView* dateTextView() const { return dateTextView_; }
  KvAmountEditorView* openRateAmountEditor() const { return editors_[0]; }
  KvAmountEditorView* closeRateAmountEditor() const { return editors_[1]; }
  KvAmountEditorView* lowRateAmountEditor() const { return editors_[2]; }
  KvAmountEditorView* highRateAmountEditor() const { return editors_[3]; }
  KvTextField* volumeTextField() const { return volumeTextField_; }
  QWidget* nextKeyView() const;
  QList<QWidget*> keyLoop() const { return keyLoop_; }

  void layoutSubviews() override;
  bool focusNextPrevChild(bool next) override;

  // ---- KvCStockGuiProtocol
  void stockListsUpdated() override;
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager* manager) override;
  void updateStockEntryKeyPath(KvCDStockEntry* entry, const QString& keyPath) override;
  // ---- KvAmountTextFieldDelegateProtocol
  void amountChangedAction(KvAmountEditorView& editor) override;
  void amountSignChangeAction(KvAmountEditorView& /*editor*/) override {}
  // ---- KvDateTextViewProtocol
  void dateViewDidChangeDateWithStringValue(KvDateTextView& /*view*/, const QDateTime& /*date*/,
                                            const QString& /*text*/) override {}
  std::optional<QDateTime> realDateForDateViewWhenTryingToChangeDateFromDateToDate(
      KvDateTextView& view, const QDateTime& fromDate, const QDateTime& toDate) override;
  // ---- KvTextFieldDelegate
  void controlTextDidEndEditing(KvTextField& field) override;
  // A save on its own stores the volume read so far as the end of the edit does (which only
  // stores); the field is left as typed.
  void controlTextDidCommitPendingEdit(KvTextField& field) override {
    controlTextDidEndEditing(field);
  }

 private:
  void createControls();
  void removeControls();
  bool dropGoneObjects();

  KvCStockManager* stockManager_ = nullptr;  // not owned
  KvCDStockEntry* stockEntry_ = nullptr;     // not owned
  KvLabel* noSelectionLabel_ = nullptr;
  QPointer<KvLabel> dateLabel_;
  QPointer<KvDateTextView> dateTextView_;
  QPointer<KvLabel> labels_[5];  // opening, closing, low, high, volume
  QPointer<KvAmountEditorView> editors_[4];
  QPointer<KvTextField> volumeTextField_;
  QList<QWidget*> keyLoop_;
};
