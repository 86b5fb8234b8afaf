#pragma once

#include <benchmark/benchmark.h>

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTime>
#include <QtCore/QUrl>

#include <memory>
#include <random>

#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

namespace kvbench {

// The entity managers a file import works with: the ledger's and the categories.
class ImportFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCCategoryManagerInterface> newCategoryManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCCategoryManager>(manager);
  }
};

// An unprotected database the imports of a benchmark go into; removed with the object.
struct ImportLedger {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCTransactionsManager* tm = nullptr;
  KvCAccountsManager* accounts = nullptr;
};

// A new database `fileName`, with no undo, whose one euro account holds `existing` entries of
// 2010 to 2023 carrying import identifiers (the same for every run), saved.
inline std::unique_ptr<ImportLedger> importLedgerWithAccount(const char* fileName, int existing,
                                                             KvCDAccount** account) {
  auto ledger = std::make_unique<ImportLedger>();
  ledger->db = std::make_unique<KvCOpenDatabaseManager>(
      QUrl::fromLocalFile(QDir(ledger->dir.path()).filePath(QString::fromUtf8(fileName))),
      std::make_shared<ImportFactory>());
  ledger->db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
  ledger->db->managedObjectContext()->undoManager()->disableUndoRegistration();
  ledger->accounts = dynamic_cast<KvCAccountsManager*>(ledger->db->accountsManager());
  ledger->tm = dynamic_cast<KvCTransactionsManager*>(ledger->accounts->transactionsManager());
  *account = ledger->accounts->addNewAccountToAccountList(nullptr);
  (*account)->setCurrency(QStringLiteral("EUR"));
  std::mt19937 rng(7);
  ledger->tm->beginBatchImport();
  for (int i = 0; i < existing; ++i) {
    const QDateTime date(QDate(2010, 1, 1).addDays(int(rng() % 5000)), QTime(12, 0), Qt::UTC);
    KvCDEntry* e = ledger->tm->addNewTransactionWithDateAmountToAccount(
        date, kvp::Decimal(qint64(rng() % 2000000) - 1000000).multiplyingByPowerOf10(-2), *account);
    e->setImport_data_identifier(QStringLiteral("%1/%2/%3#%4.00")
                                     .arg(date.date().month())
                                     .arg(date.date().day())
                                     .arg(date.date().year())
                                     .arg(i));
  }
  ledger->tm->endBatchImport();
  ledger->db->saveChanges(nullptr);
  ledger->db->waitForCryptAndSyncThread();
  return ledger;
}

// The end of a timed import: its entries saved and written out as part of the import, then the
// ledger closed and removed outside the timing.
inline void saveThenRemove(benchmark::State& state, std::unique_ptr<ImportLedger>& ledger) {
  ledger->db->saveChanges(nullptr);
  ledger->db->waitForCryptAndSyncThread();
  state.PauseTiming();
  ledger->db->closeDatabase();
  ledger.reset();
  state.ResumeTiming();
}

}  // namespace kvbench
