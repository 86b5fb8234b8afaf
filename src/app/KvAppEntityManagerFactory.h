#pragma once

#include "KvCLedgerEntityManagerFactory.h"

class QColor;
class QImage;

// The application's entity managers: the subsystems that are built so far replace the least
// behaviour of the base factory (the ledger's managers with the services of the built later
// subsystems, the exchange rates of each database, the contacts). The accounts and transactions
// managers it makes call back into it, so it must outlive every database it serves (the application
// delegate holds it for the process). Main thread only.
class KvAppEntityManagerFactory : public KvCLedgerEntityManagerFactory {
 public:
  // A KvAppLedgerServices of `manager`: exchange rates are per database, so each accounts
  // manager gets its own services.
  std::shared_ptr<KvCLedgerServicesInterface> newLedgerServices(
      KvCOpenDatabaseManager* manager) override;
  // The attachments manager of each transactions manager.
  std::unique_ptr<KvCMediaObjectsManagerInterface> newMediaObjectsManager(
      KvCTransactionsManager* transactions) override;
  // The contact manager of `manager`, finding address countries in the country registry.
  std::unique_ptr<KvCContactManagerInterface> newContactManager(
      KvCOpenDatabaseManager* manager) override;
  // The online banking of the database: its providers and account connections.
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override;
  std::unique_ptr<KvCExchangeRateManagerInterface> newExchangeRateManager(
      const QUrl& exchangeRateDBURL, KvCOpenDatabaseManager* manager) override;
  // A KvCStockManager whose rates take the same path as the ledger's (newLedgerServices) and
  // whose price charts are the chart library's data sources.
  std::unique_ptr<KvCStockManagerInterface> newStockManager(
      KvCOpenDatabaseManager* manager) override;
  // The currency registry's currency of the current locale (the main currency of a new
  // database); empty when the locale has none or the registry does not know it.
  QString currencyIsoCodeForCurrentLocale() override;
  // The category manager of the database.
  std::unique_ptr<KvCCategoryManagerInterface> newCategoryManager(
      KvCOpenDatabaseManager* manager) override;
  // The budget manager of the database, computing with the analysers.
  std::unique_ptr<KvCBudgetManagerInterface> newBudgetManager(
      KvCOpenDatabaseManager* manager) override;
  // The analyser manager of the database; its rates take the ledger's path (newLedgerServices).
  std::unique_ptr<KvCAnalyserManagerInterface> newAnalyserManager(
      KvCOpenDatabaseManager* manager) override;
  // The saved charts of the database.
  std::unique_ptr<KvCChartsManagerInterface> newChartsManager(
      KvCOpenDatabaseManager* manager) override;
  // The saved reports of the database (the ledger services drop their caches after changes).
  std::unique_ptr<KvCReportsManagerInterface> newReportsManager(
      KvCOpenDatabaseManager* manager) override;
  // The importer of a file of the queue's kind: CSV and MT940 into an account, QIF, OFX and
  // category files; null for CSV or MT940 without an account.
  std::unique_ptr<KvCImportManagerInterface> newImportManager(
      int kind, const QUrl& file, kvp::ManagedObject* account,
      KvCOpenDatabaseManager* manager) override;
  // The merge engine of two databases; its questions show built-in symbols as pictures.
  std::shared_ptr<KvCDatabaseMergeEngineInterface> newDatabaseMergeManager(
      const QUrl& databaseAURL, const QUrl& databaseBURL) override;
  // A built-in symbol ("bank" for "bank.svg") tinted with `color`, 64 points at ratio 2; null
  // when there is no such symbol.
  static QImage symbolPictureWithColor(const QString& name, const QColor& color);
  // The merge engine's pruning of old delete logs.
  bool deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
      KvErrorPtr* error, kvp::ManagedObjectContext* context) override;
  // The importer of a database of the previous major version.
  std::unique_ptr<Kavaro3DatabaseImportManagerInterface> newKavaro3DatabaseImportManager(
      const QUrl& url, const QUrl& databasesFolder) override;
};
