#pragma once

// The budgets of the shared fixture database (GuiFixtureDatabase.h): a category tree whose
// categories go to the plain entries (not split, not transfers) in turn, and eight budgets of the
// four types: by categories (expenses and income), by contacts, by tags, in a second currency,
// and a folder "Monthly" with the sub-folder "Inner". Periods are custom: February and March 2026
// unless said. Header only.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QTimeZone>

#include "GuiFixtureDatabase.h"
#include "KvCBudgetManager.h"
#include "KvCCategoryManager.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDCategory.h"

namespace guifixture {

struct FixtureBudgets {
  QList<KvCDCategory*> categories;  // Food, Groceries, Restaurant, Home, Rent
  KvCDBudget* food = nullptr;       // expenses by categories
  KvCDBudget* salary = nullptr;     // income by categories
  KvCDBudget* loss = nullptr;       // in "Monthly"
  KvCDBudget* profit = nullptr;     // in "Monthly"
  KvCDBudget* people = nullptr;     // expenses by contacts, in "Inner"
  KvCDBudget* holiday = nullptr;    // expenses by tags, in "Inner"
  KvCDBudget* dollars = nullptr;    // expenses by categories in US dollars
  KvCDBudget* january = nullptr;    // expenses without filters, January
  KvCDBudgetList* monthly = nullptr;
  KvCDBudgetList* inner = nullptr;
  QDateTime start, end;  // of the February–March budgets
};

inline FixtureBudgets buildFixtureBudgets(KvCCategoryManager* categories, KvCBudgetManager* budgets,
                                          KvCTransactionsManager* transactions,
                                          const FixtureDatabase& fixture) {
  FixtureBudgets made;
  KvCDCategory* food =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Food"), nullptr);
  KvCDCategory* groceries =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Groceries"), food);
  KvCDCategory* restaurant =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Restaurant"), food);
  KvCDCategory* home =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Home"), nullptr);
  KvCDCategory* rent =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Rent"), home);
  made.categories = {food, groceries, restaurant, home, rent};
  int turn = 0;
  for (KvCDAccount* account : fixture.accounts)
    for (KvCDDayBalance* day : account->day_balances())
      for (KvCDEntry* entry : day->entries()) {
        if (entry->countOfSplits() > 0 || entry->transfer_entry()) continue;
        transactions->changeCategoryToForTransaction(made.categories[turn++ % 5], entry);
      }

  made.start = QDateTime(QDate(2026, 2, 1), QTime(0, 0), QTimeZone::systemTimeZone());
  made.end = QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59), QTimeZone::systemTimeZone());
  const QString currency = fixture.accounts.first()->currency();
  made.monthly = budgets->addNewBudgetListToBudgetList(nullptr);
  budgets->changeNameForAnalyserListObject(QStringLiteral("Monthly"), made.monthly);
  made.inner = budgets->addNewBudgetListToBudgetList(made.monthly);
  budgets->changeNameForAnalyserListObject(QStringLiteral("Inner"), made.inner);
  auto budget = [&](const char* name, quint64 type, const char* amount, KvCDBudgetList* folder) {
    KvCDBudget* b = budgets->addNewBudgetToBudgetList(folder);
    budgets->changeNameForAnalyserObject(QString::fromLatin1(name), b);
    budgets->changeTypeForBudget(type, b);
    budgets->changeAmountForBudget(kvp::Decimal::fromString(QString::fromLatin1(amount)), b);
    budgets->changeCurrencyForAnalyserObject(currency, b);
    budgets->changeIsAutoActiveAccountsForAnalyserObject(true, b);
    budgets->changeUseContactsForAnalyserObject(false, b);
    budgets->changeUseCategoriesForAnalyserObject(false, b);
    budgets->setTimePeriodStartDateEndDateForAnalyserObject(-1, made.start, made.end, b);
    return b;
  };
  made.food = budget("Food", 0, "3000", nullptr);
  budgets->changeUseCategoriesForAnalyserObject(true, made.food);
  made.salary = budget("Salary", 2, "5000", nullptr);
  budgets->changeUseCategoriesForAnalyserObject(true, made.salary);
  made.loss = budget("Loss", 1, "800", made.monthly);
  made.profit = budget("Profit", 3, "400", made.monthly);
  made.people = budget("People", 0, "250", made.inner);
  budgets->changeUseContactsForAnalyserObject(true, made.people);
  made.holiday = budget("Holiday", 0, "150", made.inner);
  budgets->changeUseTagsForAnalyserObject(true, made.holiday);
  budgets->changeTagsForAnalyserObject(QStringLiteral("holiday"), made.holiday);
  made.dollars = budget("Dollars", 0, "900", nullptr);
  budgets->changeCurrencyForAnalyserObject(QStringLiteral("USD"), made.dollars);
  budgets->changeUseCategoriesForAnalyserObject(true, made.dollars);
  made.january = budget("January", 0, "2000", nullptr);
  budgets->setTimePeriodStartDateEndDateForAnalyserObject(
      -1, QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone()),
      QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59), QTimeZone::systemTimeZone()), made.january);
  return made;
}

}  // namespace guifixture
