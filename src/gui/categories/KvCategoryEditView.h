#pragma once

#include "KvView.h"

class KvButton;
class KvCategoryNoSelectionView;
class KvCategorySymbolView;
class KvColorChooserButton;
class KvLabel;
class KvScrollView;
class KvTextField;
class KvTextView;

// The controls of the category editor in a scroll view: title, key words, symbol (with a button
// over it that opens the symbol chooser) and colour. Wide (fields between symbol and colour) when
// the fields get more than 180 points, else narrow (symbol and colour below the fields). Without
// a category the no-selection view covers everything. Flipped. Main thread only.
class KvCategoryEditView : public KvView {
 public:
  explicit KvCategoryEditView(const QRectF& frame = QRectF(), bool simpleMode = false,
                              QWidget* parent = nullptr);
  ~KvCategoryEditView() override;

  KvTextField* titleTextField() const { return titleTextField_; }
  KvTextView* keywordsTextView() const { return keywordsTextView_; }
  KvColorChooserButton* colorButton() const { return colorButton_; }
  KvCategorySymbolView* imageView() const { return imageView_; }
  KvButton* imageButton() const { return imageButton_; }
  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* keywordsLabel() const { return keywordsLabel_; }
  KvScrollView* scrollView() const { return scrollView_; }
  KvCategoryNoSelectionView* noSelectionView() const { return noSelectionView_; }
  bool simpleMode() const { return simpleMode_; }

  bool showNoSelection() const { return showNoSelection_; }
  void setShowNoSelection(bool show);
  // Whether the last layout put the fields between symbol and colour.
  bool isWideLayout() const { return wide_; }

  void layoutSubviews() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setTabOrder();
  KvScrollView* scrollView_ = nullptr;
  KvLabel *titleLabel_ = nullptr, *keywordsLabel_ = nullptr;
  KvTextField* titleTextField_ = nullptr;
  KvTextView* keywordsTextView_ = nullptr;
  KvButton* imageButton_ = nullptr;
  KvCategorySymbolView* imageView_ = nullptr;
  KvColorChooserButton* colorButton_ = nullptr;
  KvCategoryNoSelectionView* noSelectionView_ = nullptr;
  bool showNoSelection_ = false;
  bool simpleMode_ = false;
  bool wide_ = false;
};
