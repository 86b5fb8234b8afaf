// The sidebar over the shared fixture database: every shown total equals the ledger's, and the
// ledger program over a journal of the same entries agrees; an import updates only the rows of
// the account concerned.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <map>

#include "FetchRequest.h"
#include "GuiFixtureDatabase.h"
#include "KvAccountListOrganizerLayer.h"
#include "KvAccountOrganizerLayer.h"
#include "KvAmountLayerCtrl.h"
#include "KvFundsOrganizerLayer.h"
#include "OrganizerTestSupport.h"

using namespace organizertest;

namespace {

class OrganizerEndToEndTest : public OrganizerFixture {
 protected:
  void SetUp() override {
    OrganizerFixture::SetUp();
    fixture = guifixture::buildFixtureDatabase(accounts, tm);
    refresh();
  }
  std::optional<kvp::Decimal> shown(kvp::ManagedObject* element) const {
    KvOrganizerStdElementLayer* row = section()->layerForElement(element);
    if (auto* a = dynamic_cast<KvAccountOrganizerLayer*>(row))
      return a->amountLayerCtrl()->numValue();
    if (auto* f = dynamic_cast<KvAccountListOrganizerLayer*>(row))
      return f->amountLayerCtrl()->numValue();
    return std::nullopt;
  }
  // Each account's balance as the ledger program computes it from a journal of its active
  // entries and its start amount.
  std::map<KvCDAccount*, kvp::Decimal> ledgerBalances() {
    QString journal;
    QTextStream out(&journal);
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry"))) {
      if (!entry->is_active() || !entry->day_balance()) continue;
      const int index = int(fixture.accounts.indexOf(entry->day_balance()->account()));
      if (index < 0) continue;
      out << entry->day_balance()->date().toString(QStringLiteral("yyyy/MM/dd"))
          << " entry\n    Assets:A" << index << "  " << entry->amount().toString()
          << "\n    Equity:Other\n\n";
    }
    out.flush();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fixture.journal"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(journal.toUtf8());
    file.close();
    QProcess ledger;
    ledger.start(QStringLiteral("/usr/bin/ledger"),
                 {QStringLiteral("-f"), path, QStringLiteral("balance"), QStringLiteral("^Assets"),
                  QStringLiteral("--flat"), QStringLiteral("--no-total"), QStringLiteral("--empty"),
                  QStringLiteral("--format"), QStringLiteral("%(account) %(display_total)\n")});
    EXPECT_TRUE(ledger.waitForFinished(60000));
    std::map<KvCDAccount*, kvp::Decimal> balances;
    for (KvCDAccount* account : fixture.accounts) balances[account] = account->start_amount();
    for (const QString& line : QString::fromUtf8(ledger.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const QStringList parts = line.simplified().split(QLatin1Char(' '));
      if (parts.size() < 2) continue;
      const int index = parts[0].mid(QStringLiteral("Assets:A").size()).toInt();
      balances[fixture.accounts[index]] =
          fixture.accounts[index]->start_amount() + kvp::Decimal::fromString(parts[1]);
    }
    return balances;
  }
  kvp::Decimal folderSum(KvCDAccountList* list, const std::map<KvCDAccount*, kvp::Decimal>& b) {
    kvp::Decimal sum;
    for (KvCDAccountListObject* member : list->listObjects()) {
      if (auto* account = dynamic_cast<KvCDAccount*>(member)) {
        if (account->included_in_funds()) sum = sum + b.at(account);
      } else if (auto* folder = dynamic_cast<KvCDAccountList*>(member)) {
        if (folder->enabled()) sum = sum + folderSum(folder, b);
      }
    }
    return sum;
  }

  guifixture::FixtureDatabase fixture;
};

TEST_F(OrganizerEndToEndTest, ShownTotalsEqualTheLedgerAndTheLedgerProgram) {
  ASSERT_EQ(fixture.accounts.size(), 12);
  EXPECT_EQ(fixture.entries, 1000);
  EXPECT_EQ(section()->countOfDisplayedObjects(), 15);
  const auto balances = ledgerBalances();
  for (KvCDAccount* account : fixture.accounts) {
    SCOPED_TRACE(account->title().toStdString());
    EXPECT_EQ(shown(account), std::optional<kvp::Decimal>(account->computedBalance()));
    EXPECT_EQ(account->computedBalance(), balances.at(account));
  }
  for (KvCDAccountList* folder : {fixture.household, fixture.travel, fixture.savings}) {
    SCOPED_TRACE(folder->title().toStdString());
    EXPECT_EQ(shown(folder), std::optional<kvp::Decimal>(folder->amount()));
    EXPECT_EQ(folder->amount(), folderSum(folder, balances));
  }
  EXPECT_EQ(section()->fundsLayer()->amountLayerCtrl()->numValue(),
            std::optional<kvp::Decimal>(folderSum(root(), balances)));
  // The closed folder's accounts are hidden after the animation, the others shown.
  view()->setClockTime(100);
  for (KvCDAccount* account : fixture.accounts)
    EXPECT_EQ(section()->layerForElement(account)->isHidden(), account->list() == fixture.savings);
}

TEST_F(OrganizerEndToEndTest, AnImportUpdatesOnlyTheRowsConcerned) {
  std::map<kvp::ManagedObject*, std::optional<kvp::Decimal>> before;
  std::map<kvp::ManagedObject*, KvOrganizerStdElementLayer*> rows;
  for (kvp::ManagedObject* element : section()->representedElements()) {
    before[element] = shown(element);
    rows[element] = section()->layerForElement(element);
  }
  const std::optional<kvp::Decimal> fundsBefore =
      section()->fundsLayer()->amountLayerCtrl()->numValue();
  KvCDAccount* target = fixture.accounts[5];  // in "Travel" inside "Household"
  tm->beginBatchImport();
  for (int i = 0; i < 50; ++i)
    tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 1 + i % 10), dec("10.01"),
                                                 target);
  tm->endBatchImport();
  QCoreApplication::processEvents();
  for (const auto& [element, value] : before) {
    EXPECT_EQ(section()->layerForElement(element), rows[element]);  // no row made anew
    const bool concerned =
        element == target || element == fixture.travel || element == fixture.household;
    EXPECT_EQ(shown(element) != value, concerned) << element;
  }
  EXPECT_EQ(shown(target), std::optional<kvp::Decimal>(*before[target] + dec("500.50")));
  EXPECT_EQ(section()->fundsLayer()->amountLayerCtrl()->numValue(),
            std::optional<kvp::Decimal>(*fundsBefore + dec("500.50")));
}

}  // namespace
