#pragma once

#include "KvMergeContactRecordView.h"

// One bank account of a contact in the merge window: account number, bank code, IBAN and BIC as
// caption–value rows, then bank name and country, each only when not empty. As a sub-cell
// compact and left-aligned, else 20 pt and centred (the country keeps its own alignment). Main
// thread only.
class KvMergeContactAccountRelationshipView : public KvMergeContactRecordView {
 public:
  explicit KvMergeContactAccountRelationshipView(const QRectF& frame = QRectF(),
                                                 QWidget* parent = nullptr);

  void setAccountRelationship(const std::optional<QVariantMap>& relationship) {
    setRecord(relationship);
  }
  const std::optional<QVariantMap>& accountRelationship() const { return record(); }
  // The value label of "account_id", "bank_id", "iban", "bic", "bank_name" or "country" comes
  // from viewForProperty; shownLines gives "caption value" per row, then bank name and country.

 protected:
  QStringList valuesOfRecord(const QVariant& record) const override;
};
