#include "KvAppEntityManagerFactory.h"

#include "KvAppExchangeRateManager.h"
#include "KvAppLedgerServices.h"
#include "KvCCurrencyManager.h"
#include "KvCStockManager.h"

std::shared_ptr<KvCLedgerServicesInterface> KvAppEntityManagerFactory::newLedgerServices(
    KvCOpenDatabaseManager* manager) {
  return std::make_shared<KvAppLedgerServices>(manager);
}

std::unique_ptr<KvCExchangeRateManagerInterface> KvAppEntityManagerFactory::newExchangeRateManager(
    const QUrl& exchangeRateDBURL, KvCOpenDatabaseManager* manager) {
  auto exchangeRates = std::make_unique<KvAppExchangeRateManager>(exchangeRateDBURL.toLocalFile());
  exchangeRates->setOpenDBManager(manager);
  return exchangeRates;
}

std::unique_ptr<KvCStockManagerInterface> KvAppEntityManagerFactory::newStockManager(KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCStockManager>(manager, newLedgerServices(manager));
}

QString KvAppEntityManagerFactory::currencyIsoCodeForCurrentLocale() {
  const std::shared_ptr<KvCCurrency> currency = KvCCurrencyManager::sharedManager().currencyForCurrentLocale();
  return currency ? currency->iso_code() : QString();
}
