#include "KvAppEntityManagerFactory.h"

#include "KvAppExchangeRateManager.h"
#include "KvAppLedgerServices.h"
#include "KvCBudgetManager.h"
#include "KvCCategoryManager.h"
#include "KvCCurrencyManager.h"
#include "KvCMediaObjectsManager.h"

std::shared_ptr<KvCLedgerServicesInterface> KvAppEntityManagerFactory::newLedgerServices(
    KvCOpenDatabaseManager* manager) {
  return std::make_shared<KvAppLedgerServices>(manager);
}

std::unique_ptr<KvCMediaObjectsManagerInterface> KvAppEntityManagerFactory::newMediaObjectsManager(
    KvCTransactionsManager* transactions) {
  return std::make_unique<KvCMediaObjectsManager>(transactions);
}

std::unique_ptr<KvCExchangeRateManagerInterface> KvAppEntityManagerFactory::newExchangeRateManager(
    const QUrl& exchangeRateDBURL, KvCOpenDatabaseManager* manager) {
  auto exchangeRates = std::make_unique<KvAppExchangeRateManager>(exchangeRateDBURL.toLocalFile());
  exchangeRates->setOpenDBManager(manager);
  return exchangeRates;
}

QString KvAppEntityManagerFactory::currencyIsoCodeForCurrentLocale() {
  const std::shared_ptr<KvCCurrency> currency = KvCCurrencyManager::sharedManager().currencyForCurrentLocale();
  return currency ? currency->iso_code() : QString();
}

std::unique_ptr<KvCCategoryManagerInterface> KvAppEntityManagerFactory::newCategoryManager(
    KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCCategoryManager>(manager);
}

std::unique_ptr<KvCBudgetManagerInterface> KvAppEntityManagerFactory::newBudgetManager(KvCOpenDatabaseManager* manager) {
  return std::make_unique<KvCBudgetManager>(manager);
}
