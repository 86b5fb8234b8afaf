#pragma once

#include <variant>

#include "KvCAnalyserEntryWrapper.h"
#include "KvView.h"

class KvAmountView;
class KvButton;
class KvCDEntry;
class KvCategorySymbolView;
class KvLabel;

// A row of the budget pane's list of counted entries: the link that shows the entry in the
// transaction list, its category symbol, the upper text (title or transfer partner, as the
// transaction list's setting says), date, account and kind, a red note of the source currency
// of a converted line, and the amount right-aligned. Flipped; follows the table's width.
class KvEntryWrapperCell : public KvView {
 public:
  // An entry, a counted line of an analysis, or nothing.
  using RowObject = std::variant<std::monostate, KvCDEntry*, KvCAnalyserEntryWrapper>;

  explicit KvEntryWrapperCell(const QRectF& frame = QRectF(0, 0, 300, 44),
                              QWidget* parent = nullptr);
  ~KvEntryWrapperCell() override;

  const RowObject& representetObject() const { return representetObject_; }
  void setRepresentetObject(const RowObject& object);

  KvCategorySymbolView* categorySymbolView() const { return categorySymbolView_; }
  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* infoLabel() const { return infoLabel_; }
  KvLabel* warningLabel() const { return warningLabel_; }
  KvAmountView* amountView() const { return amountView_; }
  KvButton* linkButton() const { return linkButton_; }
  quint64 transactionCellTextType() const { return transactionCellTextType_; }

  void updateFromRepresentetObject();
  // Shows the row's entry (a line's original entry) in the transaction list.
  void jumpToRepresentetObject();
  void transactionTitleTextTypeDidChange();

  bool isFlipped() const override { return true; }
  void layoutSubviews() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadGui();
  void unloadGui();
  void readTextType();

  RowObject representetObject_;
  KvCategorySymbolView* categorySymbolView_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvLabel* infoLabel_ = nullptr;
  KvLabel* warningLabel_ = nullptr;
  KvAmountView* amountView_ = nullptr;
  KvButton* linkButton_ = nullptr;
  quint64 transactionCellTextType_ = 0;
  std::unique_ptr<QObject> observerContext_;
};
