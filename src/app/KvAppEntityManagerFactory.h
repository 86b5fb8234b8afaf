#pragma once

#include "KvCLedgerEntityManagerFactory.h"

// The application's entity managers: the subsystems that are built so far replace the least
// behaviour of the base factory (the ledger's managers, the exchange rates of each database).
// Main thread only.
class KvAppEntityManagerFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCExchangeRateManagerInterface> newExchangeRateManager(const QUrl& exchangeRateDBURL,
                                                                          KvCOpenDatabaseManager* manager) override;
};
