#pragma once

#include "KvMergeContactAccountRelationshipView.h"
#include "KvMergeContactRecordsCell.h"

// The bank accounts of a contact in the merge window, or one of them as a question of its own.
class KvMergeContactAccountRelationshipsCell
    : public KvMergeContactRecordsCell<KvMergeContactAccountRelationshipView> {
 public:
  using KvMergeContactRecordsCell::KvMergeContactRecordsCell;
  void setAccountRelationships(const QList<QVariantMap>& relationships,
                               const QString& property = QString()) {
    setRecords(relationships, property);
  }
};
