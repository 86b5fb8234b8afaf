#pragma once

#include "KvError.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class Kavaro3DatabaseImportManagerInterface;
class KvCAccountsManagerInterface;
class KvCAnalyserManagerInterface;
class KvCBudgetManagerInterface;
class KvCCategoryManagerInterface;
class KvCChartsManagerInterface;
class KvCContactManagerInterface;
class KvCDatabaseMergeEngineInterface;
class KvCExchangeRateManagerInterface;
class KvCImportManagerInterface;
class KvCOnlineManagerInterface;
class KvCOpenDatabaseManager;
class KvCReconcileManagerInterface;
class KvCReportsManagerInterface;
class KvCStockManagerInterface;

namespace kvp {
class ManagedObject;
class ManagedObjectContext;
}  // namespace kvp

// Makes the entity managers of one open database and answers the few questions the opening
// asks of subsystems built after this one (migration, merge, currencies, address book). The
// application installs a factory whose managers are the real ones; this base class makes
// managers with the least behaviour (their interfaces' defaults), so a database opens, saves
// and closes without those subsystems. Each manager receives the handle as a back reference it
// does not own. Main thread only.
class KvCEntityManagerFactory {
 public:
  KvCEntityManagerFactory() = default;
  virtual ~KvCEntityManagerFactory();
  KvCEntityManagerFactory(const KvCEntityManagerFactory&) = delete;
  KvCEntityManagerFactory& operator=(const KvCEntityManagerFactory&) = delete;

  // The factory start-up installs for those who ask outside an open database (the new-database
  // set-up names the standard accounts' holder through it), or the least default, this base
  // class (never null).
  static std::shared_ptr<KvCEntityManagerFactory> installed();
  // Replaces the installed factory; null brings back the least default.
  static void install(std::shared_ptr<KvCEntityManagerFactory> factory);

  virtual std::unique_ptr<KvCContactManagerInterface> newContactManager(
      KvCOpenDatabaseManager* manager);
  virtual std::unique_ptr<KvCAccountsManagerInterface> newAccountsManager(
      KvCOpenDatabaseManager* manager);
  virtual std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager);
  // `exchangeRateDBURL` is the package's "erData.kverdata"; the factory gives the manager the
  // handle with setOpenDBManager.
  virtual std::unique_ptr<KvCExchangeRateManagerInterface> newExchangeRateManager(
      const QUrl& exchangeRateDBURL, KvCOpenDatabaseManager* manager);
  virtual std::unique_ptr<KvCAnalyserManagerInterface> newAnalyserManager(
      KvCOpenDatabaseManager* manager);
  virtual std::unique_ptr<KvCCategoryManagerInterface> newCategoryManager(
      KvCOpenDatabaseManager* manager);
  virtual std::unique_ptr<KvCBudgetManagerInterface> newBudgetManager(
      KvCOpenDatabaseManager* manager);
  virtual std::unique_ptr<KvCStockManagerInterface> newStockManager(
      KvCOpenDatabaseManager* manager);
  virtual std::unique_ptr<KvCReconcileManagerInterface> newReconcileManager(
      KvCOpenDatabaseManager* manager);
  virtual std::unique_ptr<KvCChartsManagerInterface> newChartsManager(
      KvCOpenDatabaseManager* manager);
  virtual std::unique_ptr<KvCReportsManagerInterface> newReportsManager(
      KvCOpenDatabaseManager* manager);

  // An importer of one file of `kind` (KvCImportQueue::Kind) into `account` (may be null for
  // the kinds that need none); null when no importer can be made (the base class: none).
  virtual std::unique_ptr<KvCImportManagerInterface> newImportManager(
      int /*kind*/, const QUrl& /*file*/, kvp::ManagedObject* /*account*/,
      KvCOpenDatabaseManager* /*manager*/);

  // Migration of older models (KvCDatabaseMigrationManager): 0 nothing to do, 1 a migration
  // is needed, 2 wrong password.
  virtual int needsMigrationForDatabaseContainerURLWithPassword(const QUrl& url,
                                                                const QString& password,
                                                                KvCOpenDatabaseManager* manager);
  // Runs the migration: 0 failed (with the error), 1 done, 2 wrong password.
  virtual int standardMigrationToActualFormatForDatabaseContainerURL(
      const QUrl& url, const QString& password, KvCOpenDatabaseManager* manager, KvErrorPtr* error);
  // The merge's pruning of old delete logs; false with an error on failure.
  virtual bool deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
      KvErrorPtr* /*error*/, kvp::ManagedObjectContext* /*context*/) {
    return true;
  }
  // The ISO code of the current locale's currency; empty when the locale has none.
  virtual QString currencyIsoCodeForCurrentLocale();
  // The full name of the logged-in person; empty when unknown.
  virtual QString nameOfLoggedInPerson();
  // A new merge of database B into a copy of database A (package folders or store files); null
  // when no merge engine is installed (the base class).
  virtual std::shared_ptr<KvCDatabaseMergeEngineInterface> newDatabaseMergeManager(
      const QUrl& /*databaseAURL*/, const QUrl& /*databaseBURL*/) {
    return nullptr;
  }
  // The importer of the database package of the previous major version at `url`, whose
  // finished package goes into `databasesFolder`; null when this build cannot import one (the
  // base class).
  virtual std::unique_ptr<Kavaro3DatabaseImportManagerInterface> newKavaro3DatabaseImportManager(
      const QUrl& url, const QUrl& databasesFolder);
};
