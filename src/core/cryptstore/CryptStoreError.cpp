/*
 * Builds the store's error values from an SQLite code and message or from a plain description, and
 * puts them into a caller's error slot. Code 0 gives a null error, which report passes over, so a
 * call that succeeded leaves the slot as it was.
 */
#include "CryptStoreError.h"

#include "CryptStoreConnection.h"

const QString CryptStoreError::SQLiteDomain = QStringLiteral("NSSQLiteErrorDomain");
const QString CryptStoreError::MessageKey = QStringLiteral("CryptStoreErrorMessage");

kvp::StoreError CryptStoreError::sqliteError(const CryptStoreConnection& connection) {
  return sqliteError(connection.lastErrorCode(), connection.lastErrorMessage());
}

kvp::StoreError CryptStoreError::sqliteError(int code, const QString& message) {
  if (code == 0) return {};
  QVariantMap userInfo;
  if (!message.isEmpty()) userInfo.insert(MessageKey, message);
  return kvp::StoreError(SQLiteDomain, code, userInfo);
}

kvp::StoreError CryptStoreError::withDescription(const QString& description) {
  QVariantMap userInfo;
  if (!description.isEmpty()) {
    userInfo.insert(kvp::StoreError::LocalizedDescriptionKey, description);
    // The same text goes under both keys, so a reader of either one finds it.
    userInfo.insert(kvp::SystemError::LocalizedFailureReasonErrorKey, description);
  }
  return kvp::StoreError(kvp::SystemError::CocoaErrorDomain, 0, userInfo);
}

void CryptStoreError::report(kvp::StoreError* slot, const kvp::StoreError& error) {
  if (!error.isNull()) kvp::StoreError::report(slot, error);
}
