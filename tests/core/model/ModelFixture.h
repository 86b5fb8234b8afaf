/*
 * Lets model tests run against a real store on disk while a fake open-database manager notes what
 * the context asks of it. The fixture builds coordinator, context and undo manager before each
 * test and hands the context a pointer to the recorder. Tests set the recorder's flag, folder and
 * password as input and read its lists as output. The recorder and the temporary folder outlast a
 * reopen within a test; object pointers do not, so fetch the objects again afterwards.
 */
#pragma once

#include "KvCManagedObjectContext.h"
#include "KvCMocUndoManager.h"
#include "KvCOpenDatabaseManagerInterface.h"

#include "Bundle.h"
#include "CryptStore.h"
#include "KvHelper.h"
#include "ManagedObjectModel.h"
#include "NotificationCenter.h"
#include "PersistentStoreCoordinator.h"
#include "QtPrinting.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

// Records every call the database context makes to the open database, in order.
class RecordingDatabase : public KvCOpenDatabaseManagerInterface {
 public:
  // Where a callback receives a collection, its size follows a colon: two added entries give
  // "transactionsAdded:2". Nothing here empties the list, so a test clears it just before the step
  // it measures.
  QStringList calls;
  bool importing = false;
  // Holds the latest error only and stays null until one is presented.
  KvErrorPtr presented;
  QString folder;  // base of the resource folders (empty: none)
  QString password;
  // Updates are kept as "path|key", deletions as the bare path.
  QStringList registeredUpdates, registeredDeletions;

  QUrl databaseAccountImagesURL() const override { return url(QStringLiteral("AccountImages")); }
  QUrl databaseContactImagesURL() const override { return url(QStringLiteral("ContactImages")); }
  QUrl databaseCategoryImagesURL() const override { return url(QStringLiteral("CategoryImages")); }
  QUrl databaseMediaObjectFilesURL() const override { return url(QStringLiteral("MediaFiles")); }
  QUrl databaseMediaObjectThumbnailFilesURL() const override {
    return url(QStringLiteral("Thumbnails"));
  }
  // Derives a name only and writes no file: "a.png" becomes "a.png.crypt".
  QString encryptedFilePathFor(const QString& path) const override {
    return path + QStringLiteral(".crypt");
  }
  QString passwordForResourceType(const QString&) const override { return password; }
  void registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(
      const QString& path, bool, const QString& key) override {
    registeredUpdates.append(path + QLatin1Char('|') + key);
  }
  void registerFileForDeletionAfterSave(const QString& path) override {
    registeredDeletions.append(path);
  }

  void presentError(const KvErrorPtr& error) override { presented = error; }
  bool isImportingForAnyAccount() const override { return importing; }

  void tellGuiToUpdateAllAccounts() override { calls << QStringLiteral("allAccounts"); }
  // The object and key path are dropped here, so a test can see that this update came, but not for
  // which account.
  void guiUpdateAccountKeyPath(KvCDAccount*, const QString&) override {
    calls << QStringLiteral("account");
  }
  void guiUpdateTransactionsAdded(const QList<KvCDEntry*>& e) override {
    calls << QStringLiteral("transactionsAdded:%1").arg(e.size());
  }
  void guiUpdateSplitsAdded(const QList<KvCDSplitEntry*>& s) override {
    calls << QStringLiteral("splitsAdded:%1").arg(s.size());
  }
  void guiUpdateTransactionsKeyPath(const QList<KvCDBasisEntry*>& e, const QString&) override {
    calls << QStringLiteral("transactions:%1").arg(e.size());
  }
  void guiUpdateForDayBalancesInSet(const QSet<KvCDDayBalance*>& d) override {
    calls << QStringLiteral("dayBalances:%1").arg(d.size());
  }
  void guiUpdateTransactionList() override { calls << QStringLiteral("transactionList"); }
  void guiUpdateCategoriesList() override { calls << QStringLiteral("categories"); }
  void guiUpdateStockLists() override { calls << QStringLiteral("stockLists"); }
  void guiUpdateStockEntryListsForAllStocks() override {
    calls << QStringLiteral("stockEntryLists");
  }
  void guiUpdateStockBuyListsForAllStocks() override { calls << QStringLiteral("stockBuyLists"); }
  void guiUpdateStockKeyPath(KvCDStock*, const QString&) override {
    calls << QStringLiteral("stock");
  }
  void guiUpdateAnalysesLists() override { calls << QStringLiteral("analysesLists"); }
  void guiUpdateChartKeyPath(KvCDChart*, const QString&) override {
    calls << QStringLiteral("chart");
  }
  void updateChart(KvCDChart*) override { calls << QStringLiteral("updateChart"); }
  void reloadContactsFromMOC() override { calls << QStringLiteral("reloadContacts"); }
  void guiUpdatePersonsList() override { calls << QStringLiteral("persons"); }
  void guiUpdateCompaniesList() override { calls << QStringLiteral("companies"); }
  void guiUpdateOnlineProviderAddedOrDeleted() override {
    calls << QStringLiteral("onlineProviders");
  }
  void guiUpdateBudgetKeyPath(KvCDBudget*, const QString&) override {
    calls << QStringLiteral("budget");
  }
  void updateAllBudgets() override { calls << QStringLiteral("allBudgets"); }
  void guiUpdateBudgetLists() override { calls << QStringLiteral("budgetLists"); }

 private:
  // Folder "/tmp/x" with name "Thumbnails" gives the file URL of /tmp/x/Thumbnails. The folder
  // itself is not created here.
  QUrl url(const QString& name) const {
    return folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
  }
};

// A database context on a CryptStore file in a temporary folder, with an undo manager.
class ModelFixture : public ::testing::Test {
 protected:
  // The function-local static is loaded on first use and then shared by every test in the process.
  static std::shared_ptr<const kvp::ManagedObjectModel> model() {
    static const auto model = kvp::ManagedObjectModel::fromFile(kvp::Bundle::pathForResource(
        QStringLiteral("Kavaro4_DataModel_3"), QStringLiteral("json"), QStringLiteral("model")));
    return model;
  }

  void SetUp() override { open(); }
  // The clock is set through a static function, so a fixed instant would otherwise carry over into
  // the next test.
  void TearDown() override { KvHelper::setCurrentDateProviderForTesting({}); }

  // The path stays the same for the whole test, which is how a reopen finds the data saved before.
  QString storePath() const { return m_folder.filePath(QStringLiteral("store.kvstore")); }

  // (Re)opens the store with a fresh context and undo manager.
  void open() {
    // Torn down in reverse order of construction: the undo manager was built on the raw context
    // pointer and must go before it. On the first call all three are null and nothing happens.
    undo.reset();
    context.reset();
    coordinator.reset();
    CryptStore::registerStoreType();
    coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model());
    kvp::StoreError error;
    // A failure returns from open() alone, with context and undo still null. When it happens in
    // SetUp(), GoogleTest does not run the test body.
    ASSERT_TRUE(coordinator->addPersistentStore(
        CryptStore::StoreType, QString(), QUrl::fromLocalFile(storePath()),
        {{CryptStore::PasswordOption, QStringLiteral("pw")}}, &error))
        << error.description().toStdString();
    context = std::make_unique<KvCManagedObjectContext>(&database);
    context->setPersistentStoreCoordinator(coordinator);
    undo = std::make_unique<KvCMocUndoManager>(context.get());
    context->setUndoManager(undo.get());
  }

  void save() {
    kvp::StoreError error;
    ASSERT_TRUE(context->save(&error)) << error.description().toStdString();
  }

  // The new undo manager knows no earlier steps. Calling open() without save() instead drops
  // unsaved changes.
  void saveAndReopen() {
    save();
    open();
  }

  // Closes the current undo group so that the next undo reverses exactly the changes so far.
  void endUndoStep() {
    // Processing comes first so that pending changes land in the group being closed, not in the
    // next one.
    context->processPendingChanges();
    undo->closeEventGroup();
  }

  // A failed fetch and one without matches both give an empty list.
  QList<kvp::ManagedObject*> fetchAll(const QString& entity,
                                      const QList<kvp::SortDescriptor>& sorts = {}) {
    kvp::FetchRequest request(context->entityForName(entity));
    request.setSortDescriptors(sorts);
    const auto result = context->executeFetchRequest(request);
    return result ? *result : QList<kvp::ManagedObject*>();
  }

  template <typename T>
  QList<T*> fetchAllAs(const QString& entity, const QList<kvp::SortDescriptor>& sorts = {}) {
    // An object of another class becomes a null entry, so size and order still match the plain
    // fetch.
    QList<T*> typed;
    for (kvp::ManagedObject* object : fetchAll(entity, sorts))
      typed.append(dynamic_cast<T*>(object));
    return typed;
  }

  // Sets the clock of the change stamps (and of "today") to a fixed instant.
  void setClock(const QDateTime& now) {
    // The instant is captured by value and holds until the next setClock() or TearDown().
    KvHelper::setCurrentDateProviderForTesting([now] { return now; });
  }

  // Keep this order: members are destroyed from last to first, so the undo manager goes before its
  // context, the context before the recorder it points to, and the folder last.
  QTemporaryDir m_folder;
  RecordingDatabase database;
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<KvCManagedObjectContext> context;
  std::unique_ptr<KvCMocUndoManager> undo;
};
