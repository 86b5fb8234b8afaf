#pragma once

#include "KvCExchangeRateManagerInterface.h"

#include <memory>

class KvCExchangeRateManager;

// The exchange-rate manager of one open database as the open database drives it: the store
// "erData.kverdata" of the package, whose encrypted copy uses the key-file password
// "ExchangeRateDB" and is written only while the database is password-protected.
// Main thread only; the open database owns it.
class KvAppExchangeRateManager : public KvCExchangeRateManagerInterface {
 public:
  explicit KvAppExchangeRateManager(const QString& exchangeRateDBPath);
  ~KvAppExchangeRateManager() override;

  bool saveForiCloudSync(KvErrorPtr* error) override;
  void setHasSyncableChanges() override;
  // Gives the manager the handle's encrypted folder, resource passwords, protection state and
  // error presentation; null takes them away.
  void setOpenDBManager(KvCOpenDatabaseManager* manager) override;
  bool setUserExchangeRateFromToForDate(const kvp::Decimal& rate, const QString& from,
                                        const QString& to, const QDateTime& date) override;

  KvCExchangeRateManager* manager() const { return m_manager.get(); }

 private:
  std::unique_ptr<KvCExchangeRateManager> m_manager;
};
