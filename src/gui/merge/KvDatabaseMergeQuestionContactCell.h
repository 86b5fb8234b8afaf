#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvImageView;
class KvMergeContactAccountRelationshipsCell;
class KvMergeContactAddressesCell;
class KvMergeContactNamesMailsPhonesCell;

// Shows one contact of a merge question. An A or B cell shows the header (picture, name,
// nickname, a rule) and below it only the element the question is about, outlined; a context
// cell shows the header and everything else the contact has, leaving that element out; without
// a property every section shows. Embedded (style 1) it is a one-line picture and name. Main
// thread only.
class KvDatabaseMergeQuestionContactCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionContactCell(const QRectF& frame = QRectF(),
                                              int presentationStyle = 0, QWidget* parent = nullptr);

  // `userInfo` may hold the contact's stored picture under "contactImage".
  void setContact(const QVariant& contact, const QString& property,
                  const std::optional<QVariantMap>& userInfo, bool asContextCell = false);

  KvLabel* nameLabel() const { return nameLabel_; }
  KvLabel* singleNameLabel() const { return singleNameLabel_; }
  KvLabel* keywordsLabel() const { return keywordsLabel_; }
  KvLabel* commentLabel() const { return commentLabel_; }
  KvImageView* imageView() const { return imageView_; }
  KvMergeContactNamesMailsPhonesCell* emailsCell() const { return emailsCell_; }
  KvMergeContactAddressesCell* addressesCell() const { return addressesCell_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  QList<QWidget*> bodyInOrder() const;

  KvImageView* imageView_ = nullptr;
  KvLabel* nameLabel_ = nullptr;
  KvLabel* nickNameLabel_ = nullptr;
  KvLabel* personCompanyLabel_ = nullptr;
  KvView* borderView_ = nullptr;
  KvMergeContactAccountRelationshipsCell* relationshipsCell_ = nullptr;
  KvMergeContactAddressesCell* addressesCell_ = nullptr;
  KvMergeContactNamesMailsPhonesCell* otherNamesCell_ = nullptr;
  KvMergeContactNamesMailsPhonesCell* emailsCell_ = nullptr;
  KvMergeContactNamesMailsPhonesCell* phonesCell_ = nullptr;
  KvLabel* keywordsLabel_ = nullptr;
  KvLabel* commentLabel_ = nullptr;
  KvView* colorView_ = nullptr;
  KvLabel* singleNameLabel_ = nullptr;
  KvImageView* extraImageView_ = nullptr;
};
