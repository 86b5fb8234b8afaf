#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvImageView;

// Shows one category of a merge question: its symbol (a built-in symbol or its stored picture),
// name, keywords and colour swatch; embedded (style 1) only its name, right-aligned. As the
// context of a question about one of its properties it leaves that property out; on side A or B
// it outlines the named property. Main thread only.
class KvDatabaseMergeQuestionCategoryCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionCategoryCell(const QRectF& frame = QRectF(),
                                               int presentationStyle = 0,
                                               QWidget* parent = nullptr);

  // `category`: the coded category or anything else (shown as no category). `userInfo` may hold
  // the stored picture under "catImage".
  void setCategoryObject(const QVariant& category, const QString& property,
                         const std::optional<QVariantMap>& userInfo, bool asContextCell = false);

  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* keywordsLabel() const { return keywordsLabel_; }
  KvView* swatch() const { return colorView_; }
  QWidget* symbolView() const { return symbolView_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  void useCategoryImageViewForImage(bool image);

  KvLabel* titleLabel_ = nullptr;
  KvLabel* keywordsLabel_ = nullptr;
  KvView* colorView_ = nullptr;
  QPointer<QWidget> symbolView_;
  bool showCategoryImage_ = true;
};
