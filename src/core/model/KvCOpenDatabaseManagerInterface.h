#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

class KvCDAccount;
class KvCDAnalysesList;
class KvCDBasisEntry;
class KvCDBudget;
class KvCDChart;
class KvCDDayBalance;
class KvCDEntry;
class KvCDOnlineProvider;
class KvCDReport;
class KvCDSplitEntry;
class KvCDStock;
class KvCDStockBuy;
class KvCDStockEntry;

namespace kvp {
class UndoManager;
}

// What the entity classes and the database context need of the open database they belong to:
// its resource folders and passwords, the registration of resource files for the next save,
// the database window's error display, the online manager's import state, and the GUI refresh
// calls of its entity managers after an undo or redo. The open-database manager implements
// it; each default here is what a database without that part does (no folders, no passwords,
// nothing registered, no import running, no manager to tell), so a context without a
// database behaves like one with no managers.
//
// Main thread only.
class KvCOpenDatabaseManagerInterface {
 public:
  virtual ~KvCOpenDatabaseManagerInterface() = default;

  // ---- Resource folders and files of the package (local file URLs; empty when unknown).
  virtual QUrl databaseAccountImagesURL() const { return {}; }
  virtual QUrl databaseContactImagesURL() const { return {}; }
  virtual QUrl databaseCategoryImagesURL() const { return {}; }
  virtual QUrl databaseMediaObjectFilesURL() const { return {}; }
  virtual QUrl databaseMediaObjectThumbnailFilesURL() const { return {}; }
  // The encrypted copy of a resource file of the package; empty when the file is not inside it.
  virtual QString encryptedFilePathFor(const QString& /*filePath*/) const { return {}; }
  // The password of a resource type ("AccountImages", "ContactImages", "CategoryImages",
  // "MediaFiles", …); empty without a database password.
  virtual QString passwordForResourceType(const QString& /*type*/) const { return {}; }
  // The next save encrypts (or deletes) the file.
  virtual void registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(
      const QString& /*filePath*/, bool /*encryptAgain*/, const QString& /*passwordKey*/) {}
  virtual void registerFileForDeletionAfterSave(const QString& /*filePath*/) {}
  // The files of a record whose deletion `undoManager` can take back (registered under
  // `undoTarget`): they stay while it can, so an undo after any number of saves finds them;
  // the first save after that step is gone (dropped, cleared, the database closing) deletes
  // them, unless it was undone. Without an undo manager or with its registration off, as
  // registerFileForDeletionAfterSave. The default registers them at once.
  virtual void registerFilesForDeletionOnceFinal(const QStringList& filePaths,
                                                 kvp::UndoManager* undoManager,
                                                 const void* undoTarget);

  // Shows the error in the database window (the default logs it).
  virtual void presentError(const KvErrorPtr& error);
  // True while an online import runs for any account of the database.
  virtual bool isImportingForAnyAccount() const { return false; }

  // ---- GUI refresh of the entity managers after an undo or redo. The implementation
  // forwards each call to the manager named in the comment when that manager exists and
  // drops it otherwise. A null key path means "everything of the object".
  // Accounts manager.
  virtual void tellGuiToUpdateAllAccounts() {}
  virtual void guiUpdateAccountKeyPath(KvCDAccount* /*account*/, const QString& /*keyPath*/) {}
  // Transactions manager (the accounts manager's `transactionsManager`).
  virtual void guiUpdateTransactionsAdded(const QList<KvCDEntry*>& /*entries*/) {}
  virtual void guiUpdateSplitsAdded(const QList<KvCDSplitEntry*>& /*splits*/) {}
  virtual void guiUpdateTransactionsKeyPath(const QList<KvCDBasisEntry*>& /*entries*/,
                                            const QString& /*keyPath*/) {}
  virtual void guiUpdateForDayBalancesInSet(const QSet<KvCDDayBalance*>& /*dayBalances*/) {}
  virtual void guiUpdateTransactionList() {}
  // Category manager.
  virtual void guiUpdateCategoriesList() {}
  // Stock manager.
  virtual void guiUpdateStockLists() {}
  virtual void guiUpdateStockEntryListsForAllStocks() {}
  virtual void guiUpdateStockBuyListsForAllStocks() {}
  virtual void guiUpdateStockKeyPath(KvCDStock* /*stock*/, const QString& /*keyPath*/) {}
  virtual void guiUpdateStockEntryKeyPath(KvCDStockEntry* /*entry*/, const QString& /*keyPath*/) {}
  virtual void guiUpdateStockBuyKeyPath(KvCDStockBuy* /*buy*/, const QString& /*keyPath*/) {}
  // Charts manager.
  virtual void guiUpdateAnalysesLists() {}
  virtual void guiUpdateChartKeyPath(KvCDChart* /*chart*/, const QString& /*keyPath*/) {}
  virtual void updateChart(KvCDChart* /*chart*/) {}
  virtual void guiUpdateAnalysesListKeyPath(KvCDAnalysesList* /*list*/,
                                            const QString& /*keyPath*/) {}
  // Reports manager.
  virtual void guiUpdateReportKeyPath(KvCDReport* /*report*/, const QString& /*keyPath*/) {}
  virtual void updateReport(KvCDReport* /*report*/) {}
  // Contact manager.
  virtual void reloadContactsFromMOC() {}
  virtual void guiUpdatePersonsList() {}
  virtual void guiUpdateCompaniesList() {}
  // Online manager.
  virtual void guiUpdateOnlineProviderAddedOrDeleted() {}
  virtual void guiUpdateOnlineProviderKeyPath(KvCDOnlineProvider* /*provider*/,
                                              const QString& /*keyPath*/) {}
  // Budget manager.
  virtual void guiUpdateBudgetKeyPath(KvCDBudget* /*budget*/, const QString& /*keyPath*/) {}
  virtual void updateAllBudgets() {}
  virtual void guiUpdateBudgetLists() {}
};
