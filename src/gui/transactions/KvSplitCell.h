#pragma once

#include <optional>

#include "KvCTransactionsGuiProtocol.h"
#include "KvColor.h"
#include "KvTransactionListCellProtocol.h"
#include "KvView.h"

class KvAmountView;
class KvCategorySymbolView;
class KvImageView;
class KvLabel;

// The card row of one split under its expanded entry: category symbol or partner image, main
// and second text, attachment stamp and the amount in the split colour. Registered with its
// manager while it has one; a row the table takes back drops split and registration. Main thread
// only; split and manager are not owned.
class KvSplitCell : public KvView,
                    public KvCTransactionsGuiProtocol,
                    public KvTransactionListCellProtocol {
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

  KvLabel* titleTextField() const { return titleTextField_; }
  KvLabel* subTextField() const { return subTextField_; }
  KvAmountView* amountView() const { return amountView_; }
  KvCategorySymbolView* categorySymbolView() const { return categorySymbolView_; }
  KvImageView* transactionImageView() const { return transactionImageView_; }
  KvImageView* attachmentStamp() const { return attachmentStamp_; }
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
  KvLabel* titleTextField_ = nullptr;
  KvLabel* subTextField_ = nullptr;
  KvAmountView* amountView_ = nullptr;
  KvCategorySymbolView* categorySymbolView_ = nullptr;
  KvImageView* transactionImageView_ = nullptr;
  KvImageView* attachmentStamp_ = nullptr;
};
