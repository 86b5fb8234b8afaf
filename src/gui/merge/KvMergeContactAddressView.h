#pragma once

#include "KvMergeContactRecordView.h"

// One address of a contact in the merge window: street, postcode, city, state and country, one
// line each and only when not empty. As a sub-cell compact and left-aligned, else 20 pt and
// centred. Main thread only.
class KvMergeContactAddressView : public KvMergeContactRecordView {
 public:
  explicit KvMergeContactAddressView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  void setAddressObject(const std::optional<QVariantMap>& address) { setRecord(address); }
  const std::optional<QVariantMap>& addressObject() const { return record(); }
  // The label of "street", "zip", "city", "state" or "country" comes from viewForProperty.

 protected:
  QStringList valuesOfRecord(const QVariant& record) const override;
};
