/*
 * Gives category tests a headless database with a real category manager and a recorder for its GUI
 * callbacks. The fixture opens a new database file in a temporary directory, deletes the starter
 * categories and then registers the recorder, so a test begins with no categories. Tests build
 * their trees with add() and book entries of -10 with entry(), both going through the managers
 * rather than creating objects directly. The manager pointers are borrowed from the open database
 * and are valid only until TearDown() resets it.
 */
#pragma once

#include "../transactions/LedgerTestSupport.h"

#include "KvCCategoryGuiProtocol.h"
#include "KvCCategoryManager.h"
#include "KvCDCategory.h"

#include "Bundle.h"

namespace categorytest {

using namespace ledgertest;

// The ledger's factory with the category manager.
class CategoryFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCCategoryManagerInterface> newCategoryManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCCategoryManager>(manager);
  }
};

class RecordingCategoryGui : public KvCCategoryGuiProtocol {
 public:
  QStringList calls;
  void categoryListUpdated() override { calls << "list"; }
  // The category name comes first, so a change of the key path "name" on a category now called
  // Food is logged as "Food:name".
  void updateCategoryKeyPath(KvCDCategory* category, const QString& keyPath) override {
    calls << category->name() + ":" + keyPath;
  }
  void categoryWillBeDeleted(KvCDCategory* category) override {
    calls << "delete:" + category->name();
  }
  void categoryManagerWillDeallocate(KvCCategoryManager*) override { calls << "dealloc"; }
};

// A database opened headless with the ledger's and the category manager; today pinned.
class CategoryFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The model is read from the source tree (the tests run in the source root).
    kvp::Bundle::setResourcesFolderForTesting(
        QDir(QStringLiteral(KV_RESOURCES_DIR)).absolutePath());
    // Pinned before the database is opened, so code that asks for the current date during opening
    // already gets 15 June 2026.
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Categories.kvdb"))),
        std::make_shared<CategoryFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_NE(tm, nullptr);
    cm = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    ASSERT_NE(cm, nullptr);
    // A new database comes with a starter set of categories; the tests build their own trees.
    for (KvCDCategory* category : cm->allCategories().value_or(QList<KvCDCategory*>()))
      context()->deleteObject(category);
    // The deletions are processed here, before the recorder is registered, so they do not show up
    // in gui.calls.
    context()->processPendingChanges();
    cm->addCategoryGuiController(&gui);
    account = accounts->addNewAccountToAccountList(nullptr);
    account->setCurrency(QStringLiteral("EUR"));
  }
  void TearDown() override {
    // gtest calls TearDown() even after a failed assertion in SetUp(), so cm and db may still be
    // null here. The recorder leaves the manager before the database closes.
    if (cm) cm->removeCategoryGuiController(&gui);
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  kvp::ManagedObjectContext* context() const { return db->managedObjectContext(); }
  KvCDCategory* add(const QString& name, KvCDCategory* parent = nullptr,
                    const QString& keyWords = QString()) {
    KvCDCategory* category = cm->addNewCategoryWithNameSuperCategory(name, parent);
    // A null string leaves the key words untouched, while an empty one is set.
    if (!keyWords.isNull()) category->setKey_words(keyWords);
    return category;
  }
  KvCDEntry* entry(KvCDCategory* category, const QString& title = QString()) {
    KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 10),
                                                                ledgertest::dec("-10"), account);
    if (category) e->setCategory(category);
    if (!title.isNull()) e->setTitle(title);
    return e;
  }
  static QStringList names(const QList<KvCDCategory*>& categories) {
    QStringList result;
    for (const KvCDCategory* category : categories) result << category->name();
    return result;
  }

  // Declared first and so destroyed last, after the database that has its file in it.
  QTemporaryDir dir;
  std::shared_ptr<RecordingServices> services;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCCategoryManager* cm = nullptr;
  KvCDAccount* account = nullptr;
  RecordingCategoryGui gui;
};

}  // namespace categorytest
