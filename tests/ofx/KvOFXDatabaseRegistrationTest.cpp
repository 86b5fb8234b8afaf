// Opening and closing a database register and unregister its context key with the OFX facade.
#include "../core/database/DatabaseManagerTestSupport.h"
#include "KavaroOFXController.h"
#include "KvCBankingContextKeyRegistrar.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOFXCacheController.h"
#include "KvOFXContextKeyRegistrar.h"
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

using namespace std::chrono_literals;

TEST(KvOFXDatabaseRegistration, OpenRegistersTheOFXFolderAndCloseUnregisters) {
  // Clear what an earlier run left behind, so that the key list checked below can hold only the
  // database created here.
  QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
  auto cache = std::make_shared<KvOFXCacheController>(20ms);
  KavaroOFXController facade(cache, KvCTransportSettings());
  const auto registrar = std::make_shared<KvOFXContextKeyRegistrar>(&facade);
  // The registrar has to be installed before the database is opened: the manager is never handed
  // the facade, so the registrar is its only way to reach it.
  KvCBankingContextKeyRegistrar::install(registrar);
  int unregistered = 0;
  // Only notifications sent by this facade are counted. The lambda keeps a reference to the local
  // counter, so the observer must be removed before the test returns.
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      "KvOFXContextKeyUnregisteredNotification", &facade,
      [&unregistered](const kvp::Notification&) { ++unregistered; });

  dbtest::RecordingMainGui gui;
  auto main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
  ASSERT_TRUE(main);
  KvCDatabaseManager* manager = main->theDatabaseManager();
  const QUrl url = manager->createNewDatabaseWithName("Banking");
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
  const auto handle = manager->openDatabaseManagerForURL(url);
  const QString key = handle->contextKey();
  ASSERT_FALSE(key.isEmpty());
  ASSERT_TRUE(facade.managedContextKeys());
  // The whole list is compared, so a second key or a duplicate of this one would fail too.
  EXPECT_EQ(*facade.managedContextKeys(), QStringList{key});
  EXPECT_EQ(cache->fiProfileSavePathForContextKey(key),
            QDir(handle->databaseOFXURL().toLocalFile()).filePath("FIProfiles"));

  manager->closeDatabaseAtURL(url);
  // Checked before closeAllOpenDatabases runs, so the single notification belongs to closing this
  // URL.
  EXPECT_EQ(unregistered, 1);
  EXPECT_TRUE(facade.managedContextKeys()->isEmpty());
  EXPECT_FALSE(cache->fiProfileSavePathForContextKey(key));

  manager->closeAllOpenDatabases();
  main.reset();
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  KvCBankingContextKeyRegistrar::remove(registrar);
}
