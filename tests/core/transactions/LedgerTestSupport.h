/*
 * Runs ledger tests against a real database in a temporary folder, with doubles that record what
 * the managers report. SetUp pins the clock, creates the service double with its rates and calls
 * open(), which fetches both managers and registers the transactions recorder; close() undoes
 * that, and reopen() chains save, close and open. Tests change data through the managers, then
 * compare ledgerFaults() with an empty string: it recomputes the balances from the entries and
 * lists each deviation from the stored values. Rates and recorded calls live in the fixture, so
 * they carry over a reopen, while the manager pointers are replaced.
 */
#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDUser.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCLedgerValues.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCReconcileManager.h"
#include "KvCTransactionsGuiProtocol.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace ledgertest {

using V = KvCLedgerValues;

// Amounts are given as text so that a value such as 0.9 reaches Decimal without passing through a
// binary double.
inline kvp::Decimal dec(const char* text) {
  return kvp::Decimal::fromString(QString::fromLatin1(text));
}

// Noon UTC keeps the calendar day when converted to local time for offsets from -12 up to just
// under +12 hours.
inline QDateTime day(int y, int m, int d, int h = 12) {
  return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

// The later subsystems as a recording double: rates the test sets, counters of calls.
class RecordingServices : public KvCLedgerServicesInterface {
 public:
  // Only the answer of hasExchangeRateManager(); the two rate methods ignore it and go on serving
  // their rates.
  bool rateManager = true;
  // Rate from→to on a day: `dayRates` first, then `currentRates`; 0 when neither knows it.
  std::map<std::pair<QString, QString>, kvp::Decimal> currentRates;
  // May stay unset. A NaN result means "not known here" and falls through to `currentRates`,
  // whereas a returned zero is taken as the rate.
  std::function<kvp::Decimal(const QDateTime&, const QString&, const QString&)> dayRates;
  int reportsCleaned = 0;
  // Shared by both budget callbacks, so it tells how many calls came but not which kind.
  int budgetUpdates = 0;
  QStringList categoryUpdates;

  void cleanUpManagedReports() override { ++reportsCleaned; }
  void updateBudgetsWithRelationsToAccounts(const QList<KvCDAccount*>&) override {
    ++budgetUpdates;
  }
  void updateBudgetsWithTagsAndRelationsToAccounts(const QList<KvCDAccount*>&) override {
    ++budgetUpdates;
  }
  void guiUpdateCategoryKeyPath(KvCDCategory*, const QString& keyPath) override {
    categoryUpdates << keyPath;
  }
  bool hasExchangeRateManager() override { return rateManager; }
  // The lookup is directional: knowing USD to EUR says nothing about EUR to USD, and no inverse is
  // computed. A currency paired with itself also yields zero unless a test enters that pair.
  kvp::Decimal currentExchangeRateFromTo(const QString& from, const QString& to) override {
    const auto it = currentRates.find({from, to});
    return it == currentRates.end() ? kvp::Decimal::zero() : it->second;
  }
  kvp::Decimal exchangeRateForDayFromTo(const QDateTime& date, const QString& from,
                                        const QString& to) override {
    // Calling an empty std::function throws, so it is tested first.
    if (dayRates) {
      const kvp::Decimal rate = dayRates(date, from, to);
      if (!rate.isNaN()) return rate;
    }
    return currentExchangeRateFromTo(from, to);
  }
};

// Counts every callback of the transactions manager.
class RecordingTransactionsGui : public KvCTransactionsGuiProtocol {
 public:
  std::map<QString, int> calls;
  // Grows in step with `keyPaths`: the same index in both lists belongs to the same callback. The
  // entry pointers are raw and do not keep the objects alive.
  QList<QList<KvCDBasisEntry*>> updates;
  QStringList keyPaths;
  void entryAdded(KvCDEntry*) override { ++calls["entryAdded"]; }
  void entriesAdded(const QList<KvCDEntry*>&) override { ++calls["entriesAdded"]; }
  void entriesDeleted(const QList<KvCDAccount*>&) override { ++calls["entriesDeleted"]; }
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                            const QString& keyPath) override {
    ++calls["updateEntries"];
    updates << entries;
    keyPaths << keyPath;
  }
  void updateTransactionList() override { ++calls["updateTransactionList"]; }
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {
    ++calls["updateAllDayBalances"];
  }
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {
    ++calls["updateSort"];
  }
  void transactionsManagerWillDeallocate(KvCTransactionsManager*) override { ++calls["dealloc"]; }
  void splitsDeletedFromEntries(const QList<KvCDEntry*>&) override { ++calls["splitsDeleted"]; }
  // The name must match a key used above exactly; a misspelt one reads as 0, just like a callback
  // that never came.
  int count(const char* name) const {
    const auto it = calls.find(QString::fromLatin1(name));
    return it == calls.end() ? 0 : it->second;
  }
};

class RecordingAccountsGui : public KvCAccountsGuiProtocol {
 public:
  // One list for all callbacks, so a test can check their order as well as their number.
  QStringList calls;
  void accountsListUpdated() override { calls << "list"; }
  void updateAccountKeyPath(KvCDAccount*, const QString& keyPath) override {
    calls << "account:" + keyPath;
  }
  void updateAccountListKeyPath(KvCDAccountList*, const QString& keyPath) override {
    calls << "folder:" + keyPath;
  }
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                 const QString& keyPath) override {
    // Only the size of the set is recorded, because QSet has no defined order; two folders with
    // key path "amount" give "folders:2:amount".
    calls << QStringLiteral("folders:%1:%2").arg(lists.size()).arg(keyPath);
  }
  void accountsManagerWillDeallocate(KvCAccountsManager*) override { calls << "dealloc"; }
};

// A database opened headless in a temporary folder with the ledger's managers; today pinned.
class LedgerFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Pinned before the database opens, so that opening already sees 15 June 2026 as today.
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    services = std::make_shared<RecordingServices>();
    // The two rates are deliberately not reciprocal: 10 USD are 9 EUR at 0.9, but dividing by 1.1
    // would give about 9.09, so using the wrong direction shows up.
    services->currentRates[{QStringLiteral("USD"), QStringLiteral("EUR")}] = dec("0.9");
    services->currentRates[{QStringLiteral("EUR"), QStringLiteral("USD")}] = dec("1.1");
    open();
  }
  // Closes while the clock is still pinned, then removes the provider so that later tests do not
  // inherit the date.
  void TearDown() override {
    close();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  // Gives the same path for the whole life of the fixture, which is how reopen() finds the data it
  // saved.
  QUrl url() const {
    return QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Ledger.kvdb")));
  }
  // A failed ASSERT leaves only this function, not its caller, so `accounts` or `tm` may still be
  // null afterwards; close() allows for that.
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        url(), std::make_shared<KvCLedgerEntityManagerFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_NE(tm, nullptr);
    tm->addTransactionsGuiController(&gui);
    // Takes undo grouping off the event loop, so groups do not depend on when events happen to be
    // processed.
    context()->undoManager()->setGroupsByEvent(false);
  }
  // Waits for the background thread, so that a following close() does not run alongside it. If
  // saving fails, the ASSERT returns before the wait.
  void save() {
    KvErrorPtr error;
    ASSERT_TRUE(db->saveChanges(&error)) << (error ? error->description().toStdString() : "");
    db->waitForCryptAndSyncThread();
  }
  // Does nothing without a database, so a test may close early and TearDown can still call it
  // again.
  void close() {
    if (!db) return;
    // The recorder is registered by raw pointer and is detached first, so callbacks sent while
    // closing do not reach it.
    if (tm) tm->removeTransactionsGuiController(&gui);
    db->closeDatabase();
    db.reset();
    accounts = nullptr;
    tm = nullptr;
  }
  // Objects fetched earlier belong to the closed context; look them up again afterwards, for
  // example with accountTitled().
  void reopen() {
    save();
    close();
    open();
  }
  kvp::ManagedObjectContext* context() const { return db->managedObjectContext(); }
  KvCDAccountList* root() const {
    return dynamic_cast<KvCDUser*>(db->currentUser())->mainAccountList();
  }
  KvCDAccount* newAccount(const QString& title, const QString& currency, const char* start = "0") {
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(title);
    account->setCurrency(currency);
    accounts->changeStartAmountForAccount(dec(start), account);
    return account;
  }
  // A failed fetch looks the same as no rows, and objects that are not a T are dropped silently,
  // so the entity name must fit T. No sort is requested; callers needing an order must sort.
  template <typename T>
  QList<T*> all(const QString& entity) const {
    kvp::FetchRequest request;
    request.setEntityName(entity);
    QList<T*> result;
    for (kvp::ManagedObject* object :
         context()->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
      if (T* typed = dynamic_cast<T*>(object)) result.append(typed);
    return result;
  }
  // Titles should be unique within a test, since the first match of an unsorted fetch wins; null
  // when none matches.
  KvCDAccount* accountTitled(const QString& title) const {
    for (KvCDAccount* account : all<KvCDAccount>(QStringLiteral("Account")))
      if (account->title() == title) return account;
    return nullptr;
  }

  // The whole ledger recomputed from the entries of the accounts (and the folder and transfer
  // partners of the database); empty when it holds.
  QString ledgerFaults(const QList<KvCDAccount*>& ledgerAccounts) {
    QStringList faults;
    const QDateTime todayEnd = KvHelper::helper()->getLastDayTimeOfDay(KvHelper::actual_Kv_date());
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry")))
      if (!entry->day_balance() || entry->day_balance()->isDeleted())
        faults << QStringLiteral("entry %1 lies in no day").arg(entry->title());
    QSet<KvCDAccount*> mine;
    for (KvCDAccount* account : ledgerAccounts) {
      if (!account) return QStringLiteral("an account is missing");
      mine.insert(account);
      QList<KvCDDayBalance*> days;
      for (KvCDDayBalance* d : all<KvCDDayBalance>(QStringLiteral("DayBalance")))
        if (d->account() == account) days.append(d);
      // Both the carried balance and the check for a day occurring twice, which compares
      // neighbours only, depend on date order.
      std::sort(days.begin(), days.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
      kvp::Decimal previous = V::orZero(V::stored(account, QStringLiteral("start_amount")));
      // Stays at the start amount when the account has no day up to today.
      kvp::Decimal balance = previous;
      for (qsizetype i = 0; i < days.size(); ++i) {
        KvCDDayBalance* d = days[i];
        const QString name = account->title() + " " + d->date().toString(Qt::ISODate);
        if (i > 0 && days[i - 1]->date().date() == d->date().date()) faults << name + " twice";
        if (d->countOfEntries() == 0) faults << name + " empty";
        if (V::stored(d, "start_balance") != previous)
          faults << name + QStringLiteral(" start %1 != %2")
                               .arg(d->start_balance().toString(), previous.toString());
        kvp::Decimal end = previous;
        // Inactive entries stay in their day but do not count: from 100, an active -10 and an
        // inactive -5 end at 90, and the next day must start at 90.
        for (KvCDEntry* e : d->entries())
          if (e->is_active()) end = end + V::orZero(V::stored(e, "amount"));
        if (V::stored(d, "end_balance") != end)
          faults << name + QStringLiteral(" end %1 != %2")
                               .arg(d->end_balance().toString(), end.toString());
        // Carries the recomputed end, not the stored one, so a wrong stored balance never becomes
        // the basis for checking the next day.
        previous = end;
        // Days after the pinned today continue the chain but leave the account balance alone.
        if (d->date() <= todayEnd) balance = end;
      }
      if (account->computedBalance() != balance)
        faults << account->title() +
                      QStringLiteral(" balance %1 != %2")
                          .arg(account->computedBalance().toString(), balance.toString());
    }
    // Folder: A and B in EUR, C converted at the current rate, rounded once.
    kvp::Decimal sum;
    for (KvCDAccount* account : KvCAccountsManager::allActiveAccountsInAccountList(root())) {
      const kvp::Decimal b = account->balance();
      // A single NaN would turn the whole sum into NaN.
      if (b.isNaN() || b.isZero()) continue;
      // EUR is added directly because the double has no EUR to EUR rate and would answer zero.
      // With 100 EUR and 10 USD at 0.9 the sum is 109.
      sum = sum + (account->currency() == "EUR"
                       ? b
                       : b * services->currentExchangeRateFromTo(account->currency(), "EUR"));
    }
    if (V::stored(root(), "amount") != V::cents(sum))
      faults << QStringLiteral("folder %1 != %2")
                    .arg(root()->amount().toString(), V::cents(sum).toString());
    // Each mutual pair is visited from both ends, so one wrong pair is reported twice.
    for (KvCDBasisEntry* x : all<KvCDBasisEntry>(QStringLiteral("BasisEntry"))) {
      KvCDBasisEntry* p = x->transfer_entry();
      if (!p) continue;
      if (p->transfer_entry() != x) faults << "partner link not mutual";
      KvCDAccount* ax = KvCTransactionsManager::accountOf(x);
      KvCDAccount* ap = KvCTransactionsManager::accountOf(p);
      if (!ax || !ap) continue;
      const kvp::Decimal vx = V::orZero(KvCTransactionsManager::signedValue(x));
      const kvp::Decimal vp = V::orZero(KvCTransactionsManager::signedValue(p));
      // In one currency the values must cancel exactly, -10 against 10. Across currencies only
      // opposite signs are required, -10 EUR against 11 USD; zero facing a nonzero value is a
      // fault.
      if (ax->currency() == ap->currency()
              ? vp != vx.negated()
              : !((vx.isZero() && vp.isZero()) || vx.sign() == -vp.sign()))
        faults << QStringLiteral("partners %1 / %2 (%3/%4)")
                      .arg(vx.toString(), vp.toString(), ax->currency(), ap->currency());
    }
    return faults.join("; ");
  }

  // Declared before `db`, so it is destroyed after it and the folder outlasts the database.
  QTemporaryDir dir;
  std::shared_ptr<RecordingServices> services;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  RecordingTransactionsGui gui;
};

}  // namespace ledgertest
