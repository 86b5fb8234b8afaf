#include "ImportSheetTestSupport.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <atomic>
#include <thread>

#include "KvButton.h"
#include "KvCheckbox.h"
#include "KvCImportAccountSettings.h"
#include "KvCImportCSVDataSource.h"
#include "KvCImportCSVManager.h"
#include "KvCImportEncodingObject.h"
#include "KvLabel.h"
#include "KvPopover.h"
#include "KeyedArchivable.h"
#include "KvImportCSVExtendedSettingsView.h"
#include "KvImportCSVWarningInfoView.h"
#include "KvImportSeparatorCharAutoCompletionCtrl.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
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
  EXPECT_EQ(ctrl->formatEncodingSettingsView()->numberFormatPopUpButton()->selectedItem()->tag(),
            1);
  EXPECT_EQ(data->displayTextAt(1, 2), QStringLiteral("Bakery"));
  EXPECT_EQ(data->displayTextAt(0, 0), QStringLiteral("Booked"));

  chooseTypeInHeader(*data, 0, 0);
  chooseTypeInHeader(*data, 1, 1);
  chooseTypeInHeader(*data, 2, 5);
  EXPECT_EQ(data->columnSelections(), (QList<qint64>{0, 1, 5, -1}));
  ASSERT_TRUE(ctrl->infoCancelAcceptView()->acceptButton()->isEnabled());
  // Decimal commas and points between thousands: the sheet shows the German number format
  // from the start, found in the amounts as the date format is found in the dates.
  KvPopUpButton* numbers = ctrl->formatEncodingSettingsView()->numberFormatPopUpButton();
  ASSERT_NE(numbers->selectedItem(), nullptr);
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

namespace {

// The CSV sheet of `file` for the Giro account, shown on the fixture's window.
KvImportCSVGuiCtrl* openCSVSheet(KvCOpenDatabaseManager& db, KvOpenDatabaseGuiCtrl* window,
                                 const QUrl& file, KvCDAccount* account) {
  if (!db.startImportFromURLForAccount(KvCImportQueue::CSV, file, account)) return nullptr;
  if (!waitFor([&] { return csvCtrlOf(window) && csvCtrlOf(window)->window(); })) return nullptr;
  return csvCtrlOf(window);
}

// Calls `seen` for every event of `type` any object of the application receives while it lives.
class EventWatch : public QObject {
 public:
  EventWatch(QEvent::Type type, std::function<void()> seen) : type_(type), seen_(std::move(seen)) {
    qApp->installEventFilter(this);
  }
  ~EventWatch() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) seen_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> seen_;
};

void type(KvTextField* field, const QString& text) {
  ASSERT_TRUE(field->becomeFirstResponder());
  QTest::keyClicks(field->currentEditor(), text);
}

}  // namespace

// Enlarging the sheet grows only the preview: the format row, the options and the bar keep
// their heights at the bottom, options at the right; it cannot shrink below its built size.
TEST_F(ImportSheetFixture, OnlyThePreviewGrowsWithTheSheet) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportCSVGuiCtrl* ctrl =
      openCSVSheet(*db, window, writeFile(QStringLiteral("bank.csv"), bankFile()), giro);
  ASSERT_NE(ctrl, nullptr);
  const QSize built = ctrl->window()->size();
  EXPECT_EQ(built.width(), 700);
  EXPECT_EQ(ctrl->window()->minimumSize(), built);
  const QRectF data = ctrl->dataView()->frame();
  const QRectF format = ctrl->formatEncodingSettingsView()->frame();
  const QRectF bar = ctrl->infoCancelAcceptView()->frame();
  ctrl->window()->resize(built + QSize(200, 150));
  QApplication::processEvents();
  EXPECT_EQ(ctrl->dataView()->frame().height(), data.height() + 150);
  EXPECT_EQ(ctrl->dataView()->frame().width(), 900);
  EXPECT_EQ(ctrl->formatEncodingSettingsView()->frame().height(), format.height());
  EXPECT_EQ(ctrl->formatEncodingSettingsView()->frame().y(), format.y() + 150);
  EXPECT_EQ(ctrl->infoCancelAcceptView()->frame().bottom(), built.height() + 150);
  EXPECT_EQ(ctrl->infoCancelAcceptView()->frame().height(), bar.height());
  EXPECT_EQ(ctrl->extendedSettingsView()->frame().right(), 900);
  EXPECT_EQ(ctrl->warningsView()->frame().x(), 0);
  QTest::mouseClick(ctrl->infoCancelAcceptView()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr; }));
}

// A custom date pattern typed and not yet reported reaches the importer before Accept reads
// the settings: it is the pattern stored with the account and the one the dates are read with.
TEST_F(ImportSheetFixture, AcceptSendsAPendingCustomPatternFirst) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  const QUrl file = writeFile(QStringLiteral("iso.csv"),
                              "2026/06/01;-1,00;A\n2026/06/02;-2,00;B\n2026/06/03;-3,00;C\n");
  KvImportCSVGuiCtrl* ctrl = openCSVSheet(*db, window, file, giro);
  ASSERT_NE(ctrl, nullptr);
  KvImportCSVFormatEncodingSettingsView* format = ctrl->formatEncodingSettingsView();
  ctrl->dataView()->chooseColumnType(0, 0);
  ctrl->dataView()->chooseColumnType(1, 1);
  ctrl->dataView()->chooseColumnType(2, 5);
  format->numberFormatDidChange(1);
  format->dateFormatDidChange(12);
  EXPECT_TRUE(format->customDateFormatTextField()->isVisible());
  EXPECT_TRUE(format->dateFormatDescriptionView()->isVisible());
  format->customDateFormatTextField()->setText(QString());
  type(format->customDateFormatTextField(), QStringLiteral("yyyy/MM/dd"));
  // One report, after the pause: not yet.
  EXPECT_TRUE(format->hasPendingCustomDateReport());
  EXPECT_NE(ctrl->importCSVManager()->customDateFormat(), QStringLiteral("yyyy/MM/dd"));
  ASSERT_TRUE(ctrl->infoCancelAcceptView()->acceptButton()->isEnabled());
  QTest::mouseClick(ctrl->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return entriesOf(giro).size() == 3 && !db->isAnyImportRunning(); }));
  const std::optional<QVariantMap> stored =
      KvCImportAccountSettings::importSettingsForFileSource(giro, QStringLiteral("csv"));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->value("CustomDateString").toString(), QStringLiteral("yyyy/MM/dd"));
  EXPECT_EQ(stored->value("DateFormat").toLongLong(), 12);
}

// The separator field: ";" then "," leaves "," and one report after the pause; the double quote
// is refused; one letter deleted from "TAB" empties the field without reading the file again.
TEST_F(ImportSheetFixture, SeparatorFieldReportsOnceAfterThePause) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportCSVGuiCtrl* ctrl =
      openCSVSheet(*db, window, writeFile(QStringLiteral("bank.csv"), bankFile()), giro);
  ASSERT_NE(ctrl, nullptr);
  KvImportCSVFormatEncodingSettingsView* format = ctrl->formatEncodingSettingsView();
  KvTextField* field = format->separatorCharTextField();
  EXPECT_EQ(field->text(), QStringLiteral(";"));
  format->setReportDelays(500, 100);
  // The field's changes as its editor reports them, key by key.
  const auto edit = [&](const QString& text) {
    field->setText(text);
    format->controlTextDidChange(*field);
  };
  edit(QStringLiteral(";"));
  edit(QStringLiteral(";,"));
  EXPECT_EQ(field->text(), QStringLiteral(","));
  EXPECT_TRUE(format->hasPendingSeparatorReport());
  EXPECT_EQ(ctrl->dataView()->columnsCount(), 4);  // not read again yet
  ASSERT_TRUE(waitFor([&] { return !format->hasPendingSeparatorReport(); }));
  EXPECT_EQ(ctrl->importCSVManager()->csvImportDatasource()->separatorChar(), QChar(','));
  EXPECT_EQ(ctrl->dataView()->columnsCount(), 2);  // read again: split at the decimal commas

  edit(QStringLiteral(",\""));
  EXPECT_EQ(field->text(), QStringLiteral(","));
  EXPECT_EQ(format->customSeparator(), u',');
  ASSERT_TRUE(waitFor([&] { return !format->hasPendingSeparatorReport(); }));

  // The tab shows as "TAB"; deleting a letter starts over without a report.
  QVariant tab;
  for (const QVariant& entry : format->autoCompletionCtrl()->autoCompletionArray())
    if (KvImportSeparatorCharAutoCompletionCtrl::charForObject(entry) == u'\t') tab = entry;
  format->userDidSelectAutocompletionObject(tab);
  EXPECT_EQ(field->text(), QStringLiteral("TAB"));
  EXPECT_EQ(format->customSeparator(), u'\t');
  ASSERT_TRUE(waitFor([&] { return !format->hasPendingSeparatorReport(); }));
  edit(QStringLiteral("TA"));
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(format->customSeparator(), 0);
  EXPECT_FALSE(format->hasPendingSeparatorReport());
  QTest::mouseClick(ctrl->infoCancelAcceptView()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr; }));
}

// The importer gone while its sheet shows: late clicks reach nothing, Escape still ends the
// sheet (else it would stay for good), and the controller goes afterwards.
TEST_F(ImportSheetFixture, TheSheetOutlivesItsImporterSafely) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportCSVGuiCtrl* ctrl =
      openCSVSheet(*db, window, writeFile(QStringLiteral("bank.csv"), bankFile()), giro);
  ASSERT_NE(ctrl, nullptr);
  QPointer<QObject> alive(ctrl);
  KvImportSheetWindow* sheet = ctrl->window();
  db->importCanceled(KvCImportQueue::CSV);  // drops the importer
  EXPECT_EQ(ctrl->importCSVManager(), nullptr);
  EXPECT_TRUE(alive);  // a sheet still shows
  QTest::mouseClick(ctrl->dataView()->toggleButton(), Qt::LeftButton);
  QTest::mouseClick(ctrl->dataView()->checkSelectedRowsButton(), Qt::LeftButton);
  EXPECT_FALSE(ctrl->dataView()->isRowMarkedForImport(1));
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return alive.isNull(); }));
  EXPECT_TRUE(entriesOf(giro).isEmpty());
}

// A column type only the bank schemes set shows as an extra, disabled item, chosen; the other
// items replace it.
TEST(ImportCSVDataView, ShowsSchemeOnlyColumnTypes) {
  KvImportCSVDataView view(QRectF(0, 0, 700, 400));
  view.updateImportDataWithData({{"ImportDataArray", QVariantList{QStringList{"DE12", "x"}}},
                                 {"ImportDataColumnsCount", 2},
                                 {"ColumnSelections", QVariantList{22, 5}}});
  EXPECT_EQ(view.columnSelections(), (QList<qint64>{22, 5}));
  std::unique_ptr<QMenu> menu(view.headerView()->newTypeMenuForColumn(0));
  QAction* first = menu->actions().first();
  EXPECT_FALSE(first->isEnabled());
  EXPECT_TRUE(first->isChecked());
  EXPECT_EQ(first->data().toLongLong(), 22);
  EXPECT_EQ(first->text(), QStringLiteral("Account number or IBAN of the other party"));
  std::unique_ptr<QMenu> plain(view.headerView()->newTypeMenuForColumn(1));
  EXPECT_EQ(plain->actions().first()->data().toLongLong(), -1);
  // A short row shows empty cells; a huge field is cut for display.
  EXPECT_EQ(view.displayTextAt(0, 5), QString());
  view.updateImportDataWithData(
      {{"ImportDataArray", QVariantList{QStringList{QString(3'000'000, QLatin1Char('a')), "<b>"}}},
       {"ImportDataColumnsCount", 2},
       {"ColumnSelections", QVariantList{0, 5}}});
  EXPECT_LT(view.displayTextAt(0, 0).size(), 1000);
  EXPECT_EQ(view.displayTextAt(0, 1), QStringLiteral("<b>"));
  // Same column count: the header keeps the user's choice.
  EXPECT_EQ(view.columnSelections(), (QList<qint64>{22, 5}));
}

// The importer's verdict on the column definitions, shown by the warning line and Accept; the
// options keep what the user ticked; the warning line grows for a long text and stays grown.
TEST_F(ImportSheetFixture, DefinitionsDecideAcceptAndTheWarningLine) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportCSVGuiCtrl* ctrl =
      openCSVSheet(*db, window, writeFile(QStringLiteral("bank.csv"), bankFile()), giro);
  ASSERT_NE(ctrl, nullptr);
  struct Case {
    const char* name;
    QList<qint64> types;
    bool accept;
    const char* warning;  // empty: none shown
  };
  const Case cases[] = {
      {"date twice",
       {0, 1, 0, -1},
       false,
       "A kind of column is chosen twice, or two chosen kinds exclude each other."},
      {"no amount", {0, -1, 5, -1}, false, "Choose a date column and an amount column."},
      {"debit and credit", {0, 2, 3, -1}, true, ""},
      {"amount and debit",
       {0, 1, 2, -1},
       false,
       "A kind of column is chosen twice, or two chosen kinds exclude each other."},
      {"date, amount, title", {0, 1, 5, -1}, true, ""},
  };
  for (const Case& c : cases) {
    for (int column = 0; column < 4; ++column)
      ctrl->dataView()->chooseColumnType(column, c.types[column]);
    EXPECT_EQ(ctrl->infoCancelAcceptView()->acceptButton()->isEnabled(), c.accept) << c.name;
    EXPECT_EQ(ctrl->warningsView()->warningText(), QString::fromUtf8(c.warning)) << c.name;
  }
  KvImportCSVExtendedSettingsView* options = ctrl->extendedSettingsView();
  QTest::mouseClick(options->checkbox(4), Qt::LeftButton);
  ctrl->dataView()->chooseColumnType(3, 11);
  EXPECT_TRUE(ctrl->importSettings().value("InvertAmount").toBool());
  EXPECT_TRUE(ctrl->importSettings().value("AutoAssingCategory").toBool());
  EXPECT_FALSE(ctrl->importSettings().value("CustomDateString").isValid());

  KvImportCSVWarningInfoView narrow(QRectF(0, 0, 120, 34));
  narrow.updateGUIElementsWithSettings({{"DoubleDefinitionWarning", true}});
  const double grown = narrow.frame().height();
  EXPECT_GT(grown, 34);
  narrow.updateGUIElementsWithSettings({{"ActivateImportButton", true}});
  EXPECT_FALSE(narrow.isWarningShown());
  EXPECT_EQ(narrow.frame().height(), grown);
  QTest::mouseClick(ctrl->infoCancelAcceptView()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr; }));
}

// Return accepts only while Accept is enabled.
TEST_F(ImportSheetFixture, ReturnAcceptsOnlyWhileAcceptIsEnabled) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportCSVGuiCtrl* ctrl =
      openCSVSheet(*db, window, writeFile(QStringLiteral("bank.csv"), bankFile()), giro);
  ASSERT_NE(ctrl, nullptr);
  for (int column = 0; column < 4; ++column) ctrl->dataView()->chooseColumnType(column, -1);
  ASSERT_FALSE(ctrl->infoCancelAcceptView()->acceptButton()->isEnabled());
  QTest::keyClick(ctrl->window(), Qt::Key_Return);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_NE(ctrl->window(), nullptr);
  EXPECT_TRUE(ctrl->importCSVManager() && !ctrl->importCSVManager()->isImportRunning());
  ctrl->dataView()->chooseColumnType(0, 0);
  ctrl->dataView()->chooseColumnType(1, 1);
  ASSERT_TRUE(ctrl->infoCancelAcceptView()->acceptButton()->isEnabled());
  QTest::keyClick(ctrl->window(), Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return !entriesOf(giro).isEmpty() && !db->isAnyImportRunning(); }));
}

// An import reports every entry; the line and the bar are drawn from a burst of reports at most
// once per interval, the state of the last report follows within the interval without another
// report, and the complete count is drawn at once.
TEST(ImportProgressView, DrawsABurstOfReportsOncePerIntervalAndTheCompleteCountAtOnce) {
  KvImportProgressView view(QRectF(0, 0, 300, 100));
  const KvLabel* line = view.findChild<KvLabel*>(QStringLiteral("progressInfo"));
  const QProgressBar* bar = view.findChild<QProgressBar*>(QStringLiteral("progressBar"));
  ASSERT_NE(line, nullptr);
  ASSERT_NE(bar, nullptr);
  static constexpr int kRows = 2000;
  QElapsedTimer clock;
  clock.start();
  view.updateProgressWithInformation({{"MaxEntries", kRows}, {"EntriesImported", 0}});
  QStringList drawn{line->text()};
  for (int k = 1; k < kRows; ++k) {
    view.updateProgressWithInformation({{"EntriesImported", k}, {"BarValue", double(k) / kRows}});
    if (drawn.last() != line->text()) drawn << line->text();
  }
  EXPECT_LE(drawn.size(), clock.elapsed() / KvImportProgressView::kShowIntervalMs + 2)
      << drawn.size() << " lines drawn in " << clock.elapsed() << " ms";
  EXPECT_EQ(view.entriesImported(), kRows - 1);
  const QString last = QStringLiteral("1999 of 2000 transactions imported");
  EXPECT_TRUE(waitFor([&] { return line->text() == last; }, 5000)) << line->text().toStdString();
  EXPECT_NEAR(double(bar->value()) / bar->maximum(), 0.9995, 1e-4);
  view.updateProgressWithInformation({{"EntriesImported", kRows}, {"BarValue", 1.0}});
  EXPECT_EQ(line->text(), QStringLiteral("2000 of 2000 transactions imported"));
  EXPECT_EQ(bar->value(), bar->maximum());
}

// Progress from a worker thread: 10,000 updates posted as queued calls with the sheet controller
// as context arrive in the order sent, and the sheet shows the last; updates still queued when
// the controller goes are dropped, never delivered to what is gone.
TEST(ImportProgressSheet, WorkerUpdatesArriveInOrderAndLateOnesAreDropped) {
  static constexpr int kUpdates = 10000;
  QWidget host;
  host.resize(600, 400);
  host.show();
  QObject owner;
  auto* ctrl = new KvImportCSVGuiCtrl(nullptr, &owner);
  QPointer<KvImportCSVGuiCtrl> alive(ctrl);
  ctrl->setWindowToShowIn(&host);
  ctrl->showImportProgress();
  ASSERT_NE(ctrl->window(), nullptr);
  EXPECT_TRUE(ctrl->window()->isVisible());
  std::vector<qint64> seen;  // main thread only
  std::atomic<int> afterGone{0};
  const auto post = [ctrl, &seen](int count) {
    const QVariantMap info{{"MaxEntries", kUpdates},
                           {"EntriesImported", count},
                           {"BarValue", double(count) / kUpdates}};
    QMetaObject::invokeMethod(
        ctrl,
        [ctrl, info, &seen] {
          ctrl->updateProgressWithInfo(info);
          seen.push_back(ctrl->progressView()->entriesImported());
        },
        Qt::QueuedConnection);
  };
  std::thread worker([&] {
    for (int count = 1; count <= kUpdates; ++count) post(count);
  });
  EXPECT_TRUE(waitFor([&] { return seen.size() == size_t(kUpdates); }, 60000));
  worker.join();
  bool inOrder = seen.size() == size_t(kUpdates);
  for (size_t i = 0; inOrder && i < seen.size(); ++i) inOrder = seen[i] == qint64(i + 1);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ctrl->progressView()->progressInfoText(),
            QStringLiteral("10000 of 10000 transactions imported"));
  EXPECT_NEAR(ctrl->progressView()->progressValue(), 1.0, 1e-4);

  // The sheet ends; updates posted before the controller has gone are never run.
  ctrl->dismissImportProgress();
  std::thread late([&] {
    for (int i = 0; i < 100; ++i)
      QMetaObject::invokeMethod(
          ctrl, [&afterGone] { ++afterGone; }, Qt::QueuedConnection);
  });
  late.join();
  delete ctrl;  // what its own deferred deletion does, before the queued calls ran
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(afterGone.load(), 0);
  EXPECT_TRUE(shownSheets(&host).isEmpty());
}

// A long import through the sheet: the line under the bar moves while the rows go in, is drawn
// at most once per show interval rather than for every row, and ends on the count imported.
TEST_F(ImportSheetFixture, LongImportShowsItsProgressCoalescedAndEndsOnTheCount) {
  static constexpr int kRows = 1500;
  QByteArray file = "Booked;Amount;Text\n";
  for (int row = 0; row < kRows; ++row)
    file += QStringLiteral("%1.06.2026;-%2,%3;Shop %4\n")
                .arg(row % 28 + 1, 2, 10, QLatin1Char('0'))
                .arg(row % 90 + 1)
                .arg(row % 100, 2, 10, QLatin1Char('0'))
                .arg(row)
                .toUtf8();
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportCSVGuiCtrl* ctrl =
      openCSVSheet(*db, window, writeFile(QStringLiteral("long.csv"), file), giro);
  ASSERT_NE(ctrl, nullptr);
  ctrl->dataView()->chooseColumnType(0, 0);
  ctrl->dataView()->chooseColumnType(1, 1);
  ctrl->dataView()->chooseColumnType(2, 5);
  ASSERT_TRUE(ctrl->infoCancelAcceptView()->acceptButton()->isEnabled());
  const QPointer<KvImportProgressView> progress(ctrl->progressView());
  ASSERT_FALSE(progress.isNull());
  const QPointer<KvLabel> line(progress->findChild<KvLabel*>(QStringLiteral("progressInfo")));
  ASSERT_FALSE(line.isNull());
  // What the line shows, read after every turn of the event loop and when the sheet goes.
  QStringList shown;
  const auto look = [&] {
    if (line && (shown.isEmpty() || shown.last() != line->text())) shown << line->text();
  };
  EventWatch hides(QEvent::Hide, look);
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(ctrl->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor(
      [&] {
        look();
        return entriesOf(giro).size() == kRows && !db->isAnyImportRunning();
      },
      120000));
  const qint64 took = clock.elapsed();
  look();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.last(), QStringLiteral("%1 of %1 transactions imported").arg(kRows));
  int between = 0;  // counts shown strictly between none and all
  for (const QString& text : shown) {
    const qint64 done = text.section(QLatin1Char(' '), 0, 0).toLongLong();
    if (done > 0 && done < kRows) ++between;
  }
  EXPECT_GE(between, 1) << shown.join(QLatin1Char('|')).toStdString();
  // Drawn at most once per interval, the last count at once: never once per row.
  EXPECT_LE(shown.size(), took / KvImportProgressView::kShowIntervalMs + 3)
      << took << " ms: " << shown.size() << " lines";
}

// The format row: encodings the file cannot be read in are shown but cannot be chosen; a narrow
// sheet takes the short caption of the encoding; the help of the free date pattern opens in a
// popover beside its button and closes on a second click.
TEST(ImportCSVFormatView, UnavailableEncodingsNarrowCaptionAndPatternHelp) {
  QWidget host;
  host.resize(800, 300);
  auto* view = new KvImportCSVFormatEncodingSettingsView(QRectF(0, 0, 700, 132), &host);
  host.show();
  KvCImportEncodingList encodings = KvCImportEncodingObject::buildEncodingsArray();
  ASSERT_GE(encodings.size(), size_t(3));
  encodings[0]->setAvailable(true);
  encodings[2]->setAvailable(true);
  QVariantList list;
  for (const auto& encoding : encodings)
    list << QVariant::fromValue(kvp::ArchivableObject(encoding));
  view->updateGUIElementsWithSettings({{"CharacterEncodingsArray", list},
                                       {"CharacterEncoding", list[2]},
                                       {"DateFormat", 0},
                                       {"NumberFormat", 0},
                                       {"SeparatorChar", ";"}});
  const std::vector<KvMenuItem*> items = view->characterEncodingPopUpButton()->menu()->items();
  ASSERT_EQ(items.size(), encodings.size());
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(items[i]->isEnabled(), encodings[i]->available()) << i;
  EXPECT_EQ(view->characterEncodingPopUpButton()->titleOfSelectedItem(), encodings[2]->name());

  EXPECT_EQ(view->characterEncodingLabel()->text(), QStringLiteral("Character encoding:"));
  view->setFrame(QRectF(0, 0, 320, 132));
  EXPECT_EQ(view->characterEncodingLabel()->text(), QStringLiteral("Encoding:"));
  view->setFrame(QRectF(0, 0, 700, 132));
  EXPECT_EQ(view->characterEncodingLabel()->text(), QStringLiteral("Character encoding:"));

  view->dateFormatDidChange(12);
  ASSERT_TRUE(view->dateFormatDescriptionView()->isVisible());
  KvButton* help = nullptr;
  for (QWidget* child : view->dateFormatDescriptionView()->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<KvButton*>(child)) help = button;
  ASSERT_NE(help, nullptr);
  QTest::mouseClick(help, Qt::LeftButton);
  ASSERT_NE(view->dateFormattingPopover(), nullptr);
  EXPECT_TRUE(view->dateFormattingPopover()->isOpen());
  QTest::mouseClick(help, Qt::LeftButton);
  EXPECT_TRUE(view->dateFormattingPopover() == nullptr || !view->dateFormattingPopover()->isOpen());
}

// A column type chosen further down a long file: the importer reads the rows again, the table
// keeps the user's selected row and its scroll position.
TEST_F(ImportSheetFixture, ATypeChoiceKeepsTheSelectionAndScrollPosition) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  QByteArray text;
  for (int row = 1; row <= 80; ++row)
    text += QByteArray::number(row % 28 + 1).rightJustified(2, '0') + ".06.2026;-" +
            QByteArray::number(row) + ",00;Row " + QByteArray::number(row) + "\n";
  KvImportCSVGuiCtrl* ctrl =
      openCSVSheet(*db, window, writeFile(QStringLiteral("long.csv"), text), giro);
  ASSERT_NE(ctrl, nullptr);
  QTableView* table = ctrl->dataView()->importDataTableView();
  table->scrollTo(table->model()->index(60, 1), QAbstractItemView::PositionAtTop);
  clickRow(*table, 60);
  const int scrolled = table->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  ctrl->dataView()->chooseColumnType(2, 5);
  EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
  ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 60);
  EXPECT_EQ(ctrl->dataView()->columnSelections()->value(2), 5);
  QTest::mouseClick(ctrl->infoCancelAcceptView()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr; }));
}

// The header's section edges stay the header's own: a press within 3 points of an edge opens no
// type menu and a drag there resizes the column; a press inside opens the column's menu.
TEST(ImportCSVDataView, HeaderEdgesResizeAndTheirInsidesOpenTheTypeMenu) {
  KvImportCSVDataView view(QRectF(0, 0, 700, 400));
  view.show();
  view.updateImportDataWithData({{"ImportDataArray", QVariantList{QStringList{"a", "b", "c"}}},
                                 {"ImportDataColumnsCount", 3},
                                 {"ColumnSelections", QVariantList{0, 1, 5}}});
  KvImportCSVTableHeaderView* header = view.headerView();
  const int y = header->height() / 2;
  const int left = header->sectionViewportPosition(1);
  const int right = left + header->sectionSize(1);
  const struct {
    int x;
    int section;
  } presses[] = {{left, -1},     {left + 2, -1},  {left + 3, 1},
                 {right - 4, 1}, {right - 3, -1}, {right - 1, -1}};
  for (const auto& press : presses)
    EXPECT_EQ(header->sectionForMenuAt(QPoint(press.x, y)), press.section) << press.x - left;

  const int width = header->sectionSize(1);
  QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(right - 1, y));
  QTest::mouseMove(header->viewport(), QPoint(right + 40, y));
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(right + 40, y));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_GT(header->sectionSize(1), width);

  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(left + header->sectionSize(1) / 2, y));
  ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
  QApplication::activePopupWidget()->close();
  EXPECT_EQ(view.columnSelections(), (QList<qint64>{0, 1, 5}));
}

// A separator typed and not yet reported reaches the importer when Accept is clicked, before it
// reads the settings, however long the pause would still be.
TEST_F(ImportSheetFixture, AcceptSendsAPendingSeparatorFirst) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportCSVGuiCtrl* ctrl =
      openCSVSheet(*db, window, writeFile(QStringLiteral("bank.csv"), bankFile()), giro);
  ASSERT_NE(ctrl, nullptr);
  ctrl->dataView()->chooseColumnType(0, 0);
  ctrl->dataView()->chooseColumnType(1, 1);
  ASSERT_TRUE(ctrl->infoCancelAcceptView()->acceptButton()->isEnabled());
  KvImportCSVFormatEncodingSettingsView* format = ctrl->formatEncodingSettingsView();
  format->setReportDelays(60000, 60000);
  KvTextField* field = format->separatorCharTextField();
  field->setText(QStringLiteral("|"));
  format->controlTextDidChange(*field);
  ASSERT_TRUE(format->hasPendingSeparatorReport());
  QPointer<KvCImportCSVManager> manager = ctrl->importCSVManager();
  ASSERT_EQ(manager->csvImportDatasource()->separatorChar(), QChar(';'));
  QTest::mouseClick(ctrl->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->csvImportDatasource()->separatorChar(), QChar('|'));
  EXPECT_FALSE(format->hasPendingSeparatorReport());
  EXPECT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && csvCtrlOf(window) == nullptr; }));
}

// With an account folder selected in the accounts section, the account selection proposes the
// first account.
TEST_F(ImportSheetFixture, AccountSelectionWithAFolderSelectedProposesTheFirstAccount) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  QWidget* main = window->mainWindow();
  KvCDAccountList* folder = accounts->addNewAccountListToAccountList(nullptr);
  ASSERT_NE(folder, nullptr);
  db->managedObjectContext()->processPendingChanges();
  window->loadAccountsGuiAndShowAccounts({savings});
  ASSERT_NE(services->lastFinances, nullptr);
  services->lastFinances->selection = {folder};
  db->addImportFileToQueue(KvCImportQueue::CSV,
                           QVariant(writeFile(QStringLiteral("b.csv"), bankFile())));
  db->processImportQueue(KvCImportQueue::CSV);
  ASSERT_TRUE(waitFor([&] { return shownContent<KvImportSelectionView>(main) != nullptr; }));
  KvImportSelectionView* selection = shownContent<KvImportSelectionView>(main);
  EXPECT_EQ(selection->selectedRow(), 0);
  EXPECT_TRUE(selection->okButton()->isEnabled());
  QTest::mouseClick(selection->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && shownSheets(main).isEmpty(); }));
}
