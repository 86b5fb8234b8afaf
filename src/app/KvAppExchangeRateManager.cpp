/*
 * Adapts a KvCExchangeRateManager, which it owns, to one open database. Saving and change marks
 * are passed straight on, while attaching a database hands over a folder path and a set of
 * functions instead of the database manager itself. Currencies come in as ISO codes and are looked
 * up in the registry before a rate is stored.
 */
#include "KvAppExchangeRateManager.h"

#include "KvCCurrencyManager.h"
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
  // The folder path is read once, here; the functions ask `manager` at each call through a plain
  // pointer, so it must live as long as they can be called.
  KvCExchangeRateManager::DatabaseAccess access;
  access.encryptedFilesFolderPath = manager->databaseEncryptedFilesURL().toLocalFile();
  access.passwordForResourceType = [manager](const QString& type) {
    return manager->passwordForResourceType(type);
  };
  access.isPasswordProtected = [manager] { return manager->isPasswordProtected(); };
  access.presentError = [manager](const KvErrorPtr& error) { manager->presentError(error); };
  m_manager->setDatabaseAccess(access);
}

bool KvAppExchangeRateManager::setUserExchangeRateFromToForDate(const kvp::Decimal& rate,
                                                                const QString& from,
                                                                const QString& to,
                                                                const QDateTime& date) {
  const std::shared_ptr<KvCCurrency> a = KvCCurrencyManager::sharedCurrencyForIsoCode(from);
  const std::shared_ptr<KvCCurrency> b = KvCCurrencyManager::sharedCurrencyForIsoCode(to);
  // An unknown currency, an invalid date or a rate that is NaN, zero or negative is refused before
  // anything is stored.
  if (!a || !b || !date.isValid() || rate.isNaN() || rate.sign() <= 0) return false;
  m_manager->setUserExchangeRateFromToForDate(rate, a.get(), b.get(), date);
  // Read back: the store may not have opened.
  const std::optional<kvp::Decimal> stored =
      m_manager->exchangeRateForDayFromToFallbackToCurrentCurrency(date, a.get(), b.get(), false);
  // True means that a positive rate is found for that day and pair; it is not compared with
  // `rate`.
  return stored && !stored->isNaN() && stored->sign() > 0;
}
