// A generated QIF file of 50,000 records (seeded: two accounts, splits, transfers listed in
// both accounts, categories):
//  Read/…   reading it into records (decoding, lines, records, date and number formats),
//           beside Finance::QIF reading the same file (a perl child in the same run);
//           goal ≤ 0.1.
//  Import/… the whole import (three phases, duplicate tests, creation, save) into a database
//           whose account holds 100,000 entries, beside the ledger's batch import of the same
//           50,000 entries with save; goal ≤ 1.5.
// KV_BENCH_QIF_RECORDS and KV_BENCH_QIF_EXISTING lower the counts for quick runs.

#include "BenchImportLedger.h"
#include "BenchImportRun.h"

#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCImportQIFEntryObject.h"
#include "KvCImportQIFGuiCtrlProtocol.h"
#include "KvCImportQIFManager.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "ManagedObjectContext.h"
#include "UndoManager.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <random>

namespace {

// Builds one QIF file from seeded records and times reading it and importing it, each beside a
// baseline. The records vector is the common source: it is written out as QIF text, gives the
// count that the reading is checked against, and feeds the baseline import directly. The real
// import is driven without a user interface by NoWindow, which hands the manager's own proposals
// back as the chosen settings and notes when the progress display is dismissed. Each import
// iteration gets a new ledger, prepared while the timer is paused.
int recordCount() {
  return qEnvironmentVariableIsSet("KV_BENCH_QIF_RECORDS")
             ? qEnvironmentVariableIntValue("KV_BENCH_QIF_RECORDS")
             : 50000;
}
int existingCount() {
  return qEnvironmentVariableIsSet("KV_BENCH_QIF_EXISTING")
             ? qEnvironmentVariableIntValue("KV_BENCH_QIF_EXISTING")
             : 100000;
}

// For a split record the parts add up to cents; otherwise splits is empty. A transfer has no
// splits.
struct Record {
  int account = 0;
  QDate date;
  qint64 cents = 0;
  QString payee;
  QString category;  // "[Other]" for a transfer
  bool transfer = false;
  std::vector<qint64> splits;
};

// Writes US style with grouping commas: -1234567 gives "12345", then "12,345", then "-12,345.67".
// The sign is taken from cents and not from the whole part, so -5 still gives "-0.05".
QString amountText(qint64 cents) {
  const qint64 a = cents < 0 ? -cents : cents;
  QString whole = QString::number(a / 100);
  // Stops before position 0, so "123456" becomes "123,456" without a leading comma.
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
  return (cents < 0 ? QStringLiteral("-") : QString()) + whole + u'.' +
         QStringLiteral("%1").arg(a % 100, 2, 10, QChar(u'0'));
}

// Record::account is an index into this list, and 1 minus it is the other account, which only
// works with exactly two names.
const QStringList kAccounts{QStringLiteral("Checking"), QStringLiteral("Savings")};

// The records of both accounts: every tenth a transfer (listed in both), every eighth split.
std::vector<Record> makeRecords(int count) {
  std::mt19937 rng(53);
  const QStringList payees{"Shop",  "Rent",      "Salary", "Caf\u00e9",
                           "Power", "Insurance", "Baker",  "Fuel"};
  const QStringList categories{"Food", "Food:Groceries", "Car:Fuel", "Home:Rent", "Salary", "Misc"};
  std::vector<Record> records;
  records.reserve(size_t(count));
  // A transfer adds two records at once, so the loop runs on the size reached and not on a
  // counter.
  while (int(records.size()) < count) {
    Record r;
    r.account = int(rng() % 2);
    r.date = QDate(2015, 1, 1).addDays(int(rng() % 3000));
    r.cents = qint64(rng() % 2000000) - 1000000;
    // The running number keeps the payees apart; only the two sides of a transfer share one.
    r.payee = payees[int(rng() % payees.size())] + QStringLiteral(" %1").arg(records.size());
    // The second condition leaves room for both sides. With 49,999 of 50,000 records made, the
    // last one becomes an ordinary record, and the count is met exactly.
    if (rng() % 10 == 0 && int(records.size()) + 2 <= count) {
      r.transfer = true;
      r.category = u'[' + kAccounts[1 - r.account] + u']';
      // Copied once date, amount and payee are set, so the two sides differ only in account, sign
      // and category. Each category names the opposite account in brackets, which is how QIF marks
      // a transfer.
      Record other = r;
      other.account = 1 - r.account;
      other.cents = -r.cents;
      other.category = u'[' + kAccounts[r.account] + u']';
      records.push_back(r);
      records.push_back(other);
      continue;
    }
    r.category = categories[int(rng() % categories.size())];
    if (rng() % 8 == 0) {
      // The division drops the remainder and the second part takes it up: 1000 gives 333 and 667,
      // and -1000 gives -333 and -667.
      const qint64 part = r.cents / 3;
      r.splits = {part, r.cents - part};
    }
    records.push_back(r);
  }
  return records;
}

// QIF lists transactions under an account header, so the mixed records are gone through once per
// account. The "^" line ends each record, and it has to come after the split lines, which belong
// to the record above them.
QByteArray qifOf(const std::vector<Record>& records) {
  QString text = QStringLiteral("!Type:Cat\nNFood\n^\nNFood:Groceries\n^\nNCar:Fuel\n^\n");
  for (int account = 0; account < 2; ++account) {
    text += QStringLiteral("!Account\nN") + kAccounts[account] +
            QStringLiteral("\nTBank\n^\n!Type:Bank\n");
    for (const Record& r : records) {
      if (r.account != account) continue;
      text += u'D' + r.date.toString(QStringLiteral("M/d/yyyy")) + QStringLiteral("\nT") +
              amountText(r.cents) + QStringLiteral("\nP") + r.payee + QStringLiteral("\nL") +
              r.category + u'\n';
      // Each part is a group of three lines: S for the category, E for the memo and $ for the
      // amount.
      for (const qint64 part : r.splits)
        text += QStringLiteral("SFood\nEpart\n$") + amountText(part) + u'\n';
      text += QStringLiteral("^\n");
    }
  }
  return text.toUtf8();
}

// Takes the place of the settings window. The show methods do nothing, and dismissImportProgress
// sets done, which the waiting loop in BM_Import looks at.
class NoWindow : public KvCImportQIFGuiCtrlProtocol {
 public:
  bool done = false;
  QVariantMap shown;
  void showQIFImportGuiSettings() override {}
  void dismissQIFImportGuiSettings() override {}
  // Merges into what was shown before: a key sent again replaces its value, the others stay.
  void updateGUIWithSettings(const QVariantMap& settings) override { shown.insert(settings); }
  void showImportProgress() override {}
  void dismissImportProgress() override { done = true; }
  void updateProgressWithInfo(const QVariantMap&) override {}
  QVariantMap importSettings() override {
    QVariantMap settings;
    // Only keys the manager has sent are returned, so a missing mapping stays absent instead of
    // arriving as an empty value.
    for (const char* key :
         {"AccountsMapping", "AccountsToImportArray", "AccountsCurrenciesMapping"})
      if (shown.contains(key)) settings.insert(key, shown.value(key));
    settings.insert("ImportCategories", true);
    settings.insert("StandardAccount", 0);
    return settings;
  }
};

struct Fixture {
  QTemporaryDir dir;
  QString file;
  std::vector<Record> records;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    made.records = makeRecords(recordCount());
    made.file = QDir(made.dir.path()).filePath(QStringLiteral("records.qif"));
    // The file is closed, and so flushed, when this local object goes out of scope, before
    // fixture() returns and a benchmark can open it.
    QFile out(made.file);
    out.open(QIODevice::WriteOnly);
    out.write(qifOf(made.records));
    return made;
  }();
  return f;
}

void BM_Read(benchmark::State& state, bool ours) {
  Fixture& f = fixture();
  const QUrl url = QUrl::fromLocalFile(f.file);
  for (auto _ : state) {
    if (ours) {
      KvCImportQIFManager manager(url);
      state.PauseTiming();
      // The encoding test comes before the reading but is kept out of the time.
      manager.testFileForAvailableEncodings(url);
      state.ResumeTiming();
      manager.readDataFromFile();
      benchmark::DoNotOptimize(manager.checkForCorrectNumberFormat());
      // Both sides of a transfer count, as each is listed in the file under its own account.
      if (manager.temporaryCreatedEntries().size() != f.records.size())
        state.SkipWithError("records not read");
    } else {
      QProcess perl;
      perl.start(
          QStringLiteral("perl"),
          {QStringLiteral("-MFinance::QIF"), QStringLiteral("-e"),
           QStringLiteral("$q = Finance::QIF->new(file => shift); 1 while $q->next"), f.file});
      // Starting perl and loading the module are part of the measured time.
      perl.waitForFinished(-1);
      if (perl.exitCode() != 0) state.SkipWithError("perl failed");
    }
  }
}

using Ledger = kvbench::ImportLedger;

// A database whose account Checking holds `existing` entries, saved.
std::unique_ptr<Ledger> ledgerWithAccount(KvCDAccount** account) {
  auto ledger = kvbench::importLedgerWithAccount("C6 - Import.kvdb", existingCount(), account);
  (*account)->setTitle(QStringLiteral("Checking"));
  // The rename comes after the helper's own save, so it is saved again, and the wait keeps that
  // work from running on into the timed part.
  ledger->db->saveChanges(nullptr);
  ledger->db->waitForCryptAndSyncThread();
  return ledger;
}

void BM_Import(benchmark::State& state, bool ours) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    // Removes settings stored by an earlier import, so each iteration starts from the same state.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCImportQIFManager::kLastSettingsKey);
    KvCDAccount* account = nullptr;
    std::unique_ptr<Ledger> ledger = ledgerWithAccount(&account);
    state.ResumeTiming();
    if (ours) {
      // Declared before the manager and so destroyed after it: the provider hands out a pointer to
      // this object.
      NoWindow window;
      KvCImportQIFManager manager(QUrl::fromLocalFile(f.file));
      manager.setOpenDatabaseManager(ledger->db.get());
      manager.setGuiCtrlProvider([&window](KvCImportQIFManager*) { return &window; });
      manager.importQIFFile();
      manager.acceptImportSettings();
      // Both conditions are needed, since the progress display may be dismissed while the manager
      // still reports a running import. Processing events here lets the import go on.
      while (!window.done || manager.isImportRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } else {
      ledger->tm->beginBatchImport();
      // The baseline puts all records into the one account, including those of Savings and both
      // sides of each transfer, and sets only date, amount and title.
      for (const Record& r : f.records) {
        KvCDEntry* e = ledger->tm->addNewTransactionWithDateAmountToAccount(
            QDateTime(r.date, QTime(0, 0), Qt::UTC),
            kvp::Decimal(r.cents).multiplyingByPowerOf10(-2), account);
        ledger->tm->setTitleForTransaction(r.payee, e);
      }
      ledger->tm->endBatchImport();
    }
    // Shared by both branches, so the ledger is saved in the same way for either side.
    kvbench::saveThenRemove(state, ledger);
  }
}

BENCHMARK_CAPTURE(BM_Read, Ours, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, Base, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Import, Ours, true)->Apply(kvbench::wholeImport);
BENCHMARK_CAPTURE(BM_Import, Base, false)->Apply(kvbench::wholeImport);

}  // namespace

int main(int argc, char** argv) {
  // "Base" is Finance::QIF for reading and the ledger's batch import for the import.
  return kvbench::runImportBenchmarks(argc, argv);
}
