#include "KvAppEntityManagerFactory.h"

#include "KvAppExchangeRateManager.h"
#include "KvAppLedgerServices.h"
#include "KvCAccountsManager.h"
#include "KvCCurrencyManager.h"
#include "KvCMediaObjectsManagerInterface.h"
#include "KvCTransactionsManager.h"

std::unique_ptr<KvCAccountsManagerInterface> KvAppEntityManagerFactory::newAccountsManager(
    KvCOpenDatabaseManager* manager) {
  // The same managers as the ledger's factory makes; only the services differ per database.
  return std::make_unique<KvCAccountsManager>(
      manager, std::make_shared<KvAppLedgerServices>(manager), [this](KvCAccountsManager* accounts) {
        return std::unique_ptr<KvCTransactionsManagerInterface>(std::make_unique<KvCTransactionsManager>(
            accounts, [this](KvCTransactionsManager* transactions) { return newMediaObjectsManager(transactions); }));
      });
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
