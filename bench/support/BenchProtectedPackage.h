#pragma once

#include "KvCOpenDatabaseManager.h"

#include "Decimal.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

namespace kvbench {

// Writes a database package of the standard contents with `entryCount` plain entries, protected
// by `password` (so it has a key file as well as an encrypted store), and waits until its
// encryption thread is done. `beforeClose` may add files while the database is still open.
template <typename BeforeClose>
bool writeProtectedPackage(const QUrl& packageURL, int entryCount, const QString& password,
                           BeforeClose&& beforeClose) {
  KvCOpenDatabaseManager db(packageURL);
  if (!db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr)) return false;
  kvp::ManagedObjectContext* context = db.managedObjectContext();
  for (int i = 0; i < entryCount; ++i) {
    kvp::ManagedObject* entry = context->insertNewObjectForEntityForName(QStringLiteral("Entry"));
    entry->setValueForKey(QVariant::fromValue(kvp::Decimal(i)), QStringLiteral("amount"));
    entry->setValueForKey(QStringLiteral("Entry %1").arg(i), QStringLiteral("title"));
  }
  if (!db.saveChanges(nullptr) ||
      !db.setNewPasswordWithOldPasswordError(password, QString(), nullptr))
    return false;
  db.waitForCryptAndSyncThread();
  const bool added = beforeClose(db);
  db.closeDatabase();
  return added;
}

inline bool writeProtectedPackage(const QUrl& packageURL, int entryCount, const QString& password) {
  return writeProtectedPackage(packageURL, entryCount, password,
                               [](KvCOpenDatabaseManager&) { return true; });
}

}  // namespace kvbench
