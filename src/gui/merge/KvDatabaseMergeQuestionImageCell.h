#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvImageView;

// Shows a picture value of a merge question centred, at most 128 × 128. Main thread only.
class KvDatabaseMergeQuestionImageCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionImageCell(const QRectF& frame = QRectF(),
                                            int presentationStyle = 0, QWidget* parent = nullptr);

  // A picture is shown; anything else shows nothing.
  void setImageObject(const QVariant& object);
  QVariant imageObject() const { return representingObject(); }
  KvImageView* imageView() const { return imageView_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  KvImageView* imageView_ = nullptr;  // child
};
