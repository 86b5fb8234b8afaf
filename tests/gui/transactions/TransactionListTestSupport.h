/*
 * Gives list tests a ledger with two accounts, a controller over it and a recorder in place of the
 * view. A test calls makeModel(), drives the controller and reads the effects from the recorder's
 * counters or through the helpers that flatten the headers. The number format, Qt's default locale
 * and the list's user defaults are shared by the whole process, so the fixture puts the locales
 * back and clears the defaults on both sides of a test.
 */
#pragma once

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <memory>
#include <variant>

#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCNumberFormatter.h"
#include "KvStdHeaderObject.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGUIProtocol.h"
#include "LedgerTestSupport.h"
#include "UserDefaults.h"

namespace txlisttest {

// The list view controller as a recorder.
class RecordingListGui : public KvTransactionListGUIProtocol {
 public:
  int visualizations = 0;
  int sortDescriptorUpdates = 0;
  int nearestToToday = 0;
  // Single and batch notifications land in the same list, in the order they arrive.
  QList<KvCDSplitEntry*> splits;
  void updateTransactionListVisualization() override { ++visualizations; }
  void splitAdded(KvCDSplitEntry* split) override { splits << split; }
  void splitsAdded(const QList<KvCDSplitEntry*>& added) override { splits << added; }
  void selectNearestEntryToToday() override { ++nearestToToday; }
  void updateTableViewSortDescriptors() override { ++sortDescriptorUpdates; }
};

// A ledger database with two accounts and a list model over them; the list's user defaults
// start empty and German number notation is read (as the search texts of the cases are).
class ListFixture : public ledgertest::LedgerFixture {
 protected:
  void SetUp() override {
    clearListDefaults();
    // A default-constructed QLocale is a copy of the current default, which is what TearDown has
    // to put back.
    savedDefaultLocale = QLocale();
    savedLocale = KvCNumberFormatter::standardNumberFormatter()->locale();
    KvCNumberFormatter::standardNumberFormatter()->setLocale(QStringLiteral("de_DE"));
    ledgertest::LedgerFixture::SetUp();
    giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
    savings = newAccount(QStringLiteral("Savings"), QStringLiteral("EUR"));
    savings->setIban(QStringLiteral("DE89370400440532013000"));
  }
  void TearDown() override {
    // The controller is detached and destroyed while the ledger still exists. The check covers
    // tests that made no model or have already reset it.
    if (model) model->setTransaction_manager(nullptr);
    model.reset();
    ledgertest::LedgerFixture::TearDown();
    KvCNumberFormatter::standardNumberFormatter()->setLocale(savedLocale);
    QLocale::setDefault(savedDefaultLocale);
    clearListDefaults();
  }
  static void clearListDefaults() {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    for (const QString& key :
         {KvTransactionListCtrl::sortModeKey(), KvTransactionListCtrl::sortAscendingKey(),
          KvTransactionListCtrl::searchStringKey(),
          KvTransactionListCtrl::reconcilingAvailabilityKey()})
      defaults.removeObjectForKey(key);
  }
  // Replaces the previous controller, so an earlier returned reference becomes invalid. The
  // recorder is attached before the accounts are set and isn't cleared here: its counts run on
  // across models within a test.
  KvTransactionListCtrl& makeModel(const QList<KvCDAccount*>& shown) {
    model = std::make_unique<KvTransactionListCtrl>(tm);
    model->setTransactionListGUICtrl(&listGui);
    model->setAccounts(shown);
    return *model;
  }
  KvCDEntry* add(KvCDAccount* account, int y, int m, int d, const char* amount,
                 const QString& title = QString()) {
    KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
        ledgertest::day(y, m, d), ledgertest::dec(amount), account);
    // Tests for null, not for empty: leaving the argument out keeps the title untouched, while an
    // empty literal sets an empty title.
    if (!title.isNull()) entry->setTitle(title);
    return entry;
  }
  // Every entry of the headers, in list order.
  static QList<KvCDEntry*> entriesOf(KvTransactionListCtrl& list) {
    QList<KvCDEntry*> all;
    for (const auto& header : list.headerObjects()) {
      // A header holds either a day balance or a shared group object. std::get would throw if it
      // held neither of the two.
      if (const auto* day = std::get_if<KvCDDayBalance*>(&header))
        all << (*day)->entries();
      else
        all << std::get<std::shared_ptr<KvStdHeaderObject>>(header)->entries();
    }
    return all;
  }
  // Day balances are skipped, so a list grouped purely by day gives an empty result.
  static QStringList titlesOf(KvTransactionListCtrl& list) {
    QStringList titles;
    for (const auto& header : list.headerObjects())
      if (const auto* group = std::get_if<std::shared_ptr<KvStdHeaderObject>>(&header))
        titles << (*group)->title();
    return titles;
  }

  KvCDAccount* giro = nullptr;
  KvCDAccount* savings = nullptr;
  // Declared before model and so destroyed after it; the controller is given this object's
  // address.
  RecordingListGui listGui;
  std::unique_ptr<KvTransactionListCtrl> model;
  QString savedLocale;
  QLocale savedDefaultLocale;  // the collation locale, which some cases set
};

}  // namespace txlisttest
