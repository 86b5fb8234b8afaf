#pragma once

#include "KvDatabaseMergeQuestionCell.h"

// Shows a text value of a merge question large and centred; a coded object of a class the
// window has no cell for shows its text values only (each shortened, at most 20 lines), never a
// dump of its data. Main thread only.
class KvDatabaseMergeQuestionTextCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionTextCell(const QRectF& frame = QRectF(),
                                           int presentationStyle = 0, QWidget* parent = nullptr);

  // A text is shown as given; a dictionary as its text values; anything else shows nothing.
  void setTextObject(const QVariant& object);
  QVariant textObject() const { return representingObject(); }
  QString shownText() const;

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

  static constexpr int kMaxDictionaryLines = 20;
  static constexpr int kMaxLineLength = 120;

 private:
  KvLabel* objectLabel_ = nullptr;  // child
};
