#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvImageView;

// Shows one account of a merge question: picture, title, a rule, its settings (currency, start
// balance, included in funds, old account, comment, colour marking, colour) and its bank data
// under a heading; embedded (style 1) only a small picture and the title. A context cell leaves
// the named property's row out; an A or B cell outlines it. Main thread only.
class KvDatabaseMergeQuestionAccountCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionAccountCell(const QRectF& frame = QRectF(),
                                              int presentationStyle = 0, QWidget* parent = nullptr);

  // `userInfo` may hold the account's own picture under "accountImage".
  void setAccountObject(const QVariant& account, const QString& property,
                        const std::optional<QVariantMap>& userInfo, bool asContextCell = false);
  // The value of property index 0–17 of a coded account, of its expected kind; null otherwise.
  static QVariant propertyObjectForAccountObject(const QVariant& account, int index);

  KvLabel* titleLabel() const { return titleLabel_; }
  KvImageView* imageView() const { return imageView_; }
  KvLabel* labelForProperty(const QString& property) const;

  void cleanUpForReuse() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  KvImageView* imageView_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvView* borderView_ = nullptr;
  KvView* colorView_ = nullptr;
  // Settings rows in layout order: currency, start balance, included, old account, comment,
  // colour marking.
  KvLabel* settings_[6] = {};
  KvLabel* dataHeading_ = nullptr;
  // Bank data in layout order: holder, account number, bank code, IBAN, BIC, bank name,
  // homepage, city, country.
  KvLabel* bankData_[9] = {};
};
