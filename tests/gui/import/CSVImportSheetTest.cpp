#include "ImportSheetTestSupport.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include "KvButton.h"
#include "KvCImportCSVManager.h"
#include "KvImportAccountSelectionGuiCtrl.h"
#include "KvImportCSVDataView.h"
#include "KvImportCSVFormatEncodingSettingsView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvImportCSVInfoCancelAcceptView.h"
#include "KvImportCSVTableHeaderView.h"
#include "KvImportProgressView.h"
#include "KvImportSelectionView.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"

using namespace importsheettest;

namespace {

// Rows of a bank's export: a header line, then date, amount, text and a note.
QByteArray bankFile() {
  return QByteArrayLiteral(
      "Booked;Amount;Text;Note\n"
      "01.06.2026;-12,50;Bakery;one\n"
      "02.06.2026;1.250,00;Salary;two\n"
      "03.06.2026;-3,20;Kiosk;three\n"
      "04.06.2026;-45,99;Fuel;four\n"
      "05.06.2026;-8,00;Cinema;five\n"
      "06.06.2026;19,95;Refund;six\n");
}

KvImportCSVGuiCtrl* csvCtrlOf(KvOpenDatabaseGuiCtrl* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportCSVGuiCtrl*>(child)) return ctrl;
  return nullptr;
}

// Chooses `type` for file column `column` through the header's menu, as a click does.
void chooseTypeInHeader(KvImportCSVDataView& view, int column, qint64 type) {
  KvImportCSVTableHeaderView* header = view.headerView();
  const int section = column + 1;
  const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QAction* wanted = nullptr;
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->data().toLongLong() == type) wanted = action;
  ASSERT_NE(wanted, nullptr);
  wanted->trigger();
  menu->close();
}

// Clicks row `row` of a selection sheet's list.
void clickListRow(KvImportSelectionView& view, int row) {
  KvOsxTableView* list = view.tableView()->osxTableView();
  const QRectF rect = list->rectOfRow(row);
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier,
                    QPoint(int(rect.center().x()), int(rect.center().y() - list->scrollOffset())));
}

void clickRow(QTableView& table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QRect cell = table.visualRect(table.model()->index(row, 2));
  QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers, cell.center());
}

}  // namespace

// A CSV file put into the database's queue asks for its account, then shows the CSV sheet;
// the columns assigned in the header, two rows unchecked and Accept import exactly the other
// valid rows. The same file again shows every row as already imported.
TEST_F(ImportSheetFixture, CSVFileImportsThroughTheSheets) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  QWidget* main = window->mainWindow();
  const QUrl file = writeFile(QStringLiteral("bank.csv"), bankFile());
  db->addImportFileToQueue(KvCImportQueue::CSV, QVariant(file));
  db->processImportQueue(KvCImportQueue::CSV);

  ASSERT_TRUE(waitFor([&] { return shownContent<KvImportSelectionView>(main) != nullptr; }));
  KvImportSelectionView* selection = shownContent<KvImportSelectionView>(main);
  EXPECT_EQ(selection->width(), 300);
  EXPECT_EQ(selection->selectedRow(), 0);  // nothing preselected: the first account
  EXPECT_TRUE(selection->okButton()->isEnabled());
  const int giroRow = int(accountRows().indexOf(giro));
  ASSERT_GE(giroRow, 0);
  clickListRow(*selection, giroRow);
  EXPECT_EQ(selection->selectedRow(), giroRow);
  QTest::mouseClick(selection->okButton(), Qt::LeftButton);

  ASSERT_TRUE(waitFor([&] { return csvCtrlOf(window) && csvCtrlOf(window)->window(); }));
  KvImportCSVGuiCtrl* ctrl = csvCtrlOf(window);
  KvImportCSVDataView* data = ctrl->dataView();
  ASSERT_EQ(data->columnsCount(), 4);
  ASSERT_EQ(data->numberOfRows(), 7);
  EXPECT_EQ(data->displayTextAt(1, 2), QStringLiteral("Bakery"));
  EXPECT_EQ(data->displayTextAt(0, 0), QStringLiteral("Booked"));

  chooseTypeInHeader(*data, 0, 0);
  chooseTypeInHeader(*data, 1, 1);
  chooseTypeInHeader(*data, 2, 5);
  EXPECT_EQ(data->columnSelections(), (QList<qint64>{0, 1, 5, -1}));
  ASSERT_TRUE(ctrl->infoCancelAcceptView()->acceptButton()->isEnabled());
  // Decimal commas: the German number format, chosen in its menu.
  KvPopUpButton* numbers = ctrl->formatEncodingSettingsView()->numberFormatPopUpButton();
  ASSERT_NE(numbers->menu()->itemWithTag(1), nullptr);
  numbers->menu()->itemWithTag(1)->trigger();
  EXPECT_EQ(numbers->selectedItem()->tag(), 1);
  // The header line cannot be read as a row.
  EXPECT_FALSE(data->isRowValid(0));
  EXPECT_TRUE(data->isRowValid(1));

  QTableView* table = data->importDataTableView();
  clickRow(*table, 3);
  clickRow(*table, 5, Qt::ControlModifier);
  QTest::mouseClick(data->uncheckSelectedRowsButton(), Qt::LeftButton);
  EXPECT_FALSE(data->isRowMarkedForImport(3));
  EXPECT_FALSE(data->isRowMarkedForImport(5));
  EXPECT_TRUE(data->isRowMarkedForImport(4));

  QTest::mouseClick(ctrl->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return entriesOf(giro).size() == 4 && !db->isAnyImportRunning(); }));
  QMap<QString, QString> stored;
  for (KvCDEntry* e : entriesOf(giro)) stored.insert(e->title(), e->amount().toString());
  EXPECT_EQ(stored,
            (QMap<QString, QString>{
                {"Bakery", "-12.5"}, {"Salary", "1250"}, {"Fuel", "-45.99"}, {"Refund", "19.95"}}));
  EXPECT_TRUE(entriesOf(savings).isEmpty());
  EXPECT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr; }));

  // Again: the stored column types come back and every valid row is already in the account.
  db->addImportFileToQueue(KvCImportQueue::CSV, QVariant(file));
  db->processImportQueue(KvCImportQueue::CSV);
  ASSERT_TRUE(waitFor([&] { return shownContent<KvImportSelectionView>(main) != nullptr; }));
  clickListRow(*shownContent<KvImportSelectionView>(main), giroRow);
  QTest::mouseClick(shownContent<KvImportSelectionView>(main)->okButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return csvCtrlOf(window) && csvCtrlOf(window)->window(); }));
  data = csvCtrlOf(window)->dataView();
  EXPECT_EQ(data->columnSelections(), (QList<qint64>{0, 1, 5, -1}));
  for (int row : {1, 2, 4, 6}) EXPECT_TRUE(data->isRowAtIndexAlreadyImported(row)) << row;
  // Escape cancels: the sheet goes, the queue is free again, nothing more is stored.
  QTest::keyClick(csvCtrlOf(window)->window(), Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr && !db->isAnyImportRunning(); }));
  EXPECT_EQ(entriesOf(giro).size(), 4);
}

// The account selection starts on the account selected in the finances section; Cancel of the
// sheet for an MT940 file ends the MT940 import, so the CSV queue takes its next file.
TEST_F(ImportSheetFixture, AccountSelectionPreselectsAndCancelFreesTheQueues) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  QWidget* main = window->mainWindow();
  window->loadAccountsGuiAndShowAccounts({savings});
  ASSERT_NE(services->lastFinances, nullptr);
  services->lastFinances->selection = {savings};

  const QUrl statement = writeFile(QStringLiteral("bank.sta"), QByteArrayLiteral(":20:X\n"));
  db->addImportFileToQueue(KvCImportQueue::MT940, QVariant(statement));
  db->processImportQueue(KvCImportQueue::MT940);
  ASSERT_TRUE(waitFor([&] { return shownContent<KvImportSelectionView>(main) != nullptr; }));
  KvImportSelectionView* selection = shownContent<KvImportSelectionView>(main);
  EXPECT_EQ(selection->selectedRow(), accountRows().indexOf(savings));
  EXPECT_TRUE(db->isImporting(KvCImportQueue::MT940));

  // A CSV file waits behind the MT940 import.
  db->addImportFileToQueue(KvCImportQueue::CSV,
                           QVariant(writeFile(QStringLiteral("b.csv"), bankFile())));
  db->processImportQueue(KvCImportQueue::CSV);
  QTest::mouseClick(selection->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !db->isImporting(KvCImportQueue::MT940); }));
  db->checkForProcessingImportQueue();
  EXPECT_TRUE(waitFor([&] {
    KvImportSelectionView* next = shownContent<KvImportSelectionView>(main);
    return next && next != selection;
  }));
  EXPECT_TRUE(db->isImporting(KvCImportQueue::CSV));
  QTest::keyClick(shownSheets(main).last(), Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && shownSheets(main).isEmpty(); }));
}

// The toggle button's rule over the rows concerned: all checked unchecks, none checked checks,
// exactly half unchecks, one more than half checks; one selected row counts as no selection.
TEST_F(ImportSheetFixture, ToggleMarkingFollowsTheShareOfCheckedRows) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  QWidget* main = window->mainWindow();
  const QUrl file = writeFile(QStringLiteral("bank.csv"), bankFile() + "07.06.2026;-1,00;X;y\n");
  ASSERT_TRUE(db->startImportFromURLForAccount(KvCImportQueue::CSV, file, giro));
  ASSERT_TRUE(waitFor([&] { return csvCtrlOf(window) && csvCtrlOf(window)->window(); }));
  KvImportCSVGuiCtrl* ctrl = csvCtrlOf(window);
  KvImportCSVDataView* data = ctrl->dataView();
  KvCImportCSVManager* manager = ctrl->importCSVManager();
  ASSERT_EQ(data->numberOfRows(), 8);
  struct Case {
    const char* name;
    QList<qint64> checked;  // the rows checked before the toggle
    QList<int> selected;    // rows selected in the table
    bool expected;          // the new state of the rows concerned
  };
  const Case cases[] = {
      {"all checked", {0, 1, 2, 3, 4, 5, 6, 7}, {}, false},
      {"none checked", {}, {}, true},
      {"half checked", {0, 1, 2, 3}, {}, false},
      {"half plus one", {0, 1, 2, 3, 4}, {}, true},
      {"one row selected", {0, 1, 2, 3, 4}, {2}, true},
      {"selection of two, one checked", {1}, {1, 6}, false},
  };
  for (const Case& c : cases) {
    manager->rowsMarkedForImportWithinRangeChangedToState(0, 8, false);
    manager->rowsMarkedForImportAtIndexesChangedToState(c.checked, true);
    data->importDataTableView()->clearSelection();
    for (int row : c.selected)
      data->importDataTableView()->selectionModel()->select(
          data->importDataTableView()->model()->index(row, 1),
          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(data->toggleButton(), Qt::LeftButton);
    const bool onSelection = c.selected.size() >= 2;
    for (int row = 0; row < 8; ++row) {
      const bool concerned = !onSelection || c.selected.contains(row);
      const bool want = concerned ? c.expected : c.checked.contains(row);
      EXPECT_EQ(data->isRowMarkedForImport(row), want) << c.name << " row " << row;
    }
  }
  QTest::mouseClick(ctrl->infoCancelAcceptView()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr && shownSheets(main).isEmpty(); }));
}

// The progress view reads its dictionary in the order MaxEntries, EntriesImported, BarValue,
// Subtitle; missing keys leave what they would change.
TEST(ImportProgressView, AppliesTheProgressDictionary) {
  KvImportProgressView view(QRectF(0, 0, 300, 100));
  EXPECT_EQ(view.progressInfoText(), QStringLiteral("0 of 0 transactions imported"));
  struct Step {
    QVariantMap info;
    const char* text;
    double bar;
  };
  const Step steps[] = {
      {{{"MaxEntries", 250}, {"EntriesImported", 0}}, "0 of 250 transactions imported", 0},
      {{{"BarValue", 0.5}}, "0 of 250 transactions imported", 0.5},
      {{{"EntriesImported", 125}, {"BarValue", 0.5}}, "125 of 250 transactions imported", 0.5},
      {{{"Subtitle", ""}}, "125 of 250 transactions imported", 0.5},
      {{{"Subtitle", "_IMPORT_QIF_PROGRESS_ACCOUNTS_TITLE"},
        {"MaxEntries", 3},
        {"EntriesImported", 1}},
       "1 of 3 accounts imported",
       0.5},
      {{}, "1 of 3 accounts imported", 0.5},
      {{{"BarValue", 1.0}}, "1 of 3 accounts imported", 1.0},
  };
  for (const Step& step : steps) {
    view.updateProgressWithInformation(step.info);
    EXPECT_EQ(view.progressInfoText(), QString::fromUtf8(step.text));
    EXPECT_NEAR(view.progressValue(), step.bar, 1e-4);
  }
  EXPECT_GT(view.neededHeightForWidth(300).value_or(0), 70);
}

// The accept bar and the warning line follow the importer's errors and warnings.
TEST(ImportCSVAcceptBar, FollowsErrorsAndWarnings) {
  KvImportCSVInfoCancelAcceptView bar(QRectF(0, 0, 700, 84));
  EXPECT_FALSE(bar.acceptButton()->isEnabled());
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(bar.isLegendRowShown(row));
  struct Case {
    QVariantMap info;
    bool accept;
    std::array<bool, 3> rows;
  };
  const Case cases[] = {
      {{{"ActivateImportButton", true}, {"Warnings", false}, {"Errors", true}},
       true,
       {false, true, true}},
      {{{"ActivateImportButton", false}}, true, {false, true, true}},
      {{{"DoubleDefinitionWarning", true}, {"ValuteDateNotCorrect", false}},
       false,
       {false, true, false}},
      {{{"ActivateImportButton", true}, {"Warnings", true}}, true, {true, true, false}},
  };
  for (const Case& c : cases) {
    bar.updateGUIElementsWithSettings(c.info);
    EXPECT_EQ(bar.acceptButton()->isEnabled(), c.accept);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(bar.isLegendRowShown(row), c.rows[size_t(row)]);
  }
}
