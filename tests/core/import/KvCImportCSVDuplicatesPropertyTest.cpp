// Generated files with repeated lines, imported through the open database's queue in random
// order, each file twice, with overlapping files: afterwards the account holds, per row text,
// exactly as many imported entries as the most times that text occurs in any one imported
// file. Seeds are fixed; KV_IMPORT_DUPLICATE_SEEDS="7,8,9" adds more (a failure names its seed).
#include "ImportTestSupport.h"

#include <algorithm>
#include <map>
#include <random>

using namespace importtest;

namespace {

// Gives the queue importers that need no user: settings and columns are laid down before the
// import starts.
class CSVDuplicatesProperty : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    // The maker runs once per importer and reads invert at that moment, so the test can switch the
    // flag between runs without another SetUp.
    factory->importerMaker =
        [this](const QUrl& file, kvp::ManagedObject* target,
               KvCOpenDatabaseManager* manager) -> std::unique_ptr<KvCImportManagerInterface> {
      auto importer =
          std::make_unique<KvCImportCSVManager>(file, dynamic_cast<KvCDAccount*>(target));
      importer->setOpenDatabaseManager(manager);
      // The provider below keeps this raw pointer, so the window has to outlive the importer.
      ScriptedWindow* window = &newWindow();
      window->acceptOnShow = true;
      window->settings = plainSettings();
      window->settings["InvertAmount"] = invert;
      // Matches the generated lines "text;amount;date": 1 is the amount and 0 the date.
      window->columns = codes({5, 1, 0});
      importer->setGuiCtrlProvider([window](KvCImportCSVManager* m) {
        window->manager = m;
        return window;
      });
      return importer;
    };
  }

  // One seed into a new account; the faults found, empty when the rule holds.
  QString runSeed(unsigned seed) {
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so n must be at least 1. The generator's sequence is fixed by the
    // standard, but distributions and shuffle are not, so a seed may give other files with another
    // standard library.
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    KvCDAccount* target = accounts->addNewAccountToAccountList(nullptr);
    target->setCurrency(QStringLiteral("EUR"));
    target->setTitle(QStringLiteral("Seed %1").arg(seed));
    // A small pool of lines, some sharing day and amount with another text.
    QStringList pool;
    const int distinct = 3 + pick(5);
    for (int i = 0; i < distinct; ++i) {
      const int sameAs = i > 0 && pick(3) == 0 ? pick(i) : i;
      pool << QStringLiteral("Text %1;-%2,%3;%4.03.2014")
                  .arg(i)
                  .arg(sameAs + 1)
                  .arg(10 + sameAs)
                  .arg(1 + sameAs % 28);
    }
    QStringList master;
    // 8 to 27 lines drawn from at most 7 texts, so at least one text repeats.
    const int length = 8 + pick(20);
    for (int i = 0; i < length; ++i) master << pool[pick(distinct)];
    // Overlapping windows of the master list and a random multiset.
    QList<QStringList> files;
    const int n = 1 + pick(length);
    const int k = pick(n);
    const int m = k + 1 + pick(length - k);
    files << master.mid(0, n) << master.mid(k, m - k);
    QStringList random;
    // The limit is drawn anew before each round; the file gets 1 to 10 lines.
    for (int i = 0; i < 1 + pick(10); ++i) random << pool[pick(distinct)];
    files << random;
    QList<int> order;
    for (int f = 0; f < files.size(); ++f) order << f << f;
    std::shuffle(order.begin(), order.end(), rng);

    // The queue entries name the account by its ID, so the new account is saved before that ID is
    // read.
    if (!db->saveChanges(nullptr)) return QStringLiteral("save failed");
    db->waitForCryptAndSyncThread();
    const QString accountID = target->objectID().URIRepresentation().toString();
    int fileNumber = 0;
    // A file imported twice is written twice under different names, so a repeat can be recognised
    // by its rows but not by its path.
    for (const int f : order) {
      const QUrl url =
          writeFile(QStringLiteral("s%1-%2-%3.csv").arg(seed).arg(invert).arg(fileNumber++),
                    (files[f].join('\n') + '\n').toUtf8());
      db->addImportFileToQueue(KvCImportQueue::CSV,
                               QVariantMap{{"FileUrl", url}, {"AccountID", accountID}});
    }
    db->processImportQueue(KvCImportQueue::CSV);
    // The end needs both: no import running and nothing left waiting.
    if (!waitFor([&] {
          return !db->isImporting(KvCImportQueue::CSV) &&
                 db->importQueueSize(KvCImportQueue::CSV) == 0;
        }))
      return QStringLiteral("the queue did not end");

    std::map<QString, int> expected;
    for (const QStringList& file : files) {
      std::map<QString, int> inFile;
      for (const QString& line : file) ++inFile[line];
      // The maximum, not the sum: a line found 3 times in one file and 2 times in another is
      // expected 3 times, however often either is imported.
      for (const auto& [line, count] : inFile) expected[line] = std::max(expected[line], count);
    }
    std::map<QString, int> actual;
    for (KvCDEntry* e : entriesOf(target)) {
      const QString text = e->importDataDictionaryForDataSource("csv_transaction")
                               .value_or(QVariantMap())
                               .value("originalDataString")
                               .toString();
      ++actual[text];
      // "-2,11" becomes 2.11; the entry must hold -2.11, or 2.11 when the amounts are inverted.
      const kvp::Decimal written =
          kvp::Decimal::fromString(text.section(';', 1, 1).remove('-').replace(',', '.'));
      if (e->amount() != (invert ? written : written.negated()))
        return QStringLiteral("amount %1 for %2").arg(e->amount().toString(), text);
    }
    QStringList faults;
    // actual[line] gives 0 for a text that did not arrive, so lost rows are reported as well as
    // surplus ones.
    for (const auto& [line, count] : expected)
      if (actual[line] != count)
        faults << QStringLiteral("%1: %2 != %3").arg(line).arg(actual[line]).arg(count);
    const QString ledger = ledgerFaults(target);
    if (!ledger.isEmpty()) faults << ledger;
    if (tm->isBatchImportActive()) faults << QStringLiteral("batch mode left open");
    return faults.join("; ");
  }

  bool invert = false;
};

TEST_F(CSVDuplicatesProperty, AccountHoldsTheMostCopiesOfAnyOneFile) {
  QList<unsigned> seeds{1, 2, 3};
  // An unset variable gives an empty string, and skipping empty parts then adds no seeds.
  for (const QString& extra :
       qEnvironmentVariable("KV_IMPORT_DUPLICATE_SEEDS").split(',', Qt::SkipEmptyParts))
    seeds << extra.toUInt();
  // Both rounds use the same seeds, each run in an account of its own, so entries of one run
  // cannot count as duplicates in the next.
  for (const bool inverted : {false, true}) {
    invert = inverted;
    for (const unsigned seed : seeds) {
      const QString faults = runSeed(seed);
      EXPECT_TRUE(faults.isEmpty())
          << "seed " << seed << (inverted ? " inverted: " : ": ") << faults.toStdString();
    }
  }
}

}  // namespace
