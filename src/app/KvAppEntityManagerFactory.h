#pragma once

#include "KvCEntityManagerFactory.h"

// The application's entity managers: the subsystems that are built so far replace the least
// behaviour of the base factory (the exchange rates of each database). Main thread only.
class KvAppEntityManagerFactory : public KvCEntityManagerFactory {
 public:
  std::unique_ptr<KvCExchangeRateManagerInterface> newExchangeRateManager(const QUrl& exchangeRateDBURL,
                                                                          KvCOpenDatabaseManager* manager) override;
};
