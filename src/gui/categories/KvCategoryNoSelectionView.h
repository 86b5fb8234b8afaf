#pragma once

#include "KvView.h"

class KvImageView;
class KvLabel;

// What the category editor shows while no single category is selected: a picture over a hint,
// between two soft shadow strips. The picture shrinks with low views (half the height less 20,
// at most 256). Flipped. Main thread only.
class KvCategoryNoSelectionView : public KvView {
 public:
  explicit KvCategoryNoSelectionView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvCategoryNoSelectionView() override;

  KvImageView* imageView() const { return imageView_; }
  KvLabel* hintLabel() const { return hintLabel_; }
  KvImageView* upperShadow() const { return upperShadow_; }
  KvImageView* lowerShadow() const { return lowerShadow_; }

  void layoutSubviews() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  KvImageView *upperShadow_ = nullptr, *lowerShadow_ = nullptr, *imageView_ = nullptr;
  KvLabel* hintLabel_ = nullptr;
};
