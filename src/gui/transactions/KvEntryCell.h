#pragma once

#include <QtCore/QList>

#include <optional>

#include "KvCTransactionsGuiProtocol.h"
#include "KvColor.h"
#include "KvTransactionListCellProtocol.h"
#include "KvView.h"

class KvAmountView;
class KvCategorySymbolView;
class KvImageView;
class KvLabel;
class KvSplitEntryButton;
class KvTransactionListGuiCtrl;
class KvTransactionTypeView;

// The card row of one transaction: mark, category symbol or partner image, a stamp line (date,
// kind, import sources), main and second text, the amount with split button, recurring and
// attachment stamps below it, and the reconcile corner. Every optional element is made when the
// entry needs it and dropped when it no longer does. While it has a manager the row is
// registered with it and refreshes itself on the manager's callbacks; a row the table takes
// back (moved out of its row view) drops its entry and registration, so a reused row never shows
// or hears its previous entry. Main thread only; entry, manager and list controller are not
// owned.
class KvEntryCell : public KvView,
                    public KvCTransactionsGuiProtocol,
                    public KvTransactionListCellProtocol {
 public:
  explicit KvEntryCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvEntryCell() override;

  KvCDEntry* entry() const { return entry_; }
  void setEntry(KvCDEntry* entry);
  KvCTransactionsManager* transactionsManager() const { return manager_; }
  void setTransactionsManager(KvCTransactionsManager* manager);
  KvTransactionListGuiCtrl* transactionGuiCtrl() const { return listCtrl_; }
  void setTransactionGuiCtrl(KvTransactionListGuiCtrl* ctrl) { listCtrl_ = ctrl; }
  bool showDateField() const { return dateTextField_ != nullptr; }
  void setShowDateField(bool show);
  bool showSeperatorAbove() const { return showSeperatorAbove_; }
  void setShowSeperatorAbove(bool show);
  bool useSplitsButton() const { return useSplitsButton_; }
  void setUseSplitsButton(bool use);
  bool drawInspectorBorder() const { return drawInspectorBorder_; }
  void setDrawInspectorBorder(bool on) override;
  const std::optional<KvColor>& colorForBackground() const { return colorForBackground_; }
  void setColorForBackground(const std::optional<KvColor>& color);
  int imageMode() const { return imageMode_; }
  void setImageMode(int mode);

  void updateDataFromEntry();
  void updateSplitButton();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void updateSelectionStyleToIsSelected(bool selected);
  void setBackgroundStyle(int style) override;
  int backgroundStyle() const override { return backgroundStyle_; }
  void showOrHideSplits();
  // Drops entry and registration (the table took the row back).
  void removeFromSuperview();
  QImage dragImageForCell();
  void drawRect(QPainter& painter, const QRectF& dirty) override;

  // ---- KvCTransactionsGuiProtocol ----
  void entryAdded(KvCDEntry*) override {}
  void entriesAdded(const QList<KvCDEntry*>&) override {}
  void entriesDeleted(const QList<KvCDAccount*>&) override {}
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void updateTransactionList() override { updateDataFromEntry(); }
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;
  void splitAdded(KvCDSplitEntry* split) override;
  void splitsAdded(const QList<KvCDSplitEntry*>& splits) override;
  void splitsDeletedFromEntries(const QList<KvCDEntry*>& entries) override;

  void cellDisplaySettingsChanged();
  void reconcilingEnabledSettingsChanged();
  void colorThemeDidChange();

  // ---- What the row shows (each null while absent) ----
  KvLabel* titleTextField() const { return titleTextField_; }
  KvLabel* subTextField() const { return subTextField_; }
  KvLabel* dateTextField() const { return dateTextField_; }
  KvTransactionTypeView* kindField() const { return kindField_; }
  const QList<KvTransactionTypeView*>& importTagStampViews() const { return importStamps_; }
  KvImageView* markNewImageView() const { return markNewImageView_; }
  // The SVG name and colour of the mark (empty while none).
  const QString& markSymbolName() const { return markName_; }
  const std::optional<KvColor>& markColor() const { return markColor_; }
  KvImageView* transactionImageView() const { return transactionImageView_; }
  KvCategorySymbolView* categorySymbolView() const { return categorySymbolView_; }
  KvAmountView* amountView() const { return amountView_; }
  KvSplitEntryButton* showSplitsButton() const { return showSplitsButton_; }
  KvImageView* recurringStamp() const { return recurringStamp_; }
  KvImageView* attachmentStamp() const { return attachmentStamp_; }
  KvImageView* reconcileImageView() const { return reconcileImageView_; }
  const QString& reconcileSymbolName() const { return reconcileName_; }
  bool showNoValueColor() const { return showNoValueColor_; }
  int refreshCount() const { return refreshCount_; }

 protected:
  bool event(QEvent* event) override;
  // A row the table parks hidden in its row view drops its object and registration too.
  void setVisible(bool visible) override;

 private:
  void readDefaults();
  template <class T>
  void drop(T*& view);
  KvImageView* makeIcon(KvImageView*& view, const QSizeF& size);
  void setIcon(KvImageView* view, const QString& name, const KvColor& color,
               const std::optional<KvColor>& border = std::nullopt);
  void updateImportStamps();
  void updatePartnerImage();

  KvCDEntry* entry_ = nullptr;
  KvCTransactionsManager* manager_ = nullptr;
  KvTransactionListGuiCtrl* listCtrl_ = nullptr;
  bool showSeperatorAbove_ = true;
  bool useSplitsButton_ = true;
  bool drawInspectorBorder_ = false;
  std::optional<KvColor> colorForBackground_;
  int imageMode_ = 0;
  bool showBigSymbols_ = false;
  bool mainTextIsContact_ = false;
  bool flagsAsBackgroundColor_ = false;
  bool showNoValueColor_ = false;
  bool selectd_ = false;
  int backgroundStyle_ = 0;
  double dateFieldWidth_ = 0;
  std::optional<KvColor> stdTransactionImageColor_;
  QString partnerSymbol_;  // the SVG the partner image shows (empty: a picture or none)
  QString markName_;
  std::optional<KvColor> markColor_;
  QString reconcileName_;
  int refreshCount_ = 0;

  KvLabel* titleTextField_ = nullptr;
  KvLabel* subTextField_ = nullptr;
  KvLabel* dateTextField_ = nullptr;
  KvTransactionTypeView* kindField_ = nullptr;
  QList<KvTransactionTypeView*> importStamps_;
  KvImageView* markNewImageView_ = nullptr;
  KvImageView* transactionImageView_ = nullptr;
  KvCategorySymbolView* categorySymbolView_ = nullptr;
  KvAmountView* amountView_ = nullptr;
  KvSplitEntryButton* showSplitsButton_ = nullptr;
  KvImageView* recurringStamp_ = nullptr;
  KvImageView* attachmentStamp_ = nullptr;
  KvImageView* reconcileImageView_ = nullptr;
};
