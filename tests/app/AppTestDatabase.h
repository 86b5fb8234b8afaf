#pragma once

#include <QtCore/QDir>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <memory>

#include "KvAppServices.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "WindowFocus.h"

namespace kvtest {

// The database list's window, or null before it was first shown.
inline QWidget* databaseListWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String("KvDatabaseManagerWindow")) return top;
  return nullptr;
}

// Whether the database list stands in front with the keys.
inline bool databaseListInFront() { return holdsTheKeys(databaseListWindow()); }

// What a first start finds: no folder of the program's own and no database to open again.
inline void forgetEarlierRuns() {
  QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      KvCDatabaseManager::kOpenLastDatabaseKey);
}

// The database windows lay out on a 1920 x 1080 screen below a 25-pixel menu bar, whatever the
// machine's; setScreenFramesForTesting(std::nullopt) gives the real screen back.
inline void useTestScreenFrames() {
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
}

// The application as the program's start leaves it: its services installed, launched, and the
// database list, which comes forward a moment after the start, in front.
inline std::unique_ptr<KvOsxAppDelegate> launchApplication() {
  KvAppServices::installServices();
  auto delegate = std::make_unique<KvOsxAppDelegate>();
  delegate->applicationDidFinishLaunching();
  if (!waitUntil(databaseListInFront)) ADD_FAILURE() << "the database list did not come forward";
  return delegate;
}

// Ends the application as a user quits it, once every open database has written its file.
inline void quitApplication(std::unique_ptr<KvOsxAppDelegate>& delegate) {
  if (!delegate) return;
  if (KvCDatabaseManager* databases = delegate->mainAppManager()->theDatabaseManager())
    for (const QUrl& open : databases->openDatabaseURLs())
      if (KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(open))
        database->waitForCryptAndSyncThread();
  delegate->terminate();
  delegate.reset();
}

// A new database `name` protected by `password`, written out and closed: what a user has after
// creating it and closing its window, with the database list come forward again. Reports through
// gtest; the URL is empty on failure.
// The list comes forward a moment after the start and a moment after the last open database
// closed. Both are waited for here: coming later, it would take the keys from the window a test
// has brought to the front meanwhile.
inline QUrl createProtectedDatabase(KvCDatabaseManager* databases, const QString& name,
                                    const QString& password) {
  if (!databaseListWindow() && !waitUntil(databaseListInFront)) {
    ADD_FAILURE() << "the database list did not come forward after the start";
    return {};
  }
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
  // The user closed the list meanwhile: so it is in front again only once it came forward.
  if (QWidget* list = databaseListWindow()) list->close();
  databases->closeDatabaseAtURL(url);
  if (!waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); })) {
    ADD_FAILURE() << "the database did not close";
    return {};
  }
  if (databases->openDatabaseURLs().isEmpty() && !waitUntil(databaseListInFront)) {
    ADD_FAILURE() << "the database list did not come forward after the database closed";
    return {};
  }
  return url;
}

// A new database `name` protected by `password`, opened again with it as a user does; `url` is
// where it lies. Reports through gtest; null on failure.
inline KvCOpenDatabaseManager* openNewProtectedDatabase(KvCDatabaseManager* databases,
                                                        const QString& name,
                                                        const QString& password, QUrl& url) {
  url = createProtectedDatabase(databases, name, password);
  if (url.isEmpty()) return nullptr;
  if (!databases->openDatabaseAtURLWithPassword(url, password)) {
    ADD_FAILURE() << "the database did not open with its password";
    return nullptr;
  }
  KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
  if (!db) ADD_FAILURE() << "the opened database has no manager";
  return db;
}

}  // namespace kvtest
