#pragma once

#include <QtCore/QVariantMap>

#include "KvView.h"

class KvLabel;

// One bank account of a contact in the merge window: account number, bank code, IBAN and BIC as
// caption–value rows, then bank name and country, each only when not empty. As a sub-cell
// compact and left-aligned, else 20 pt and centred. Main thread only.
class KvMergeContactAccountRelationshipView : public KvView {
 public:
  explicit KvMergeContactAccountRelationshipView(const QRectF& frame = QRectF(),
                                                 QWidget* parent = nullptr);

  void setAccountRelationship(const std::optional<QVariantMap>& relationship);
  const std::optional<QVariantMap>& accountRelationship() const { return relationship_; }
  void setRecord(const QVariantMap& record) { setAccountRelationship(record); }
  bool isSubCell() const { return isSubCell_; }
  void setIsSubCell(bool on);
  // The value label of "account_id", "bank_id", "iban", "bic", "bank_name" or "country".
  KvLabel* viewForProperty(const QString& property) const;
  // "caption value" per row, then bank name and country.
  QStringList shownLines() const;

  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 private:
  void update();
  void updateLabel();
  KvLabel* label();

  std::optional<QVariantMap> relationship_;
  KvLabel* headers_[4] = {};
  KvLabel* values_[6] = {};  // account number, bank code, IBAN, BIC, bank name, country
  bool isSubCell_ = false;
};
