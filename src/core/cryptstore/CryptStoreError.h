#pragma once

#include "StoreError.h"

#include <QtCore/QString>

class CryptStoreConnection;

// The error values the store reports: the connection's last SQLite error, and plain
// description errors of the store's own checks.
class CryptStoreError {
 public:
  static const QString SQLiteDomain;  // "NSSQLiteErrorDomain"
  static const QString MessageKey;    // "CryptStoreErrorMessage"

  // Null when the connection's last error code is 0; otherwise the SQLite code with the
  // SQLite message under MessageKey (no user info without a message).
  static kvp::StoreError sqliteError(const CryptStoreConnection& connection);
  static kvp::StoreError sqliteError(int code, const QString& message);
  // Code 0 with the text as description and failure reason (no user info for an empty text).
  static kvp::StoreError withDescription(const QString& description);

  // Puts `error` into the optional slot (an occupied slot receives it as a sub-error).
  static void report(kvp::StoreError* slot, const kvp::StoreError& error);
};
