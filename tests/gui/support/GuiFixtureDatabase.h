#pragma once

// A seeded, realistic database for the GUI tests and galleries, made through the ledger's own
// managers: 12 accounts in 3 folders ("Household" open with the nested "Travel", "Savings"
// closed), one account kept out of the funds, and 1,000 entries over the first half of 2026,
// every tenth split in two, every twenty-fifth a transfer to another account. The same seed
// always gives the same database. Header only: each test program compiles it with its own
// managers.

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <random>

#include "Decimal.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"

namespace guifixture {

inline kvp::Decimal fixtureCents(long long cents) {
  return kvp::Decimal((unsigned long long)(cents < 0 ? -cents : cents), -2, cents < 0);
}

struct FixtureDatabase {
  KvCDAccountList* household = nullptr;  // open, in the root
  KvCDAccountList* travel = nullptr;     // open, inside "Household"
  KvCDAccountList* savings = nullptr;    // closed, in the root
  QList<KvCDAccount*> accounts;          // the 12 accounts in creation order
  KvCDAccount* outsideFunds = nullptr;   // one of them, not included in the funds
  int entries = 0;                       // entries made (transfer partners not counted)
};

// Where each of the 12 accounts goes: 0 root, 1 Household, 2 Travel, 3 Savings.
inline constexpr int kFixturePlaces[12] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 0, 1};
inline const char* const kFixtureTitles[12] = {
    "Current account", "Cash",      "Groceries", "Household card", "Utilities",   "Holiday fund",
    "Travel card",     "Savings A", "Savings B", "Fixed deposit",  "Credit card", "Shared"};

inline FixtureDatabase buildFixtureDatabase(KvCAccountsManager* accounts,
                                            KvCTransactionsManager* transactions,
                                            unsigned seed = 56, int entryCount = 1000) {
  FixtureDatabase fixture;
  std::mt19937 random(seed);
  const auto makeFolder = [&](const QString& title, KvCDAccountList* parent, bool open) {
    KvCDAccountList* folder = accounts->addNewAccountListToAccountList(parent);
    accounts->changeTitleForAccountList(title, folder);
    accounts->changeIsOpenForAccountList(open, folder);
    return folder;
  };
  fixture.household = makeFolder(QStringLiteral("Household"), nullptr, true);
  fixture.travel = makeFolder(QStringLiteral("Travel"), fixture.household, true);
  fixture.savings = makeFolder(QStringLiteral("Savings"), nullptr, false);
  KvCDAccountList* places[4] = {nullptr, fixture.household, fixture.travel, fixture.savings};
  for (int i = 0; i < 12; ++i) {
    KvCDAccount* account = accounts->addNewAccountToAccountList(places[kFixturePlaces[i]]);
    accounts->changeTitleForAccount(QString::fromUtf8(kFixtureTitles[i]), account);
    accounts->changeHolderNameForAccount(QStringLiteral("Alex Example"), account);
    accounts->changeStartAmountForAccount(fixtureCents(qint64(random() % 300000)), account);
    fixture.accounts.append(account);
  }
  fixture.outsideFunds = fixture.accounts[10];
  accounts->changeIncludedInFundsForAccount(false, fixture.outsideFunds);
  accounts->changeColorMarkedForAccount(true, fixture.accounts[1]);

  transactions->beginBatchImport();
  const QDate first(2026, 1, 1);
  for (int i = 0; i < entryCount; ++i) {
    KvCDAccount* account = fixture.accounts[int(random() % 12)];
    const QDateTime date(first.addDays(qint64(random() % 160)), QTime(12, 0), QTimeZone::utc());
    const qint64 cents = qint64(random() % 40000) - 25000;
    KvCDEntry* entry =
        transactions->addNewTransactionWithDateAmountToAccount(date, fixtureCents(cents), account);
    if (!entry) continue;
    ++fixture.entries;
    if (i % 10 == 3) {
      KvCDSplitEntry* a = transactions->addNewSplitToTransaction(entry);
      KvCDSplitEntry* b = transactions->addNewSplitToTransaction(entry);
      if (a && b) {
        transactions->changeAmountToForSplit(fixtureCents(cents / 2), a);
        transactions->changeAmountToForSplit(fixtureCents(cents - cents / 2), b);
      }
    }
    if (i % 25 == 7) {
      KvCDAccount* other = fixture.accounts[int(random() % 12)];
      if (other != account) {
        KvErrorPtr error;
        transactions->transferEntryToAccountError(entry, other, &error);
      }
    }
  }
  transactions->endBatchImport();
  return fixture;
}

}  // namespace guifixture
