// The CSV import controller driven through a scripted window, and the whole import through
// the open database's queue. After every import the ledger of the account is recomputed.
#include "ImportTestSupport.h"

#include "../database/DatabaseTestSupport.h"

#include "ImportOracle.h"
#include "KvCImportCSVDataInterpreter.h"
#include "Localization.h"

#include <QtCore/QJsonArray>

using namespace importtest;

namespace {

class CSVImportController : public ImportFixture {
 protected:
  // Rows "text;amount;date" with German numbers and dates in the third column.
  static QByteArray germanRows(int count, int firstDay = 1) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
      const QDate date = QDate(2014, 1, 1).addDays(firstDay - 1 + i);
      bytes += QStringLiteral("Item %1;-%2,50;%3\n")
                   .arg(i)
                   .arg(i + 1)
                   .arg(date.toString("dd.MM.yyyy"))
                   .toUtf8();
    }
    return bytes;
  }
  std::optional<QVariantMap> stored() const {
    return KvCImportAccountSettings::importSettingsForFileSource(account, QStringLiteral("csv"));
  }
};

// On a first import no amount column is assigned yet: the number format comes from the
// column whose fields read as amounts, and the sheet is shown with it.
TEST_F(CSVImportController, TheNumberFormatIsDetectedFromTheAmounts) {
  const struct {
    const char* name;
    QByteArray rows;
    quint64 format;
  } cases[] = {
      {"German", "Datum;Betrag;Text\n01.02.2014;-1.234,56;Miete\n02.02.2014;12,50;Brot\n", 1},
      {"German without thousands", "01.02.2014;-34,56;Miete\n02.02.2014;2,5;Brot\n", 1},
      {"English", "Date,Amount,Text\n02/01/2014,\"-1,234.56\",Rent\n02/02/2014,12.50,Bread\n", 0},
      {"Swiss", "01.02.2014;-1'234.56;Miete\n02.02.2014;12.50;Brot\n", 3},
      {"Swiss with a comma", "01.02.2014;-1'234,56;Miete\n02.02.2014;12,50;Brot\n", 4},
      {"debit mark and currency", "01.02.2014;1.234,56 S;EUR\n02.02.2014;\u20AC 7,25 H;EUR\n", 1},
      {"typeset minus", "01.02.2014;\u22123,20;Miete\n02.02.2014;\u22121.234,56;Brot\n", 1},
      {"typographic apostrophe", "01.02.2014;1\u2019234.50;Miete\n02.02.2014;-2\u2019000.05;Brot\n",
       3},
      {"no amounts", "01.02.2014;Miete\n02.02.2014;Brot\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWindow& window = newWindow();
    KvCImportCSVManager* manager =
        newManager(writeFile(QString::fromLatin1(c.name) + ".csv", c.rows), &window);
    manager->importCSVFile();
    EXPECT_EQ(manager->numberFormat(), c.format);
    EXPECT_EQ(window.lastSettings.value("NumberFormat").toULongLong(), c.format);
    manager->cancelImportSettings();
  }
}

// A German bank export with the euro sign after every amount: the format is detected as
// German and every amount is booked exactly as python reads the same file.
TEST_F(CSVImportController, GermanBankFileWithEuroSignsImportsEveryAmountExactly) {
  const QStringList amounts = {"-905,03 \u20AC",
                               "319,62 \u20AC",
                               "-239,88 \u20AC",
                               "-388.314,07 \u20AC",
                               "1.234,56 \u20AC",
                               "0,99 \u20AC",
                               "-12,50 \u20AC",
                               "2.500,00 \u20AC",
                               "-3,20 \u20AC",
                               "-1.000,00\u00A0\u20AC",
                               "45,00 \u20AC",
                               "-0,01 \u20AC",
                               "7,5 \u20AC",
                               "-61,75 \u20AC",
                               "12.345.678,90 \u20AC",
                               "-99,99 \u20AC",
                               "\u20AC 18,40",
                               "-4\u202F321,09 \u20AC",
                               "EUR -3,20",
                               "100,00 EUR",
                               "\u22123,20 \u20AC",
                               "\u20131.234,56 \u20AC",
                               "EUR \u221212,50"};
  QByteArray bytes =
      "\"Buchungstag\";\"Wertstellung\";\"Empf\u00E4nger\";\"Verwendungszweck\";"
      "\"Betrag\"\r\n";
  for (qsizetype i = 0; i < amounts.size(); ++i) {
    const QString day = QDate(2026, 1, 1).addDays(i).toString("dd.MM.yyyy");
    bytes += QStringLiteral("\"%1\";\"%1\";\"Partner %2\";\"Zweck; Nr. %2\";\"%3\"\r\n")
                 .arg(day)
                 .arg(i)
                 .arg(amounts[i])
                 .toUtf8();
  }
  const QUrl file = writeFile("bank.csv", bytes);
  QString error;
  const QJsonArray expected =
      runPythonOracle(QStringLiteral("csv_amount_oracle.py"), {file.toLocalFile(), "4"}, &error);
  ASSERT_EQ(expected.size(), amounts.size()) << error.toStdString();

  ScriptedWindow& window = newWindow();
  KvCImportCSVManager* manager = newManager(file, &window);
  manager->importCSVFile();
  EXPECT_EQ(manager->numberFormat(), 1u);
  window.columns = codes({0, 21, 6, 5, 1});
  manager->columnDidChangeSelection();
  EXPECT_EQ(manager->numberFormat(), 1u);
  window.settings = plainSettings(int(manager->numberFormat()));
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return window.calls.contains("done"); }));

  QList<KvCDEntry*> entries = entriesOf(account);
  ASSERT_EQ(entries.size(), amounts.size());
  std::sort(entries.begin(), entries.end(),
            [](KvCDEntry* a, KvCDEntry* b) { return a->date() < b->date(); });
  for (qsizetype i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(amounts[i].toStdString());
    EXPECT_EQ(entries[i]->amount(), dec(expected[i].toString().toLatin1().constData()))
        << entries[i]->amount().toString().toStdString();
  }
  EXPECT_EQ(ledgerFaults(account), QString());
}

TEST_F(CSVImportController, FirstImportScansSecondUsesStoredCodesFewerColumnsRescans) {
  const QUrl file = writeFile("first.csv", germanRows(3));
  ScriptedWindow& window = newWindow();
  KvCImportCSVManager* manager = newManager(file, &window);
  manager->importCSVFile();
  EXPECT_EQ(window.calls, QStringList{"show"});
  EXPECT_EQ(manager->csvImportDatasource()->columnSelections(), codes({-1, -1, 0}));
  EXPECT_EQ(manager->dateFormat(), 1u);
  // No amount column yet: the column that reads as amounts gives the number format.
  EXPECT_EQ(manager->numberFormat(), 1u);
  EXPECT_EQ(window.lastSettings.value("NumberFormat").toInt(), 1);
  EXPECT_EQ(window.lastSettings.value("SeparatorChar").toString(), QStringLiteral(";"));
  EXPECT_TRUE(window.lastWarnings.value("DateOrAmountMissingWarning").toBool());
  window.columns = codes({5, 1, 0});
  manager->columnDidChangeSelection();
  EXPECT_EQ(manager->numberFormat(), 1u);
  EXPECT_TRUE(window.lastWarnings.value("ActivateImportButton").toBool());
  EXPECT_FALSE(window.lastWarnings.value("Errors").toBool());
  window.settings = plainSettings(1, 1);
  window.settings.insert("CharacterEncoding",
                         QVariant::fromValue(kvp::ArchivableObject(
                             KvCImportEncodingObject::encodingObjectWithEncoding(4))));
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return window.calls.contains("done"); }));
  EXPECT_EQ(window.calls, (QStringList{"show", "dismiss", "progress", "done"}));
  EXPECT_EQ(services->stats, QStringList{"import_csv_file"});
  ASSERT_EQ(entriesOf(account).size(), 3);
  EXPECT_EQ(ledgerFaults(account), QString());
  ASSERT_TRUE(stored().has_value());
  EXPECT_EQ(stored()->value("ColumnSelections").toList(), (QVariantList{5, 1, 0}));
  EXPECT_EQ(stored()->value("NumberFormat").toInt(), 1);
  const auto encoding = std::dynamic_pointer_cast<KvCImportEncodingObject>(
      stored()->value("CharacterEncoding").value<kvp::ArchivableObject>());
  ASSERT_NE(encoding, nullptr);
  EXPECT_EQ(encoding->encoding(), 4u);
  // The settings survive a save; the stored layout is taken without a scan (the date column
  // of the new file would be found in column 0).
  KvErrorPtr error;
  ASSERT_TRUE(db->saveChanges(&error));
  ScriptedWindow& second = newWindow();
  const QUrl swapped = writeFile("second.csv", "01.02.2014;x;-1,00\n02.02.2014;y;-2,00\n");
  KvCImportCSVManager* again = newManager(swapped, &second);
  again->importCSVFile();
  EXPECT_EQ(again->csvImportDatasource()->columnSelections(), codes({5, 1, 0}));
  EXPECT_EQ(again->numberFormat(), 1u);
  ASSERT_FALSE(second.settingsSeen.isEmpty());
  EXPECT_EQ(second.settingsSeen.first().value("ColumnSelections").toList(),
            (QVariantList{5, 1, 0}));
  again->cancelImportSettings();

  // Fewer columns than stored: scanned, the new layout replaces the stored one, the stored
  // date format stays; the stored number format is only a first proposal: "-1.00" reads in
  // "1,234.56" alone, which the file's amounts choose.
  ScriptedWindow& third = newWindow();
  const QUrl narrow = writeFile("third.csv", "2014/02/01;-1.00\n2014/02/02;-2.00\n");
  KvCImportCSVManager* rescanned = newManager(narrow, &third);
  rescanned->importCSVFile();
  EXPECT_EQ(rescanned->csvImportDatasource()->columnSelections(), codes({0, -1}));
  EXPECT_EQ(rescanned->accountImportSettings()->value("ColumnSelections").toList(),
            (QVariantList{0, -1}));
  EXPECT_EQ(rescanned->dateFormat(), 1u);
  EXPECT_EQ(rescanned->numberFormat(), 0u);
}

// A rupiah file into a rupiah account: the format is worked out from the amounts as the import
// reads them ("Rp" taken off, no rupiah amount with three decimals), again once the amount
// column is set by hand, and the format kept from an earlier file is only a first proposal.
// Every amount is imported at its value, never a thousandth of it.
TEST_F(CSVImportController, ARupiahFileImportsAtItsValueWhateverTheFormatKeptBefore) {
  account->setCurrency(QStringLiteral("IDR"));
  // An earlier file stored "1,234.56" for the account.
  ScriptedWindow& earlier = newWindow();
  KvCImportCSVManager* first =
      newManager(writeFile("earlier.csv", "01.02.2026;old;-30.50\n"), &earlier);
  first->importCSVFile();
  earlier.columns = codes({0, 5, 1});
  first->columnDidChangeSelection();
  EXPECT_EQ(first->numberFormat(), 0u);
  earlier.settings = plainSettings(0);
  first->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return earlier.calls.contains("done"); }));
  ASSERT_EQ(stored()->value("NumberFormat").toInt(), 0);

  ScriptedWindow& window = newWindow();
  KvCImportCSVManager* manager =
      newManager(writeFile("rupiah.csv",
                           "01.03.2026;shop;Rp 50.000\n02.03.2026;fee;-Rp 12.500\n"
                           "03.03.2026;pay;Rp 1.000.000\n04.03.2026;gift;25.000 Rp\n"),
                 &window);
  manager->importCSVFile();
  EXPECT_EQ(manager->numberFormat(), 1u);
  EXPECT_EQ(window.lastSettings.value("NumberFormat").toInt(), 1);
  window.columns = codes({0, 5, 1});
  manager->columnDidChangeSelection();
  EXPECT_EQ(manager->numberFormat(), 1u);
  EXPECT_FALSE(window.lastWarnings.value("Errors").toBool());
  window.settings = plainSettings(int(manager->numberFormat()));
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return window.calls.contains("done"); }));
  QMap<QString, kvp::Decimal> amounts;
  for (KvCDEntry* entry : entriesOf(account)) amounts.insert(entry->title(), entry->amount());
  EXPECT_EQ(amounts.value("shop"), kvp::Decimal(50000));
  EXPECT_EQ(amounts.value("fee"), kvp::Decimal(-12500));
  EXPECT_EQ(amounts.value("pay"), kvp::Decimal(1000000));
  EXPECT_EQ(amounts.value("gift"), kvp::Decimal(25000));
  EXPECT_EQ(ledgerFaults(account), QString());
  EXPECT_EQ(stored()->value("NumberFormat").toInt(), 1);
}

// A format the user chose in the sheet stays, whatever the columns become.
TEST_F(CSVImportController, AFormatChosenByTheUserIsNotDetectedAgain) {
  ScriptedWindow& window = newWindow();
  KvCImportCSVManager* manager = newManager(writeFile("chosen.csv", germanRows(2)), &window);
  manager->importCSVFile();
  EXPECT_EQ(manager->numberFormat(), 1u);
  manager->numberFormatChanged(0);
  window.columns = codes({5, 1, 0});
  manager->columnDidChangeSelection();
  EXPECT_EQ(manager->numberFormat(), 0u);
  manager->cancelImportSettings();
}

TEST_F(CSVImportController, CancelStoresNothingAndEndsAsCancelled) {
  ScriptedWindow& window = newWindow();
  KvCImportCSVManager* manager = newManager(writeFile("c.csv", germanRows(2)), &window);
  manager->importCSVFile();
  window.settings = plainSettings();
  manager->cancelImportSettings();
  EXPECT_EQ(window.calls, (QStringList{"show", "dismiss"}));
  EXPECT_FALSE(stored().has_value());
  EXPECT_TRUE(entriesOf(account).isEmpty());
  EXPECT_TRUE(services->stats.isEmpty());
  // A missing file shows nothing.
  ScriptedWindow& gone = newWindow();
  KvCImportCSVManager* missing =
      newManager(QUrl::fromLocalFile(dir.filePath("nothing.csv")), &gone);
  missing->importCSVFile();
  EXPECT_TRUE(gone.calls.isEmpty());
  EXPECT_EQ(missing->csvImportDatasource(), nullptr);
}

TEST_F(CSVImportController, TwoHundredFiftyEntriesInBatchesWithProgress) {
  ScriptedWindow& window = newWindow();
  ASSERT_TRUE(importFile(writeFile("many.csv", germanRows(250)), plainSettings(), &window,
                         codes({5, 1, 0})));
  KvCImportCSVManager* manager = managers.back().get();
  EXPECT_EQ(manager->createdBatchSizes(), (QList<qsizetype>{100, 100, 50}));
  ASSERT_GE(window.progress.size(), 252);
  EXPECT_EQ(window.progress.first().value("MaxEntries").toInt(), 250);
  EXPECT_EQ(window.progress.first().value("EntriesImported").toInt(), 0);
  EXPECT_EQ(window.progress.first().value("BarValue").toDouble(), 0.0);
  qint64 previous = 0;
  for (const QVariantMap& info : window.progress) {
    EXPECT_GE(info.value("EntriesImported").toLongLong(), previous);
    previous = info.value("EntriesImported").toLongLong();
  }
  EXPECT_EQ(window.progress.last().value("EntriesImported").toInt(), 250);
  EXPECT_EQ(window.progress.last().value("BarValue").toDouble(), 1.0);
  EXPECT_EQ(entriesOf(account).size(), 250);
  EXPECT_EQ(ledgerFaults(account), QString());
  EXPECT_FALSE(tm->isBatchImportActive());
  EXPECT_TRUE(manager->allEntriesImported());
  // The last created is the latest date.
  EXPECT_EQ(manager->entriesImported().last()->date().date(), QDate(2014, 1, 1).addDays(249));
}

// Key words categorise every batch of an import, each batch with the categories there are when
// it is created: a category added while the import runs counts from the next batch on, and a
// row whose file names a category keeps that one.
TEST_F(CSVImportController, KeyWordsCategoriseEveryBatchWithTheCategoriesOfItsTime) {
  KvCDCategory* food = cm->addNewCategoryWithNameSuperCategory(QStringLiteral("Food"), nullptr);
  ASSERT_TRUE(food && cm->changeKeywordsForCategory(QStringLiteral("bread"), food));
  // Rows "title;amount;date;category", one a day: bread and fuel by turns, every tenth bread
  // row with the category Shop in the file.
  QByteArray rows;
  for (int i = 0; i < 250; ++i) {
    const QString title = i % 2 == 0 ? QStringLiteral("Bakery bread %1").arg(i)
                                     : QStringLiteral("Station fuel %1").arg(i);
    rows += QStringLiteral("%1;-%2,00;%3;%4\n")
                .arg(title)
                .arg(i + 1)
                .arg(QDate(2014, 1, 1).addDays(i).toString("dd.MM.yyyy"),
                     i % 20 == 0 ? QStringLiteral("Shop") : QString())
                .toUtf8();
  }
  ScriptedWindow& window = newWindow();
  KvCDCategory* car = nullptr;
  window.onProgress = [&](const QVariantMap& info) {
    if (car || info.value("EntriesImported").toLongLong() < 100) return;
    car = cm->addNewCategoryWithNameSuperCategory(QStringLiteral("Car"), nullptr);
    cm->changeKeywordsForCategory(QStringLiteral("fuel"), car);
  };
  QVariantMap settings = plainSettings();
  settings["AutoAssingCategory"] = true;
  ASSERT_TRUE(importFile(writeFile("words.csv", rows), settings, &window, codes({5, 1, 0, 9})));
  KvCImportCSVManager* manager = managers.back().get();
  ASSERT_EQ(manager->createdBatchSizes(), (QList<qsizetype>{100, 100, 50}));
  ASSERT_TRUE(car);
  const QList<KvCDEntry*> entries = manager->entriesImported();
  ASSERT_EQ(entries.size(), 250);
  for (int i = 0; i < 250; ++i) {
    const KvCDCategory* expected = i % 20 == 0  ? nullptr
                                   : i % 2 == 0 ? food
                                   : i >= 100   ? car
                                                : nullptr;
    const KvCDCategory* category = entries[i]->category();
    if (i % 20 == 0) {
      ASSERT_TRUE(category) << i;
      EXPECT_EQ(category->name(), QStringLiteral("Shop")) << i;
    } else {
      EXPECT_EQ(category, expected) << i << " " << entries[i]->title().toStdString();
    }
  }
  EXPECT_EQ(ledgerFaults(account), QString());
}

TEST_F(CSVImportController, SwitchesInvertMarkAndOnlyMarkedValidRows) {
  ScriptedWindow& window = newWindow();
  const QUrl file =
      writeFile("s.csv", "a;-12,50;01.03.2014\nb;3,00;02.03.2014\nc;1,00;bad\nd;4,00;03.03.2014\n");
  KvCImportCSVManager* manager = newManager(file, &window);
  manager->importCSVFile();
  window.columns = codes({5, 1, 0});
  manager->columnDidChangeSelection();
  EXPECT_TRUE(window.lastWarnings.value("Errors").toBool());
  manager->rowsMarkedForImportAtIndexesChangedToState({3}, false);
  QVariantMap settings = plainSettings();
  settings["InvertAmount"] = true;
  settings["MarkImportedEntries"] = true;
  window.settings = settings;
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return window.calls.contains("done"); }));
  QMap<QString, kvp::Decimal> amounts;
  for (KvCDEntry* e : entriesOf(account)) {
    amounts.insert(e->title(), e->amount());
    EXPECT_EQ(e->flag() % 10, 1);
  }
  EXPECT_EQ(amounts.keys(), (QStringList{"a", "b"}));
  EXPECT_EQ(amounts.value("a"), dec("12.50"));
  EXPECT_EQ(amounts.value("b"), dec("-3.00"));
  EXPECT_EQ(ledgerFaults(account), QString());
}

// Checked rows whose date or amount does not read are left out, never imported with a zero
// amount, and the import's end names them and counts them; an empty amount is nothing to read.
TEST_F(CSVImportController, UnreadRowsAreToldByNumber) {
  auto databaseWindow = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(databaseWindow);
  ScriptedWindow& window = newWindow();
  const QUrl file = writeFile("u.csv",
                              "a;-12,50;01.03.2014\nb;3,00;bad\nc;3,00,00;02.03.2014\n"
                              "d;;03.03.2014\ne;4,00;04.03.2014\n");
  ASSERT_TRUE(importFile(file, plainSettings(), &window, codes({5, 1, 0})));
  QMap<QString, kvp::Decimal> amounts;
  for (KvCDEntry* e : entriesOf(account)) amounts.insert(e->title(), e->amount());
  EXPECT_EQ(amounts.keys(), (QStringList{"a", "e"}));
  EXPECT_EQ(amounts.value("e"), dec("4.00"));
  ASSERT_EQ(databaseWindow->errors.size(), 1);
  EXPECT_EQ(databaseWindow->errors[0]->title(), kvp::tr("_IMPORT_RECORDS_NOT_READ_TITLE"));
  EXPECT_EQ(databaseWindow->errors[0]->error_description(),
            QStringLiteral("3 records of the file could not be read and were not imported; the "
                           "others were.\n"
                           "Row 2: the date “bad” cannot be read\n"
                           "Row 3: the amount “3,00,00” cannot be read\n"
                           "Row 4: it has no amount"));
  EXPECT_EQ(ledgerFaults(account), QString());
}

// A row whose amount holds no digit is named and left out, never imported as 0.00: every cell
// that holds no amount, in one amount column or in both of a debit and a credit column, and the
// last row of a file cut inside a quoted text. The heading the user takes out is no record. A
// second import of the file, where every readable row is already there, says so.
TEST_F(CSVImportController, AmountsWithoutADigitAreNamedAndNotImported) {
  auto databaseWindow = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(databaseWindow);
  const QStringList cells{"abc", "n/a", "", "-", "+", "\u20AC", "EUR", " ", "S", "Rp."};
  QByteArray bytes = "Datum;Text;Betrag\n01.03.2014;good;-12,50\n";
  for (qsizetype i = 0; i < cells.size(); ++i)
    bytes += QStringLiteral("02.03.2014;cell %1;%2\n").arg(i).arg(cells[i]).toUtf8();
  bytes += "03.03.2014;also good;4,00\n04.03.2014;\"cut inside; the text";
  const QUrl file = writeFile("nodigit.csv", bytes);
  QStringList expected;
  for (qsizetype i = 0; i < cells.size(); ++i) {
    const bool blank = cells[i].trimmed().isEmpty();
    expected << QStringLiteral("Row %1: ").arg(i + 3) +
                    (blank ? QStringLiteral("it has no amount")
                           : QStringLiteral("the amount “%1” cannot be read").arg(cells[i]));
  }
  expected << QStringLiteral("Row %1: it has no amount").arg(cells.size() + 4);
  const qsizetype unread = expected.size();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ScriptedWindow& window = newWindow();
    ASSERT_TRUE(importFile(file, plainSettings(), &window, codes({0, 5, 1}), {0}));
    QMap<QString, kvp::Decimal> amounts;
    for (KvCDEntry* e : entriesOf(account)) amounts.insert(e->title(), e->amount());
    EXPECT_EQ(amounts.keys(), (QStringList{"also good", "good"}));
    EXPECT_EQ(amounts.value("good"), dec("-12.50"));
    ASSERT_EQ(databaseWindow->errors.size(), run + 1);
    EXPECT_EQ(databaseWindow->errors[run]->title(), kvp::tr("_IMPORT_RECORDS_NOT_READ_TITLE"));
    EXPECT_EQ(databaseWindow->errors[run]->error_description().toStdString(),
              (QStringLiteral("%1 records of the file could not be read and were not imported; ")
                   .arg(unread) +
               (run == 0 ? QStringLiteral("the others were.\n")
                         : QStringLiteral("the others were already in the account and were "
                                          "not imported again.\n")) +
               expected.join(u'\n'))
                  .toStdString());
  }
  EXPECT_EQ(ledgerFaults(account), QString());

  // Debit and credit columns: one of them empty is the other's amount; both empty is none.
  ScriptedWindow& window = newWindow();
  ASSERT_TRUE(importFile(writeFile("debitcredit.csv",
                                   "Datum;Text;Soll;Haben\n05.03.2014;debit;3,00;\n"
                                   "06.03.2014;credit;;2,00\n07.03.2014;neither;;\n"
                                   "08.03.2014;wrong;n/a;1,00\n"),
                         plainSettings(), &window, codes({0, 5, 2, 3}), {0}));
  QMap<QString, kvp::Decimal> amounts;
  for (KvCDEntry* e : entriesOf(account)) amounts.insert(e->title(), e->amount());
  EXPECT_EQ(amounts.value("debit").toString().toStdString(), "-3");
  EXPECT_EQ(amounts.value("credit").toString().toStdString(), "2");
  EXPECT_FALSE(amounts.contains("neither"));
  EXPECT_FALSE(amounts.contains("wrong"));
  ASSERT_EQ(databaseWindow->errors.size(), 3);
  EXPECT_EQ(databaseWindow->errors[2]->error_description().toStdString(),
            "2 records of the file could not be read and were not imported; the others were.\n"
            "Row 4: it has no amount\n"
            "Row 5: the amount “n/a” cannot be read");
}

// A file imported a second time whose every row is already there says so; the heading the user
// takes out is no unread record.
TEST_F(CSVImportController, ASecondImportOfTheSameFileSaysEveryRowWasThere) {
  auto databaseWindow = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(databaseWindow);
  const QUrl file = writeFile("again.csv",
                              "Datum;Text;Betrag\n01.03.2014;a;-12,50\n"
                              "02.03.2014;b;3,00\n");
  ScriptedWindow& first = newWindow();
  ASSERT_TRUE(importFile(file, plainSettings(), &first, codes({0, 5, 1}), {0}));
  EXPECT_EQ(entriesOf(account).size(), 2);
  EXPECT_TRUE(databaseWindow->errors.isEmpty());
  ScriptedWindow& second = newWindow();
  ASSERT_TRUE(importFile(file, plainSettings(), &second, codes({0, 5, 1}), {0}));
  EXPECT_EQ(entriesOf(account).size(), 2);
  ASSERT_EQ(databaseWindow->errors.size(), 1);
  EXPECT_EQ(databaseWindow->errors[0]->title(), kvp::tr("_IMPORT_ALL_ALREADY_THERE_TITLE"));
  EXPECT_EQ(databaseWindow->errors[0]->error_description(),
            QStringLiteral("All 2 records of the file were already in the account; none was "
                           "imported again."));
}

// Only the row the user leaves unticked (the heading) is passed over. The sheet proposes a first
// row without a digit in its date and amount unticked; the user may tick it again, and then it is
// named like any other row that does not read. Every row of the file is imported, named or
// unticked.
TEST_F(CSVImportController, RowsWithoutDigitsBeforeTheFirstDateAreNamed) {
  auto databaseWindow = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(databaseWindow);
  struct Case {
    const char* file;
    QList<qint64> takenOut;
    QList<qint64> tickedAgain;
    int unticked;
    QStringList named;
  };
  const Case cases[] = {
      {"Titel;Betrag;Datum\nShop;n/a;\nRent;-2,50;03.03.2014\n",
       {0},
       {},
       1,
       {"Row 2: it has no date"}},
      {"Shop;abc;bad\nRent;-3,50;04.03.2014\n",
       {},
       {0},
       0,
       {"Row 1: the date “bad” cannot be read"}},
      {"Shop;;\nRent;-4,50;05.03.2014\n", {}, {0}, 0, {"Row 1: it has no date"}},
      {"Titel;Betrag;Datum\nShop;n/a;\nShop;;\nRent;-5,50;06.03.2014\n",
       {},
       {},
       1,
       {"Row 2: it has no date", "Row 3: it has no date"}},
      {"Titel;Betrag;Datum\nRent;-6,50;07.03.2014\n",
       {},
       {0},
       0,
       {"Row 1: the date “Datum” cannot be read"}},
      {"Titel;Betrag;Datum\nRent;-7,50;08.03.2014\n", {}, {}, 1, {}},
  };
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const qsizetype before = entriesOf(account).size();
    const qsizetype warnings = databaseWindow->errors.size();
    ScriptedWindow& window = newWindow();
    ASSERT_TRUE(importFile(writeFile(QStringLiteral("heading%1.csv").arg(++file), c.file),
                           plainSettings(), &window, codes({5, 1, 0}), c.takenOut, c.tickedAgain));
    const qsizetype imported = entriesOf(account).size() - before;
    EXPECT_EQ(imported, 1);
    QStringList named;
    if (c.named.isEmpty()) {
      EXPECT_EQ(databaseWindow->errors.size(), warnings);
    } else {
      ASSERT_EQ(databaseWindow->errors.size(), warnings + 1);
      named = databaseWindow->errors.last()->error_description().split(u'\n');
      named.removeFirst();
    }
    EXPECT_EQ(named, c.named);
    const qsizetype rows = QByteArray(c.file).count('\n');
    EXPECT_EQ(imported + named.size() + c.unticked, rows);
  }
}

TEST_F(CSVImportController, SameLineTwiceThenThreeTimesAndInvertedAgain) {
  const QByteArray line = "Coffee;-2,50;05.05.2014\n";
  ScriptedWindow& first = newWindow();
  ASSERT_TRUE(
      importFile(writeFile("twice.csv", line + line), plainSettings(), &first, codes({5, 1, 0})));
  EXPECT_EQ(entriesOf(account).size(), 2);
  // Loaded again, both count as imported before; the third copy of a longer file does not.
  ScriptedWindow& second = newWindow();
  KvCImportCSVManager* manager = newManager(writeFile("thrice.csv", line + line + line), &second);
  manager->importCSVFile();
  EXPECT_EQ(manager->csvImportDatasource()->existingMark(0), -1);  // determined lazily
  EXPECT_TRUE(manager->checkEntryAtIndex(0));
  EXPECT_TRUE(second.lastWarnings.value("Warnings").toBool());
  EXPECT_TRUE(manager->checkEntryAtIndex(1));
  EXPECT_FALSE(manager->checkEntryAtIndex(2));
  EXPECT_TRUE(manager->checkEntryAtIndex(0));  // kept, not fetched again
  second.settings = plainSettings();
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return second.calls.contains("done"); }));
  EXPECT_EQ(entriesOf(account).size(), 3);
  // Another text on the same day and amount is no duplicate.
  ScriptedWindow& other = newWindow();
  ASSERT_TRUE(importFile(writeFile("tea.csv", "Tea;-2,50;05.05.2014\n"), plainSettings(), &other));
  EXPECT_EQ(entriesOf(account).size(), 4);
  // Inverted imports are found again when imported inverted once more.
  QVariantMap inverted = plainSettings();
  inverted["InvertAmount"] = true;
  const QUrl file = writeFile("inv.csv", "Refund;-7,00;06.05.2014\nRefund;-7,00;06.05.2014\n");
  ScriptedWindow& inv1 = newWindow();
  ScriptedWindow& inv2 = newWindow();
  ASSERT_TRUE(importFile(file, inverted, &inv1));
  ASSERT_TRUE(importFile(file, inverted, &inv2));
  int refunds = 0;
  for (KvCDEntry* e : entriesOf(account))
    if (e->title() == "Refund") {
      ++refunds;
      EXPECT_EQ(e->amount(), dec("7.00"));
    }
  EXPECT_EQ(refunds, 2);
  EXPECT_EQ(ledgerFaults(account), QString());
}

TEST_F(CSVImportController, ImportedBeforeCountsOnlyLiveEntriesOfTheTargetAccount) {
  // Marks determined by the import itself (none looked at in the window before).
  const QUrl file = writeFile("rent.csv",
                              "Rent;-500,00;01.02.2014\nRent;-500,00;01.02.2014\n"
                              "Food;-3,00;02.02.2014\n");
  ScriptedWindow& first = newWindow();
  ASSERT_TRUE(importFile(file, plainSettings(), &first, codes({5, 1, 0})));
  ASSERT_EQ(entriesOf(account).size(), 3);
  // The same rows in another account are no duplicates of these.
  KvCDAccount* other = accounts->addNewAccountToAccountList(nullptr);
  other->setCurrency(QStringLiteral("EUR"));
  ScriptedWindow& elsewhere = newWindow();
  KvCImportCSVManager* manager = newManager(file, &elsewhere, other);
  manager->importCSVFile();
  elsewhere.columns = codes({5, 1, 0});
  manager->columnDidChangeSelection();
  elsewhere.settings = plainSettings();
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return elsewhere.calls.contains("done"); }));
  EXPECT_EQ(entriesOf(other).size(), 3);
  // A deleted entry no longer counts: only its row comes back.
  KvCDEntry* rent = nullptr;
  for (KvCDEntry* e : entriesOf(account))
    if (e->title() == "Rent") rent = e;
  ASSERT_NE(rent, nullptr);
  ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(rent, 0));
  ASSERT_EQ(entriesOf(account).size(), 2);
  ScriptedWindow& again = newWindow();
  ASSERT_TRUE(importFile(file, plainSettings(), &again, codes({5, 1, 0})));
  QStringList titles;
  for (KvCDEntry* e : entriesOf(account)) titles << e->title();
  titles.sort();
  EXPECT_EQ(titles, QStringList({"Food", "Rent", "Rent"}));
  EXPECT_EQ(entriesOf(other).size(), 3);
  EXPECT_EQ(ledgerFaults(account), QString());
}

TEST_F(CSVImportController, SeparatorsAndReloads) {
  ScriptedWindow& window = newWindow();
  KvCImportCSVManager* manager =
      newManager(writeFile("sep.csv", "x|1.00;01.01.2014\ny|2.00;02.01.2014\n"), &window);
  manager->importCSVFile();
  KvCImportCSVDataSource* source = manager->csvImportDatasource();
  EXPECT_EQ(source->separatorChar(), QChar(u';'));
  EXPECT_EQ(source->columns(), 2);
  window.columns = codes({1, 0});
  manager->columnDidChangeSelection();
  EXPECT_EQ(source->columnSelections(), codes({1, 0}));
  // The separator in use: no reload.
  manager->separatorCharChanged(u';');
  EXPECT_EQ(source->columnSelections(), codes({1, 0}));
  // A vertical bar: reloaded, split at bars; still two columns, so the window's codes apply.
  manager->separatorCharChanged(u'|');
  EXPECT_EQ(source->separatorChar(), QChar(u'|'));
  EXPECT_EQ(source->rowArrayForIndex(0), (QStringList{"x", "1.00;01.01.2014"}));
  EXPECT_EQ(source->columnSelections(), codes({1, 0}));
  // Cleared: back to the separator found first.
  manager->separatorCharChanged(QChar());
  EXPECT_EQ(source->separatorChar(), QChar(u';'));
  EXPECT_EQ(source->rowArrayForIndex(0), (QStringList{"x|1.00", "01.01.2014"}));
  EXPECT_EQ(source->columnSelections(), codes({1, 0}));
  // A reload with another number of columns leaves every column unassigned, without a scan.
  writeFile("sep.csv", "a;b;01.01.2014\n");
  manager->encodingChanged(KvCImportEncodingObject::encodingObjectWithEncoding(4));
  EXPECT_EQ(source->columnSelections(), codes({-1, -1, -1}));
}

TEST_F(CSVImportController, PredefinedSchemeImportsWithoutWindow) {
  const QByteArray row =
      "01.02.2014;02.02.2014;Lastschrift;Shop;Groceries;DE02120300000000202051;BYLADEM1001;-1.234,"
      "56\n";
  ScriptedWindow& window = newWindow();
  KvCImportCSVManager* manager = newManager(writeFile("bank.csv", row), &window);
  manager->importCSVFileWithScheme(0);
  ASSERT_TRUE(waitFor([&] { return !manager->isImportRunning(); }));
  ASSERT_EQ(entriesOf(account).size(), 1);
  KvCDEntry* e = entriesOf(account).first();
  EXPECT_EQ(e->amount(), dec("-1234.56"));
  EXPECT_EQ(e->title(), QStringLiteral("Groceries"));
  EXPECT_EQ(e->transfer_text(), QStringLiteral("Shop (DE02120300000000202051, BYLADEM1001)"));
  EXPECT_EQ(e->valuta_date().date(), QDate(2014, 2, 2));
  EXPECT_TRUE(window.calls.isEmpty());
  EXPECT_EQ(ledgerFaults(account), QString());
  // Another number of columns: nothing imported.
  KvCImportCSVManager* wrong = newManager(writeFile("short.csv", "01.02.2014;x;-1,00\n"), &window);
  wrong->importCSVFileWithScheme(0);
  EXPECT_FALSE(wrong->isImportRunning());
  newManager(writeFile("other.csv", row), &window)->importCSVFileWithScheme(7);
  EXPECT_EQ(entriesOf(account).size(), 1);
}

TEST_F(CSVImportController, SecondImportWhileRunningLeavesBatchModeBalanced) {
  ScriptedWindow& window = newWindow();
  KvCImportCSVManager* manager = newManager(writeFile("r.csv", germanRows(300)), &window);
  manager->importCSVFile();
  window.columns = codes({5, 1, 0});
  manager->columnDidChangeSelection();
  manager->importWithSettings(plainSettings());
  manager->importWithSettings(plainSettings());
  ASSERT_TRUE(
      waitFor([&] { return window.calls.count("done") == 1 && !manager->isImportRunning(); }));
  EXPECT_FALSE(tm->isBatchImportActive());
  EXPECT_EQ(entriesOf(account).size(), 300);
  EXPECT_EQ(ledgerFaults(account), QString());
}

TEST_F(CSVImportController, QueueRunsTheImporterToItsEnd) {
  std::vector<std::unique_ptr<ScriptedWindow>> windows;
  factory->importerMaker =
      [&](const QUrl& file, kvp::ManagedObject* target,
          KvCOpenDatabaseManager* manager) -> std::unique_ptr<KvCImportManagerInterface> {
    auto importer = std::make_unique<KvCImportCSVManager>(file, dynamic_cast<KvCDAccount*>(target));
    importer->setOpenDatabaseManager(manager);
    windows.push_back(std::make_unique<ScriptedWindow>());
    ScriptedWindow* window = windows.back().get();
    window->acceptOnShow = true;
    window->settings = plainSettings();
    window->columns = codes({5, 1, 0});
    importer->setGuiCtrlProvider([window](KvCImportCSVManager* m) {
      window->manager = m;
      return window;
    });
    return importer;
  };
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  const QString accountID = account->objectID().URIRepresentation().toString();
  db->addImportFileToQueue(
      KvCImportQueue::CSV,
      QVariantMap{{"FileUrl", writeFile("q1.csv", germanRows(3))}, {"AccountID", accountID}});
  db->addImportFileToQueue(
      KvCImportQueue::CSV,
      QVariantMap{{"FileUrl", writeFile("q2.csv", germanRows(2, 10))}, {"AccountID", accountID}});
  db->processImportQueue(KvCImportQueue::CSV);
  EXPECT_TRUE(db->isImporting(KvCImportQueue::CSV));
  ASSERT_TRUE(waitFor([&] {
    return !db->isImporting(KvCImportQueue::CSV) && db->importQueueSize(KvCImportQueue::CSV) == 0;
  }));
  EXPECT_EQ(windows.size(), 2u);
  EXPECT_EQ(entriesOf(account).size(), 5);
  EXPECT_EQ(ledgerFaults(account), QString());
  for (const auto& window : windows) EXPECT_TRUE(window->calls.contains("remove"));
}

}  // namespace
