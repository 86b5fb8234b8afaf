#include "KvAppEntityManagerFactory.h"

#include "KvAppExchangeRateManager.h"

std::unique_ptr<KvCExchangeRateManagerInterface> KvAppEntityManagerFactory::newExchangeRateManager(
    const QUrl& exchangeRateDBURL, KvCOpenDatabaseManager* manager) {
  auto exchangeRates = std::make_unique<KvAppExchangeRateManager>(exchangeRateDBURL.toLocalFile());
  exchangeRates->setOpenDBManager(manager);
  return exchangeRates;
}
