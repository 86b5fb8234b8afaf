#pragma once

#include "KvCLedgerServicesInterface.h"

#include <QtCore/QPointer>

class KvCBudgetManager;
class KvCExchangeRateManager;
class KvCOnlineManager;
class KvCOpenDatabaseManager;

// The services of the later subsystems that one open database's accounts and transactions
// managers call, as far as those subsystems are built: exchange rates come from that database's
// own exchange-rate manager, currency codes, the locale's currency and countries from the
// process-wide currency and country registries, category callbacks and budget requests go to
// the database's category and budget managers, and the automatic contact assignment of chosen
// entries to its contact manager. Report caches are dropped through the database's reports manager;
// the online manager answers whether it exists and whether an account imports, removes
// account connections and starts synchronisations; its other hooks keep the least behaviour.
//
// One object serves one open database (rates are per database) and is owned by that database's
// accounts manager, which goes before the database's exchange-rate manager. The database is
// held weakly: once it is gone every rate question answers as if there were no exchange-rate
// manager. Main thread only. Copying is switched off.
class KvAppLedgerServices : public KvCLedgerServicesInterface {
 public:
  // `database` is not owned; null serves no exchange rates.
  explicit KvAppLedgerServices(KvCOpenDatabaseManager* database);
  ~KvAppLedgerServices() override;
  KvAppLedgerServices(const KvAppLedgerServices&) = delete;
  KvAppLedgerServices& operator=(const KvAppLedgerServices&) = delete;

  // The registry's ISO code for `code` in any letter case; "" for a code outside its table.
  QString currencyIsoCodeForCode(const QString& code) override;
  // The registry's currency of the current locale; "" when the locale has none it knows.
  QString currencyIsoCodeForCurrentLocale() override;
  // False (country untouched) for a code outside the country table.
  bool countryForIsoCode(const QString& isoCode, Country* country) override;

  // True while the database lives and its exchange-rate manager is the application's.
  bool hasExchangeRateManager() override;
  // The manager's current rate (cached, downloaded, else the rate stored for today); 0 when it
  // knows none, when a code is outside the registry or without a manager.
  kvp::Decimal currentExchangeRateFromTo(const QString& from, const QString& to) override;
  // The rate stored for the day of `day`, else the current rate; 0 as above, and for an invalid
  // day.
  kvp::Decimal exchangeRateForDayFromTo(const QDateTime& day, const QString& from,
                                        const QString& to) override;

  // Forwarded to the database's category and budget managers; nothing (no budgets) once the
  // database is closed or gone.
  void guiUpdateCategoryKeyPath(KvCDCategory* category, const QString& keyPath) override;
  QList<kvp::ManagedObject*> budgetsWithRelationsToAccounts(
      const QList<KvCDAccount*>& accounts) override;
  void updateBudgetsFromArray(const QList<kvp::ManagedObject*>& budgets) override;
  void updateBudgetsWithRelationsToAccounts(const QList<KvCDAccount*>& accounts) override;
  void updateBudgetsWithTagsAndRelationsToAccounts(const QList<KvCDAccount*>& accounts) override;
  // Runs the assignment of the database's contact manager over the entries (nothing once the
  // database is gone); a question it asks keeps its own state alive.
  void assignContactToEntriesError(const QList<KvCDBasisEntry*>& entries,
                                   KvErrorPtr* error) override;
  // The database's online manager, while the database lives.
  bool hasOnlineManager() override;
  void removeOnlineProviderConnectionForAccount(KvCDAccount* account) override;
  bool startOptimizedOnlineSyncForRelation(KvCDOnlineProviderRelation* relation,
                                           KvErrorPtr* error) override;
  bool isImportingForAccount(KvCDAccount* account) override;
  // The online manager's capability answers and bank directory (NO or empty without it).
  bool syncSupportedForAcount(KvCDAccount* account) override;
  bool isHBCICardAvailableForAccount(KvCDAccount* account) override;
  QString updAccountIDForAccountIDHbciProvider(const QString& accountID,
                                               kvp::ManagedObject* provider) override;
  QString serverURLForBankIDCountryHbciMedium(const QString& bankID, qint64 country,
                                              qint64 medium) override;
  // The bank's first allowed TAN method, in the order of its answer.
  std::optional<qint64> firstTanMethodForHBCIProvider(kvp::ManagedObject* provider) override;
  QVariantMap ofxAccountDictForAccount(KvCDAccount* account) override;
  // Drops the cached data of the database's reports (nothing once the database is gone).
  void cleanUpManagedReports() override;
  // Counted with the windows' counts in the session's statistics (BreloraStats).
  void incrementCounterForStatsKey(const QString& key) override;

 private:
  // The database's exchange-rate manager (made on first use by the database); null without one.
  KvCExchangeRateManager* exchangeRates() const;
  // The open database's budget manager; null once it is closed or gone.
  KvCBudgetManager* budgets() const;
  // The open database's online manager (made on first request); null once it is gone.
  KvCOnlineManager* onlineManager() const;

  QPointer<KvCOpenDatabaseManager> m_database;
};
