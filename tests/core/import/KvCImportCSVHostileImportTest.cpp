// Mutated CSV files through the whole import: load, separator and date-column detection,
// number-format detection, validation, imported-before marks and creation. Nothing may
// crash or trip a sanitizer, rows and row texts stay aligned, the ledger holds. A bounded
// count here; KV_IMPORT_MUTATIONS raises it, KV_IMPORT_SEED replays one.
#include "ImportTestSupport.h"

#include "KvCImportCSVDataInterpreter.h"

#include <random>

using namespace importtest;

namespace {

// Works on its own copy of the bytes, so the caller's base stays whole, but advances the caller's
// generator, so each call continues the same random sequence.
QByteArray mutateCsvFile(QByteArray bytes, std::mt19937& rng) {
  static const QByteArray pieces[] = {
      QByteArrayLiteral("\""),       QByteArrayLiteral("\"\""),
      QByteArrayLiteral(";"),        QByteArrayLiteral(","),
      QByteArrayLiteral("\t"),       QByteArray(1, '\0'),
      QByteArrayLiteral("\r"),       QByteArrayLiteral("\xef\xbb\xbf"),
      QByteArrayLiteral("\xff\xfe"), QByteArrayLiteral("\xfe\xff"),
      QByteArrayLiteral("\xd8"),     QByteArrayLiteral("\xc3"),
      QByteArrayLiteral("-"),        QByteArrayLiteral("S"),
      QByteArrayLiteral("31.02."),
  };
  const int steps = 1 + static_cast<int>(rng() % 8);
  // A cut at position 0 can empty the file; the loop must then end, as the next line takes a
  // remainder by the size.
  for (int i = 0; i < steps && !bytes.isEmpty(); ++i) {
    const auto at = static_cast<qsizetype>(rng() % static_cast<quint32>(bytes.size()));
    switch (rng() % 4) {
      case 0:
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8)));
        break;
      case 1:
        bytes.truncate(at);
        break;
      case 2:
        bytes.insert(at, pieces[rng() % std::size(pieces)]);
        break;
      default:
        bytes.remove(at, 1 + static_cast<qsizetype>(rng() % 3));
        break;
    }
  }
  return bytes;
}

// Runs one file through the controller from load to finished import. The fatal assertions leave
// only the helper, so a caller that loops has to ask for HasFatalFailure itself.
class CSVHostileImport : public ImportFixture {
 protected:
  // Loads, checks alignment and imports with date, amount and title in the first three
  // columns (when the file has them).
  void importOnce(const QByteArray& bytes, const std::string& what) {
    ScriptedWindow& window = newWindow();
    KvCImportCSVManager* manager = newManager(writeFile("hostile.csv", bytes), &window);
    manager->importCSVFile();
    KvCImportCSVDataSource* source = manager->csvImportDatasource();
    ASSERT_NE(source, nullptr) << what;
    ASSERT_EQ(source->dataArray().size(), source->rows()) << what;
    ASSERT_EQ(source->originalRowsArray().size(), source->rows()) << what;
    for (qint64 i = 0; i < source->rows(); ++i) {
      ASSERT_EQ(source->rowDataForRowString(*source->originalRowStringForIndex(i)).has_value(),
                true)
          << what;
      // Rows may be shorter than the widest one, but never longer than the column count.
      ASSERT_LE(source->rowArrayForIndex(i)->size(), source->columns()) << what;
    }
    if (source->columns() >= 3) source->updateColumnSelections(codes({0, 1, 5}));
    manager->numberFormatChanged(1);
    // Only the first five rows are looked up as the window would do it; the import starts with the
    // others not yet looked up here.
    for (qint64 i = 0; i < std::min<qint64>(source->rows(), 5); ++i) manager->checkEntryAtIndex(i);
    window.settings = plainSettings();
    manager->acceptImportSettings();
    ASSERT_TRUE(waitFor([&] { return window.calls.contains("done"); })) << what;
    // Keeps managers from piling up over the rounds; the manager and source pointers are not used
    // after this.
    managers.clear();
  }
};

TEST_F(CSVHostileImport, MutatedFilesImportWithoutHarm) {
  // Already holds the hard cases before any mutation: doubled quotes, a line break inside quotes,
  // a lone carriage return as row end, non-ASCII text and rows of three and five columns.
  const QByteArray base =
      QStringLiteral(
          "03.07.2014;-1.234,50;\"M\u00fcller; \"\"Laden\"\"\"\n"
          "04.07.2014;12,00 S;\"zwei\nZeilen\"\r05.07.2014;\u20ac 3;\u65e5\u672c\n"
          "05.07.2014;+7,25;Text;Mehr;Spalten\n")
          .toUtf8();
  const QByteArray count = qgetenv("KV_IMPORT_MUTATIONS");
  const int rounds = count.isEmpty() ? 40 : count.toInt();
  const QByteArray seedText = qgetenv("KV_IMPORT_SEED");
  const unsigned seed = seedText.isEmpty() ? 52u : seedText.toUInt();
  // One generator serves all rounds, so a failing round is reached only through those before it:
  // replaying round 50 needs its seed and a count of at least 51.
  std::mt19937 rng(seed);
  for (int i = 0; i < rounds; ++i) {
    importOnce(mutateCsvFile(base, rng),
               "seed " + std::to_string(seed) + " round " + std::to_string(i));
    if (HasFatalFailure()) return;
  }
  // All rounds import into the same account, so this one check covers what they left together.
  EXPECT_EQ(ledgerFaults(account), QString());
  EXPECT_FALSE(tm->isBatchImportActive());
}

TEST_F(CSVHostileImport, HugeFieldAndManyColumns) {
  QByteArray huge = "01.01.2014;1,00;\"";
  huge += QByteArray(10 * 1024 * 1024, 'x');
  huge += "\"\n";
  importOnce(huge, "10 MB field");
  QByteArray wide = "01.01.2014;1,00";
  for (int i = 0; i < 100000; ++i) wide += ";c";
  wide += '\n';
  importOnce(wide, "100000 columns");
  // One entry from each file: day and amount are the same in both, but the titles differ, so the
  // second is not taken for a duplicate.
  EXPECT_EQ(entriesOf(account).size(), 2);
  EXPECT_EQ(ledgerFaults(account), QString());
}

}  // namespace
