#pragma once

#include "KvMergeContactAddressView.h"
#include "KvMergeContactRecordsCell.h"

// The addresses of a contact in the merge window, or one address as a question of its own.
class KvMergeContactAddressesCell : public KvMergeContactRecordsCell<KvMergeContactAddressView> {
 public:
  using KvMergeContactRecordsCell::KvMergeContactRecordsCell;
  void setAddresses(const QList<QVariantMap>& addresses, const QString& property = QString()) {
    setRecords(addresses, property);
  }
};
