/*
 * Builds errors of the object graph's domain and collects several failures in one caller-supplied
 * slot.
 */
#include "StoreError.h"

namespace kvp {

const QString StoreError::ObjectGraphDomain = QStringLiteral("ObjectGraphErrorDomain");

StoreError StoreError::withDescription(const QString& description, qint64 code) {
  QVariantMap info;
  // Only a null description leaves the user info empty; an empty, non-null one is still stored.
  if (!description.isNull()) {
    info.insert(LocalizedDescriptionKey, description);
    info.insert(LocalizedFailureReasonErrorKey, description);
  }
  return StoreError(ObjectGraphDomain, code, info);
}

void StoreError::report(StoreError* slot, const StoreError& error) {
  if (!slot) return;
  if (slot->isNull())
    *slot = error;
  else
    slot->addSubError(error);
}

}  // namespace kvp
