#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvDescriptionTitleView;
class KvImageView;

// Shows one attachment of a merge question: its title, the kind of file and a preview picture.
// The property "title" is outlined. Main thread only.
class KvDatabaseMergeQuestionMediaObjectCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionMediaObjectCell(const QRectF& frame = QRectF(),
                                                  int presentationStyle = 0,
                                                  QWidget* parent = nullptr);

  // `userInfo` may hold the preview under "mediaObjectImage".
  void setMediaObject(const QVariant& media, const QString& property,
                      const std::optional<QVariantMap>& userInfo, bool asContextCell = false);
  static QString localizedFileSpecifierForObjectType(qint64 type);

  KvDescriptionTitleView* titleView() const { return titleView_; }
  KvDescriptionTitleView* typeView() const { return typeView_; }
  KvImageView* previewImageView() const { return previewView_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  KvDescriptionTitleView* titleView_ = nullptr;
  KvDescriptionTitleView* typeView_ = nullptr;
  KvLabel* previewLabel_ = nullptr;
  KvImageView* previewView_ = nullptr;
};
