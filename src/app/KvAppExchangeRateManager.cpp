#include "KvAppExchangeRateManager.h"

#include "KvCExchangeRateManager.h"
#include "KvCOpenDatabaseManager.h"

KvAppExchangeRateManager::KvAppExchangeRateManager(const QString& exchangeRateDBPath)
    : m_manager(std::make_unique<KvCExchangeRateManager>(exchangeRateDBPath)) {}

KvAppExchangeRateManager::~KvAppExchangeRateManager() = default;

bool KvAppExchangeRateManager::saveForiCloudSync(KvErrorPtr* error) {
  return m_manager->saveForiCloudSync(error);
}

void KvAppExchangeRateManager::setHasSyncableChanges() { m_manager->setHasSyncableChanges(); }

void KvAppExchangeRateManager::setOpenDBManager(KvCOpenDatabaseManager* manager) {
  if (!manager) {
    m_manager->setDatabaseAccess(std::nullopt);
    return;
  }
  KvCExchangeRateManager::DatabaseAccess access;
  access.encryptedFilesFolderPath = manager->databaseEncryptedFilesURL().toLocalFile();
  access.passwordForResourceType = [manager](const QString& type) {
    return manager->passwordForResourceType(type);
  };
  access.isPasswordProtected = [manager] { return manager->isPasswordProtected(); };
  access.presentError = [manager](const KvErrorPtr& error) { manager->presentError(error); };
  m_manager->setDatabaseAccess(access);
}
