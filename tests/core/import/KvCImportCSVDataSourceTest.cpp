/*
 * Drives the CSV data source as an import without a database would: load writes bytes to a
 * temporary file, builds a manager with a null account over it, hands it a window that ignores its
 * calls and runs importCSVFile. The tests then read the parsed rows, column codes, row marks and
 * encoding through source(), which asks the current manager. A load has to come before any call of
 * source(), and a further load in the same test replaces the manager, so pointers from the earlier
 * one are not to be kept. The separator test needs none of this and calls a static method.
 */
#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportCSVDataSource.h"
#include "KvCImportCSVGuiCtrlProtocol.h"
#include "KvCImportCSVManager.h"
#include "KvCImportEncodingObject.h"
#include "KvCImportTextDecoder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lets a test write codes({0, 1}) inside EXPECT_EQ: the macro cannot take a bare braced list,
// because its commas would split the arguments.
QList<qint64> codes(std::initializer_list<qint64> list) { return QList<qint64>(list); }

// Fills the window protocol with empty bodies, so an import can run up to the finished table
// without a user interface.
class SilentWindow : public KvCImportCSVGuiCtrlProtocol {
 public:
  // Unset unless a test fills it. The window then offers no columns of its own, and the selection
  // comes from the data source or from updateColumnSelections.
  std::optional<QList<qint64>> columns;
  void removeCSVImportManager() override {}
  void showCSVImportGuiSettings() override {}
  void dismissCSVImportGuiSettings() override {}
  void updateGUIWithImportData(const QVariantMap&) override {}
  void updateGUIWithSettings(const QVariantMap&) override {}
  void updateGUIWithErrorAndWarnings(const QVariantMap&) override {}
  void showImportProgress() override {}
  void dismissImportProgress() override {}
  void updateProgressWithInfo(const QVariantMap&) override {}
  std::optional<QList<qint64>> selectedItemsInColumns() override { return columns; }
  QVariantMap importSettings() override { return {}; }
};

// A controller without database over a file: everything but the store.
class CSVDataSource : public testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT for opening the file, since the fatal gtest macros need a
  // function that returns void.
  KvCImportCSVManager* load(const QByteArray& bytes) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("f.csv"));
    QFile file(path);
    // A test may call load several times on this one path, so the contents of the previous call
    // have to go.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // Closing flushes the buffered bytes; the manager reads the path afresh and would otherwise
    // see a short file.
    file.close();
    // The new manager is constructed first, then the assignment destroys the one from an earlier
    // load.
    manager = std::make_unique<KvCImportCSVManager>(QUrl::fromLocalFile(path), nullptr);
    manager->setGuiCtrlProvider([this](KvCImportCSVManager*) { return &window; });
    manager->importCSVFile();
    return manager.get();
  }
  KvCImportCSVDataSource* source() const { return manager->csvImportDatasource(); }
  QTemporaryDir dir;
  SilentWindow window;
  // Declared last and so destroyed first, while the window it was given and the directory with its
  // file still exist.
  std::unique_ptr<KvCImportCSVManager> manager;
};

// The table also fixes the ties: comma goes before semicolon and tab, semicolon before colon, and
// an empty text gives comma. In the fifth case two semicolons stand outside the quotes and two
// decimal commas inside; counting the quoted ones would make it 2 to 2, and the comma would win.
TEST(KvCImportCSVDataSourceSeparator, CountsOutsideQuotes) {
  struct Case {
    const char* text;
    char16_t separator;
  } cases[] = {
      {"1;2;3\n4;5;6", u';'},
      {"a,b;c\n", u','},  // as many commas as semicolons: comma
      {"a\tb\tc\n", u'\t'},
      {"", u','},
      {"\"1,5\";2\n\"3,5\";4\n", u';'},
      {"a:b:c;d\n", u':'},
      {"a;b:c\n", u';'},
      {"\"\"\"a,b,c\"\"\";x\n", u';'},  // three quotes toggle: the commas stand inside
      {"\"a\"\",\"\",b\";x\n", u';'},   // two quotes are stepped over inside quotes
      {"a\tb,c\n", u','},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KvCImportCSVDataSource::detectSeparatorInText(QString::fromUtf8(c.text)),
              QChar(c.separator))
        << c.text;
}

// Six lines go in, three of them nothing but separators. These drop out of the raw texts and the
// parsed rows alike, so index i means the same line in both. The four fields of ";;;" do not widen
// the table either, which stays at 3 columns.
TEST_F(CSVDataSource, UselessRowsLeaveBothListsAligned) {
  load("a;1;01.01.2014\n;;\n;\nb;2;02.01.2014\n;;;\nc;3;03.01.2014\n");
  ASSERT_EQ(source()->rows(), 3);
  EXPECT_EQ(source()->columns(), 3);
  for (qint64 i = 0; i < 3; ++i) {
    // The raw text of a row doubles as a lookup key: it has to lead back to the same fields as the
    // index does.
    const QString text = *source()->originalRowStringForIndex(i);
    EXPECT_EQ(source()->rowDataForRowString(text), source()->rowArrayForIndex(i));
    EXPECT_TRUE(text.startsWith(QString(QChar(char16_t(u'a' + i)))));
  }
  // An index past either end, a null text and an unknown text give an empty optional, not an empty
  // row.
  EXPECT_FALSE(source()->rowArrayForIndex(3).has_value());
  EXPECT_FALSE(source()->rowArrayForIndex(-1).has_value());
  EXPECT_FALSE(source()->rowDataForRowString(QString()).has_value());
  EXPECT_FALSE(source()->rowDataForRowString(QStringLiteral("zzz")).has_value());
  // Every row starts marked for import; validity follows the date column only.
  for (qint64 i = 0; i < 3; ++i) EXPECT_TRUE(source()->isRowMarkedForImport(i));
  // Loading finds the date column by itself: the third column holds dates and gets code 0, while
  // text and number columns stay at -1.
  EXPECT_EQ(source()->columnSelections(), codes({-1, -1, 0}));
  for (qint64 i = 0; i < 3; ++i) EXPECT_TRUE(source()->isRowValid(i));
}

// Code 0 is the date and 1 an amount. The table shows which codes exclude each other: 1 with 2 and
// 6 with 7 clash, 2 with 3 and 7 with 8 go together, and a repeated code is a double definition.
// The first case has no date either, so a double definition is reported ahead of a missing date.
TEST_F(CSVDataSource, DefinitionChecks) {
  load("01.01.2014;1;2;3;4\n");
  struct Case {
    QList<qint64> codes;
    const char* key;
  } cases[] = {
      {codes({1, 2, -1, -1, -1}), "DoubleDefinitionWarning"},
      {codes({0, 2, 3, -1, -1}), "ActivateImportButton"},
      {codes({0, -1, -1, -1, -1}), "DateOrAmountMissingWarning"},
      {codes({0, 6, 7, -1, -1}), "DoubleDefinitionWarning"},
      {codes({0, 1, 7, 8, -1}), "ActivateImportButton"},
      {codes({0, 0, 1, -1, -1}), "DoubleDefinitionWarning"},
      {codes({1, 0, 5, 5, -1}), "DoubleDefinitionWarning"},
      {codes({-1, -1, -1, -1, -1}), "DateOrAmountMissingWarning"},
      {codes({0, 3, 2, -1, -1}), "ActivateImportButton"},
      {codes({0, 1, 2, -1, -1}), "DoubleDefinitionWarning"},
  };
  for (const Case& c : cases) {
    // The check works on the selection held by the source, so the codes have to be set before it
    // runs.
    source()->updateColumnSelections(c.codes);
    const QVariantMap result = source()->checkForCorrectDefinitions();
    EXPECT_TRUE(result.value(QString::fromLatin1(c.key)).toBool()) << c.key;
    EXPECT_EQ(result.size(), 2);
    // value() gives false for an absent key too, so this rules out a raised warning without saying
    // whether the key is there.
    EXPECT_FALSE(result.value("ValuteDateNotCorrect").toBool());
  }
  // Of two columns with the same code the later one reaches the interpreter.
  source()->updateColumnSelections(codes({0, 1, 1, 40, -1}));
  EXPECT_EQ(manager->interpreter()->indexOfAmount_Debit_Credit(), 2);
  EXPECT_EQ(manager->interpreter()->indexOfDate(), 0);
  // A longer list than the assignment: columns cleared and the date column scanned again.
  source()->updateColumnSelections(codes({5, 5, 5, 5, 5, 5}));
  EXPECT_EQ(source()->columnSelections(), codes({0, -1, -1, -1, -1}));
  // A shorter one is padded.
  source()->updateColumnSelections(codes({1}));
  EXPECT_EQ(source()->columnSelections(), codes({1, -1, -1, -1, -1}));
  // An empty list changes nothing: it is not padded to five times -1, and the code 1 set before
  // stays.
  source()->updateColumnSelections({});
  EXPECT_EQ(source()->columnSelections(), codes({1, -1, -1, -1, -1}));
}

// Code 21 marks the value date. On the second column it meets "x" and "y" and raises the warning;
// on the third it meets dates.
TEST_F(CSVDataSource, ValueDateColumnMustHoldDates) {
  load("01.01.2014;x;02.01.2014;1\n03.01.2014;y;04.01.2014;2\n");
  source()->updateColumnSelections(codes({0, 21, -1, 1}));
  EXPECT_TRUE(source()->checkForCorrectDefinitions().value("ValuteDateNotCorrect").toBool());
  // importData makes the same check and answers with the warning; with a proper column its result
  // lacks the key altogether.
  EXPECT_TRUE(source()->importData().value("ValuteDateNotCorrect").toBool());
  source()->updateColumnSelections(codes({0, -1, 21, 1}));
  EXPECT_FALSE(source()->checkForCorrectDefinitions().value("ValuteDateNotCorrect").toBool());
  EXPECT_FALSE(source()->importData().contains("ValuteDateNotCorrect"));
  // Going back to the wrong column raises the warning again, so the answer follows the current
  // selection and not an earlier result.
  source()->updateColumnSelections(codes({0, 21, -1, 1}));
  EXPECT_TRUE(source()->checkForCorrectDefinitions().value("ValuteDateNotCorrect").toBool());
}

TEST_F(CSVDataSource, ImportMarksByRangeAndIndexes) {
  load("01.01.2014;1\n02.01.2014;2\n03.01.2014;3\n04.01.2014;4\n");
  const qint64 rows = source()->rows();
  ASSERT_EQ(rows, 4);
  // Shows the marks as one digit per row, so "1110" means that the last of four rows is left out.
  auto marks = [&] {
    QString text;
    for (qint64 i = 0; i < rows; ++i) text += source()->isRowMarkedForImport(i) ? '1' : '0';
    return text;
  };
  // The arguments are first row and length. A range of 5 from row 0 does not fit 4 rows and is
  // refused as a whole, not cut down to the rows that exist.
  source()->rowsMarkedForImportWithinRangeChangedToState(0, rows + 1, false);
  EXPECT_EQ(marks(), "1111");
  source()->rowsMarkedForImportWithinRangeChangedToState(rows - 1, 1, false);
  EXPECT_EQ(marks(), "1110");
  source()->rowsMarkedForImportWithinRangeChangedToState(-1, 2, false);
  source()->rowsMarkedForImportWithinRangeChangedToState(1, 0, false);
  EXPECT_EQ(marks(), "1110");
  // The indexes are worked through in ascending order, not as listed. In list order the stop at 9
  // would come before row 1 and leave "0100"; row 3 was cleared above.
  source()->rowsMarkedForImportAtIndexesChangedToState({2, 0, 9, 1},
                                                       false);  // 0 and 1 and 2, stops at 9
  EXPECT_EQ(marks(), "0000");
  // In ascending order -1 comes first and stops the run, so row 0 stays unmarked.
  source()->rowsMarkedForImportAtIndexesChangedToState({-1, 0}, true);
  EXPECT_EQ(marks(), "0000");
  // Six flags for four rows: the first four replace the marks and the surplus is ignored.
  source()->updateCheckedRows({true, false, true, true, true, true});
  EXPECT_EQ(marks(), "1011");
  EXPECT_FALSE(source()->isRowMarkedForImport(4));
  EXPECT_FALSE(source()->isRowValid(-1));
  // Without a database nothing counts as imported before.
  EXPECT_FALSE(source()->checkEntryAtIndexForExisting(0));
  EXPECT_EQ(source()->existingMark(0), -1);
}

// A file that is no UTF-8 is read as Windows-1252, the common bank export, and that choice is
// the encoding the menu shows: Latin-1 and Windows-1252 files with umlauts, "€" and typographic
// quotes show their rows at once. A byte Windows-1252 leaves unmapped makes it Latin-1; another
// choice of the user still reads the file anew.
TEST_F(CSVDataSource, FilesThatAreNoUTF8AreReadAsWindows1252) {
  struct Case {
    const char* what;
    QByteArray bytes;
    quint64 chosen;
    QString first;
  };
  // Literals are split where the next letter is a hex digit, as in "\xDF" before "e", because a
  // hex escape would swallow it. The Latin-1 file also expects 12, since its umlauts have the same
  // bytes in Windows-1252; 5 comes up with the byte 0x81, which Windows-1252 leaves unmapped.
  const Case cases[] = {
      {"Latin-1",
       QByteArray("M\xFCller Stra\xDF"
                  "e \xC4rger;1,00;01.01.2014\n"),
       12, QString::fromUtf8("Müller Straße Ärger")},
      {"Windows-1252",
       QByteArray("\x84"
                  "Caf\xE9\x93 \x80 5;1,00;01.01.2014\n"),
       12, QString::fromUtf8("„Café“ € 5")},
      {"byte Windows-1252 leaves unmapped", QByteArray("caf\xE9\x81;1,00;01.01.2014\n"), 5,
       QString::fromUtf8("café\u0081")},
      {"UTF-8", QString::fromUtf8("„Café“ €;1,00;01.01.2014\n").toUtf8(), 4,
       QString::fromUtf8("„Café“ €")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.bytes);
    // Fatal, because first() below needs a row.
    ASSERT_EQ(source()->rows(), 1);
    ASSERT_NE(source()->encodingObject(), nullptr);
    EXPECT_EQ(source()->encodingObject()->encoding(), c.chosen);
    EXPECT_EQ(source()->rowArrayForIndex(0)->first(), c.first);
    // The menu's own object, so the menu shows the choice.
    EXPECT_EQ(source()->encodingObject(), KvCImportEncodingObject::objectWithStringEncoding(
                                              source()->encodingObjects(), c.chosen));
    const auto nextstep = KvCImportEncodingObject::objectWithStringEncoding(
        source()->encodingObjects(), KvCImportTextDecoder::NEXTSTEP);
    EXPECT_NE(source()->encodingObject(), nextstep);
  }
  // 0xE9 followed by a semicolon is no valid UTF-8 sequence, so the UTF-8 item of the menu has to
  // be unavailable for this file.
  load(QByteArray("caf\xE9;1,00;01.01.2014\n"));
  EXPECT_FALSE(KvCImportEncodingObject::objectWithStringEncoding(source()->encodingObjects(), 4)
                   ->available());
  auto macRoman = KvCImportEncodingObject::objectWithStringEncoding(
      source()->encodingObjects(), KvCImportTextDecoder::MacOSRoman);
  ASSERT_NE(macRoman, nullptr);
  ASSERT_TRUE(macRoman->available());
  // The same byte 0xE9 that reads as "é" in Windows-1252 is "È" (U+00C8) in Mac Roman, which
  // proves that the file was decoded again.
  manager->encodingChanged(macRoman);
  ASSERT_EQ(source()->rows(), 1);
  EXPECT_EQ(source()->rowArrayForIndex(0)->first(), QString::fromUtf8("caf\u00C8"));
  EXPECT_EQ(source()->settings().value("CharacterEncodingsArray").toList().size(), 22);
}

}  // namespace
