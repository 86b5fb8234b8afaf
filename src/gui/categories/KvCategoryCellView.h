#pragma once

#include "KvView.h"

class KvCDCategory;
class KvCategoryCellViewEditDelegate;
class KvCategorySymbolView;
class KvLabel;
class KvOpenCloseIndicatorButton;

// The cell of a category tree row: open/close indicator, symbol, title and key words, indented
// by `shifting` (at most half the cell's width). A deleted or context-less category shows as an
// empty cell. Flipped. The category and the delegate are not owned. Main thread only.
class KvCategoryCellView : public KvView {
 public:
  explicit KvCategoryCellView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvCategoryCellView() override;

  KvCDCategory* category() const { return category_; }
  void setCategory(KvCDCategory* category);
  double shifting() const { return shifting_; }
  void setShifting(double shifting);
  KvCategoryCellViewEditDelegate* editDelegate() const { return editDelegate_; }
  void setEditDelegate(KvCategoryCellViewEditDelegate* delegate) { editDelegate_ = delegate; }

  // Title, key words and indicator from the category.
  void updateFromRepresentedCategory();
  // Dark: the row is selected (both labels in the selection font colour).
  void setBackgroundStyleDark(bool dark);
  bool backgroundStyleIsDark() const { return dark_; }
  void changeOpenCloseState();

  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* subTitleLabel() const { return subTitleLabel_; }
  KvCategorySymbolView* categorySymbolView() const { return symbolView_; }
  KvOpenCloseIndicatorButton* openCloseButton() const { return openCloseButton_; }

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyLabelColors();

  KvCDCategory* category_ = nullptr;
  KvCategoryCellViewEditDelegate* editDelegate_ = nullptr;
  double shifting_ = 0;
  bool dark_ = false;
  KvLabel *titleLabel_ = nullptr, *subTitleLabel_ = nullptr;
  KvCategorySymbolView* symbolView_ = nullptr;
  KvOpenCloseIndicatorButton* openCloseButton_ = nullptr;
};
