#pragma once

// A seeded, realistic database for the GUI tests and galleries, made through the ledger's own
// managers: 12 accounts in 3 folders ("Household" open with the nested "Travel", "Savings"
// closed), one account kept out of the funds, and 1,000 entries over the first half of 2026,
// every tenth split in two, every twenty-fifth a transfer to another account. The same seed
// always gives the same database. Beside it a category tree of 60 with colours, shipped symbols
// and pictures, each category on entries and splits of its own. Header only: each test program
// compiles it with its own managers.

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <functional>
#include <random>

#include "Decimal.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvColor.h"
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

struct FixtureCategories {
  QList<KvCDCategory*> categories;           // pre-order, as made
  QHash<KvCDCategory*, KvCDEntry*> entries;  // the entry made for each category
};

// The category tree: 6 roots with 3 children each, each child with 2 grandchildren (60), named
// "Cat <level>-<number>". Each gets its own colour, every third a shipped symbol, every eleventh
// a picture, and an entry in `account` on it; every fifth entry has a split on it as well.
// Categories already in the database stay.
inline FixtureCategories seedFixtureCategories(KvCCategoryManager* categories,
                                               KvCTransactionsManager* transactions,
                                               KvCDAccount* account) {
  FixtureCategories fixture;
  const QStringList symbols = {QStringLiteral("money.svg"), QStringLiteral("car.svg"),
                               QStringLiteral("rent.svg"), QStringLiteral("fork_and_knife.svg")};
  int n = 0;
  std::function<void(KvCDCategory*, int)> grow = [&](KvCDCategory* parent, int level) {
    const int count = level == 0 ? 6 : level == 1 ? 3 : 2;
    for (int i = 0; i < count; ++i) {
      const int k = n++;
      KvCDCategory* category = categories->addNewCategoryWithNameSuperCategory(
          QStringLiteral("Cat %1-%2").arg(level).arg(k, 2, 10, QLatin1Char('0')), parent);
      categories->changeColorForCategory(
          KvColor((k * 37 % 100) / 100.0, (k * 53 % 100) / 100.0, 0.5, 1), category);
      if (k % 3 == 0)
        categories->changeSymbolToFileNameForCategory(symbols.at(k % symbols.size()), category);
      if (k % 11 == 0) {
        QImage picture(24, 24, QImage::Format_ARGB32);
        picture.fill(QColor(k * 4 % 255, 90, 160));
        categories->setImageForCategory(picture, category);
      }
      KvCDEntry* entry = transactions->addNewTransactionWithDateAmountToAccount(
          QDateTime(QDate(2026, 5, 1 + k % 28), QTime(12, 0), QTimeZone::utc()),
          fixtureCents(-1000 - 100 * k), account);
      entry->setTitle(QStringLiteral("Entry %1").arg(k));
      transactions->changeCategoryToForTransaction(category, entry);
      if (k % 5 == 0) {
        KvCDSplitEntry* split = transactions->addNewSplitToTransaction(entry);
        transactions->changeAmountToForSplit(fixtureCents(-500), split);
        transactions->changeCategoryToForSplit(category, split);
      }
      fixture.categories << category;
      fixture.entries[category] = entry;
      if (level < 2) grow(category, level + 1);
    }
  };
  grow(nullptr, 0);
  return fixture;
}

}  // namespace guifixture
