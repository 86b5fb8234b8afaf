#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include "KvCDatabaseManager.h"
#include "KvCOpenDatabaseManager.h"
#include "TestEnvironment.h"

namespace kvtest {

// A new database `name` protected by `password`, written out and closed: what a user has after
// creating it and closing its window. Reports through gtest; the URL is empty on failure.
inline QUrl createProtectedDatabase(KvCDatabaseManager* databases, const QString& name,
                                    const QString& password) {
  const QUrl url = databases->createNewDatabaseWithName(name);
  if (!databases->openDatabaseAtURL(url)) {
    ADD_FAILURE() << "the new database did not open";
    return {};
  }
  KvCOpenDatabaseManager* created = databases->openDatabaseManagerForURL(url);
  KvErrorPtr error;
  if (!created || !created->setNewPasswordWithOldPasswordError(password, QString(), &error)) {
    ADD_FAILURE() << "the password was not set";
    return {};
  }
  created->waitForCryptAndSyncThread();
  databases->closeDatabaseAtURL(url);
  if (!waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); })) {
    ADD_FAILURE() << "the database did not close";
    return {};
  }
  return url;
}

}  // namespace kvtest
