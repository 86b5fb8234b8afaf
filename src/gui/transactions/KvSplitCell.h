#pragma once

#include <optional>

#include "KvAmountDrawingObject.h"
#include "KvCTransactionsGuiProtocol.h"
#include "KvColor.h"
#include "KvDrawnLabel.h"
#include "KvRowAccessibleParts.h"
#include "KvRowIcon.h"
#include "KvTransactionListCellProtocol.h"
#include "KvView.h"

// The card row of one split under its expanded entry: category symbol or partner image, main
// and second text, attachment stamp and the amount in the split colour, all drawn by the row
// itself in one paint and read by assistive technologies as its children. Registered with its
// manager while it has one; a row the table takes back drops split and registration. Main thread
// only; split and manager are not owned.
class KvSplitCell : public KvView,
                    public KvCTransactionsGuiProtocol,
                    public KvTransactionListCellProtocol,
                    public KvRowAccessibleParts {
 public:
  explicit KvSplitCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvSplitCell() override;

  KvCDSplitEntry* split() const { return split_; }
  void setSplit(KvCDSplitEntry* split);
  KvCTransactionsManager* transactionsManager() const { return manager_; }
  void setTransactionsManager(KvCTransactionsManager* manager);
  bool drawInspectorBorder() const { return drawInspectorBorder_; }
  void setDrawInspectorBorder(bool on) override;
  void setBackgroundStyle(int style) override;
  int backgroundStyle() const override { return backgroundStyle_; }

  void updateDataFromEntry();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void updateSelectionStyleToIsSelected(bool selected);
  void removeFromSuperview();
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void cellDisplaySettingsChanged();

  void entryAdded(KvCDEntry*) override {}
  void entriesAdded(const QList<KvCDEntry*>&) override {}
  void entriesDeleted(const QList<KvCDAccount*>&) override {}
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void updateTransactionList() override { updateDataFromEntry(); }
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;

  // ---- What the row shows (each null while absent) ----
  const KvDrawnLabel* titleTextField() const { return &titleTextField_; }
  const KvDrawnLabel* subTextField() const { return subTextField_ ? &*subTextField_ : nullptr; }
  const KvAmountDrawingObject& amountDrawing() const { return amount_; }
  const QRectF& amountFrame() const { return amountFrame_; }
  QString amountAccessibilityString() const;
  // Image mode 0 draws the split's category symbol here while it has a category.
  const QRectF& categorySymbolFrame() const { return categorySymbolFrame_; }
  const KvRowIcon* transactionImageView() const {
    return transactionImageView_ ? &*transactionImageView_ : nullptr;
  }
  const KvRowIcon* attachmentStamp() const {
    return attachmentStamp_ ? &*attachmentStamp_ : nullptr;
  }
  // Read by assistive technologies as the row's children: the main and second text and the
  // amount.
  QList<Part> accessibleParts() const override;
  bool showNoValueColor() const { return showNoValueColor_; }
  int refreshCount() const { return refreshCount_; }

 protected:
  bool event(QEvent* event) override;
  // A row the table parks hidden in its row view drops its object and registration too.
  void setVisible(bool visible) override;

 private:
  void readDefaults();
  bool isActive() const;

  KvCDSplitEntry* split_ = nullptr;
  KvCTransactionsManager* manager_ = nullptr;
  bool drawInspectorBorder_ = false;
  int backgroundStyle_ = 0;
  int imageMode_ = 0;
  bool showBigSymbols_ = false;
  bool mainTextIsContact_ = false;
  bool showNoValueColor_ = false;
  bool selected_ = false;
  QString partnerSymbol_;
  std::optional<KvColor> stdTransactionImageColor_;
  int refreshCount_ = 0;
  double categoryOpacity_ = 1.0;
  bool showsCategory_ = false;
  QString currencyCode_;
  KvDrawnLabel titleTextField_;
  std::optional<KvDrawnLabel> subTextField_;
  KvAmountDrawingObject amount_;
  QRectF amountFrame_;
  QRectF categorySymbolFrame_;
  std::optional<KvRowIcon> transactionImageView_;
  std::optional<KvRowIcon> attachmentStamp_;
};
