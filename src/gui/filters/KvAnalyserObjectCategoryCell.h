#pragma once

#include "KvAnalyserObjectCell.h"

class KvCDCategory;
class KvCategorySymbolView;
class KvOpenCloseIndicatorButton;

// A category row of the categories filter, and its special rows: the open/close triangle in a
// column of its own (kept while hidden, dropped in search mode), the indent of the category's
// depth (8 pt a level, none in search mode), checkbox, symbol and name.
class KvAnalyserObjectCategoryCell : public KvAnalyserObjectCell {
 public:
  // The category of the row, or none for a special row (then the indicator itself).
  using IndicatorAction = std::function<void(KvCDCategory* category, QObject* sender)>;

  explicit KvAnalyserObjectCategoryCell(const QRectF& frame = QRectF(0, 0, 300, 22),
                                        QWidget* parent = nullptr);

  KvCDCategory* category() const { return category_; }
  void setCategory(KvCDCategory* category);
  void setCategoryToNilAndTitleTo(const QString& title);
  bool showSymbol() const;
  void setShowSymbol(bool show);
  bool indicatorIsOpen() const;
  void setIndicatorIsOpen(bool open);
  bool searchMode() const { return searchMode_; }
  void setSearchMode(bool searchMode);
  double insetValue() const { return insetValue_; }
  void setIndicatorTargetAndAction(const QObject* target, IndicatorAction action);
  KvCategorySymbolView* catSymbolView() const { return catSymbolView_; }
  KvOpenCloseIndicatorButton* indicatorButton() const { return indicatorButton_; }

  void updateFromCategory();
  void indicatorAction(QObject* sender);
  void layoutSubviews() override;

 private:
  KvCDCategory* category_ = nullptr;
  KvCategorySymbolView* catSymbolView_;
  KvOpenCloseIndicatorButton* indicatorButton_;
  double insetValue_ = 0;
  bool searchMode_ = false;
  QPointer<const QObject> indicatorBtnTarget_;
  IndicatorAction indicatorBtnAction_;
};
