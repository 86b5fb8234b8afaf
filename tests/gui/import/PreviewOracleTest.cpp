/*
 * Compares the preview of the CSV import sheet with what Python's csv module reads from the same
 * text. A helper runs the oracle script and returns its cases as JSON. For each case the test
 * writes the text to a file, opens the sheet on it, sets the case's separator and reads the cells
 * back from the table's model. The cases share one window and one database, so each sheet has to
 * be cancelled and its import ended before the next case starts.
 */
#include "ImportSheetTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtWidgets/QTableView>

#include "KvButton.h"
#include "KvCImportCSVDataSource.h"
#include "KvCImportCSVManager.h"
#include "KvImportCSVDataView.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvImportCSVInfoCancelAcceptView.h"

using namespace importsheettest;

namespace {

// Looks only at the window's direct children. Null means that no CSV sheet is up, so the test
// polls this for the sheet's opening as well as for its end.
KvImportCSVGuiCtrl* csvCtrlOf(KvOpenDatabaseGuiCtrl* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportCSVGuiCtrl*>(child)) return ctrl;
  return nullptr;
}

// The seeded files of python3's csv.writer with csv.reader's rows (tests/core/import).
QJsonArray oracleCases(int count) {
  QProcess process;
  // The script's path is relative, so the tests have to run from the folder that contains tests/.
  process.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("tests/core/import/csv_oracle.py"), QStringLiteral("90"),
                 QString::number(count)});
  // A timeout, a failed start or a non-zero exit gives an empty array, which the size check in the
  // test reports instead of looping over nothing.
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
  return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

}  // namespace

// The preview's cells, read through the sheet's table, are csv.reader's fields (a line break
// inside a quoted field shows as a space on the cell's one line); short rows show empty cells.
TEST_F(ImportSheetFixture, PreviewCellsAreTheFieldsPythonReads) {
  const QJsonArray cases = oracleCases(40);
  ASSERT_EQ(cases.size(), 40);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  int failures = 0;
  int index = 0;
  for (const QJsonValue& value : cases) {
    const QJsonObject c = value.toObject();
    const QString text = c.value(QStringLiteral("text")).toString();
    const QChar separator = c.value(QStringLiteral("sep")).toString().at(0);
    const QUrl file = writeFile(QStringLiteral("oracle%1.csv").arg(++index), text.toUtf8());
    ASSERT_TRUE(db->startImportFromURLForAccount(KvCImportQueue::CSV, file, giro));
    ASSERT_TRUE(waitFor([&] { return csvCtrlOf(window) && csvCtrlOf(window)->window(); }));
    KvImportCSVGuiCtrl* ctrl = csvCtrlOf(window);
    // The user's separator, as chosen in the sheet.
    if (ctrl->importCSVManager()->csvImportDatasource()->separatorChar() != separator)
      ctrl->importCSVManager()->separatorCharChanged(separator);
    QAbstractItemModel* model = ctrl->dataView()->importDataTableView()->model();
    QList<QStringList> shown;
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList cells;
      // The file's fields start at column 1; column 0 is not part of the comparison.
      for (int column = 1; column < model->columnCount(); ++column)
        cells << model->index(row, column).data().toString();
      shown << cells;
    }
    QList<QStringList> expected;
    for (const QJsonValue& row : c.value(QStringLiteral("rows")).toArray()) {
      QStringList cells;
      for (const QJsonValue& field : row.toArray()) {
        QString cell = field.toString();
        // The pair has to go first: "a\r\nb" becomes "a b", while replacing the two characters one
        // by one would leave two spaces.
        cell.replace(QLatin1String("\r\n"), QLatin1String(" "));
        cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
        cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
        cells << cell;
      }
      expected << cells;
    }
    qsizetype width = 0;
    for (const QStringList& row : expected) width = std::max(width, row.size());
    // With rows of 3 and 1 fields the second gets two empty strings. A null QString equals an
    // empty one, so these match the model's empty cells.
    for (QStringList& row : expected)
      while (row.size() < width) row << QString();
    // The increment runs for each mismatch, so the final count is complete although only the first
    // three cases are printed.
    if (shown != expected && ++failures <= 3)
      ADD_FAILURE() << "case " << index << " "
                    << QJsonDocument(QJsonArray{text}).toJson().toStdString();
    QTest::mouseClick(ctrl->infoCancelAcceptView()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr && !db->isAnyImportRunning(); }));
  }
  EXPECT_EQ(failures, 0);
}
