// The analyses section of the application, end to end: the application's services, a database
// made by the database list and opened with a password, the window switched to Analyses by its
// command. A folder, a chart and a report added through the add menu, the chart dragged into the
// folder by the mouse, the folder renamed in its settings popover; leaving and entering the
// section again selects the object selected last, and a reopened database keeps the tree, the
// names and the order.
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QRegularExpression>

#include <functional>

#include "AppWindowTestSupport.h"
#include "BRChartDataSource.h"
#include "KvAnalysesFolderContentGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCChartDataMatrixInterface.h"
#include "KvCReportsManager.h"
#include "KvCTransactionsManager.h"
#include "KvChartSettingsGuiCtrl.h"
#include "KvChartView.h"
#include "KvCheckbox.h"
#include "KvFunctionBarButton.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPrintController.h"
#include "KvReportContentGuiCtrl.h"
#include "KvReportGeneralSubview.h"
#include "KvReportMainView.h"
#include "KvReportSettingsGuiCtrl.h"
#include "KvReportViewSettingsGuiCtrl.h"
#include "KvScrollView.h"
#include "KvSlider.h"
#include "KvFunctionBar.h"
#include "KvCDEntry.h"
#include "KvTimeGuiCtrl.h"
#include "KvAnalysesFolderSettingsGuiCtrl.h"
#include "KvAnalysesListDatasource.h"
#include "KvChartContentGuiCtrl.h"
#include "KvAnalysesSectionGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCDatabaseManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvMenu.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvPopover.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvView.h"
#include "Localization.h"
#include "TestEnvironment.h"

namespace {

const QString kPassword = QStringLiteral("Auswertung 2026!");

class AppAnalysesTest : public testing::Test {
 protected:
  void SetUp() override {
    KvAppServices::installServices();
    databases = std::make_unique<KvCDatabaseManager>(folder.path(),
                                                     std::make_shared<KvAppEntityManagerFactory>());
    url = databases->createNewDatabaseWithName(QStringLiteral("Analyses"));
    ASSERT_FALSE(url.isEmpty());
    open();
    ASSERT_FALSE(HasFatalFailure());
    KvErrorPtr error;
    ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), &error));
    db->waitForCryptAndSyncThread();
  }
  void TearDown() override {
    close(false);
    databases.reset();
  }
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(url,
                                                  std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    db->setLastRunningSetupVersion(2);
    charts = dynamic_cast<KvCChartsManager*>(db->chartsManager());
    ASSERT_TRUE(charts);
  }
  void close(bool save) {
    controller.reset();
    if (!db) return;
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(save, false);
    db.reset();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  KvAnalysesSectionGuiCtrl* showWindowAndOpenAnalyses() {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openAnalysesGui(nullptr);
    return dynamic_cast<KvAnalysesSectionGuiCtrl*>(controller->currentSectionGuiController());
  }
  static QAction* menuItem(KvMenu& menu, const char* key) {
    for (QAction* action : menu.actions())
      if (action->text() == kvp::tr(key)) return action;
    return nullptr;
  }
  static QStringList namesIn(const KvCDAnalysesList* list) {
    QStringList names;
    for (KvCDAnalyserListObject* object : list->list_objects()) names << object->name();
    return names;
  }

  QTemporaryDir folder;
  std::unique_ptr<KvCDatabaseManager> databases;
  QUrl url;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  KvCChartsManager* charts = nullptr;
};

TEST_F(AppAnalysesTest, TheSectionBuildsATreeThatTheDatabaseKeeps) {
  KvAnalysesSectionGuiCtrl* section = showWindowAndOpenAnalyses();
  ASSERT_TRUE(section) << "the application makes the analyses section, not its stand-in";
  KvAnalysesListDatasource* list = section->analysesListDatasource();
  KvCDAnalysesList* root = charts->mainAnalysesList();
  ASSERT_TRUE(root);
  const qsizetype standard = root->countOfList_objects();
  QWidget* window = section->analysesTableView()->window();
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));

  // The add menu: a folder (its settings open one pass later), a chart and a report.
  {
    std::unique_ptr<KvMenu> menu = section->buildMenuForAddAnalysesObjects();
    ASSERT_TRUE(menuItem(*menu, "_ANALYSES_NEW_FOLDER"));
    menuItem(*menu, "_ANALYSES_NEW_FOLDER")->trigger();
  }
  auto* folderPane =
      dynamic_cast<KvAnalysesFolderContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(folderPane);
  KvCDAnalysesList* trips = folderPane->list();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return folderPane->folderSettingsCtrl() && folderPane->folderSettingsCtrl()->isShowing();
  }));
  KvAnalysesFolderSettingsGuiCtrl* settings = folderPane->folderSettingsCtrl();
  // Renaming in the popover: typed, then the popover closed from outside.
  settings->popover()->popupWindow()->activateWindow();
  KvTextField* field = settings->titleTextField();
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(kvtest::waitUntil([&] { return field->currentEditor() != nullptr; }));
  QTest::keyClicks(field->currentEditor(), QStringLiteral("Trips"));
  settings->popover()->popupWindow()->close();
  EXPECT_FALSE(settings->isShowing());
  EXPECT_EQ(trips->name(), QStringLiteral("Trips"));

  for (const char* key : {"_ANALYSES_NEW_CHART", "_ANALYSES_NEW_REPORT"}) {
    std::unique_ptr<KvMenu> menu = section->buildMenuForAddAnalysesObjects();
    menuItem(*menu, key)->trigger();
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(root->countOfList_objects(), standard + 3);
  auto* fuel = dynamic_cast<KvCDChart*>(root->list_objects().at(standard + 1));
  auto* hotels = dynamic_cast<KvCDReport*>(root->list_objects().at(standard + 2));
  ASSERT_TRUE(fuel && hotels);
  charts->changeNameForAnalyserObject(QStringLiteral("Fuel"), fuel);
  EXPECT_EQ(list->selectedObjects(), QList<KvCDAnalyserListObject*>{hotels});

  // The chart dragged by the mouse onto the folder's row.
  KvOsxTableView* table = section->analysesTableView()->tableViewImplementation();
  const auto rowCentre = [&](KvCDAnalyserListObject* object) {
    const int row = int(list->visibleObjects().indexOf(object));
    table->scrollRowToVisible(row);
    const QRectF rect = table->rectOfRow(row);
    return QPointF(rect.center().x(), rect.center().y() - table->scrollOffset());
  };
  const auto mouse = [&](QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, table->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &event);
  };
  int drags = 0;
  list->setDragBeginHandler([&](QDrag& drag) {
    ++drags;
    EXPECT_EQ(list->dragAndDropObjects(), QList<KvCDAnalyserListObject*>{fuel});
    const QPointF at = rowCentre(trips);
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(table, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &drop);
    EXPECT_TRUE(drop.isAccepted());
  });
  const QPointF start = rowCentre(fuel);
  mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  mouse(QEvent::MouseMove, start + QPointF(0, QApplication::startDragDistance() + 2),
        Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, start, Qt::NoButton);
  list->setDragBeginHandler(nullptr);
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(fuel->list(), trips);
  EXPECT_EQ(namesIn(trips), QStringList{"Fuel"});

  // Leaving the section and entering it again selects the chart selected last.
  if (!trips->is_open()) charts->changeIsOpenForAnalysesList(true, trips);
  list->selectObject(fuel);
  ASSERT_TRUE(dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl()));
  controller->openOverviewGui(nullptr);
  EXPECT_FALSE(dynamic_cast<KvAnalysesSectionGuiCtrl*>(controller->currentSectionGuiController()));
  controller->openAnalysesGui(nullptr);
  section = dynamic_cast<KvAnalysesSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(section);
  EXPECT_EQ(section->analysesListDatasource()->selectedObjects(),
            QList<KvCDAnalyserListObject*>{fuel});
  auto* pane = dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->chart(), fuel);

  // Closed and opened again: the tree, names and order are stored.
  QStringList rootNames = namesIn(root);
  close(true);
  open();
  ASSERT_FALSE(HasFatalFailure());
  KvCDAnalysesList* stored = charts->mainAnalysesList();
  ASSERT_TRUE(stored);
  EXPECT_EQ(namesIn(stored), rootNames);
  ASSERT_EQ(stored->countOfList_objects(), standard + 2);
  auto* storedTrips = dynamic_cast<KvCDAnalysesList*>(stored->list_objects().at(standard));
  ASSERT_TRUE(storedTrips);
  EXPECT_EQ(storedTrips->name(), QStringLiteral("Trips"));
  EXPECT_EQ(namesIn(storedTrips), QStringList{"Fuel"});
  EXPECT_TRUE(dynamic_cast<KvCDChart*>(storedTrips->list_objects().first()));
  EXPECT_TRUE(dynamic_cast<KvCDReport*>(stored->list_objects().at(standard + 1)));
  // The window shows the stored tree too.
  section = showWindowAndOpenAnalyses();
  ASSERT_TRUE(section);
  EXPECT_TRUE(section->analysesListDatasource()->visibleObjects().contains(storedTrips));
}

// A chart and a report made by the user through the window: the chart's type, data source and
// period changed through its popover and period control, its data the manager's; the report
// switched through all seven types; both printed through the window's print command into PDF
// files that poppler reads; after reopening, the settings are stored and the zoom is not.
TEST_F(AppAnalysesTest, ChartsAndReportsAreShownChangedAndPrintedThroughTheWindow) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  ASSERT_TRUE(tm);
  KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
  accounts->changeCurrencyForAccount(QStringLiteral("EUR"), account);
  const QDateTime now = QDateTime::currentDateTime();
  for (int days = 150; days > 0; days -= 10)
    ASSERT_TRUE(tm->addNewTransactionWithDateAmountToAccount(
        now.addDays(-days), kvp::Decimal(days % 20 ? -120 : 900), account));

  KvAnalysesSectionGuiCtrl* section = showWindowAndOpenAnalyses();
  ASSERT_TRUE(section);
  QWidget* window = section->analysesTableView()->window();
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
  QTemporaryDir pdfs;
  KvPrintController printer;
  printer.setErrorPresenter([](const KvErrorPtr&) { ADD_FAILURE() << "print failed"; });

  // A new chart: its settings open one pass later at the settings button.
  section->addChart();
  auto* chartPane = dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(chartPane);
  KvCDChart* made = chartPane->chart();
  ASSERT_TRUE(made);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return chartPane->chartSettingsCtrl() && chartPane->chartSettingsCtrl()->isShowing();
  }));
  KvChartSettingsGuiCtrl* settings = chartPane->chartSettingsCtrl();
  settings->datasourcePopUp()->menu()->itemWithTag(2)->trigger();  // expenses
  settings->chartTypePopUp()->menu()->itemWithTag(2)->trigger();   // bars
  EXPECT_EQ(made->chart_data_source_type(), 2);
  EXPECT_EQ(made->chart_type(), 2);
  EXPECT_EQ(chartPane->chartView()->chartType(), 3);
  EXPECT_FALSE(chartPane->contactSettingsBtn()->isHidden());
  settings->closeSettings();
  // The chart counts the ledger's euro accounts (what the accounts popover would choose).
  ASSERT_TRUE(charts->changeCurrencyForAnalyserObject(QStringLiteral("EUR"), made));
  // A new analysis counts every active account until the user picks some.
  ASSERT_TRUE(made->is_auto_active_accounts());
  // The period: the button shows the control, its previous-period step moves the chart.
  QTest::mouseClick(chartPane->timeSettingsBtn(), Qt::LeftButton);
  ASSERT_TRUE(chartPane->timeGuiCtrl() && chartPane->timeGuiCtrl()->isShowing());
  const QDateTime start = made->start_date();
  chartPane->timeGuiCtrl()->prevPeriod();
  EXPECT_LT(made->start_date(), start);
  // The chart shows the manager's data for what is stored.
  KvCChartDataMatrixInterface* matrix = charts->chartDataSourceForChart(made);
  const std::shared_ptr<BRChartDataSource> shown = chartPane->chartView()->dataSource();
  ASSERT_TRUE(matrix);
  ASSERT_GT(matrix->rows(), 0);
  ASSERT_TRUE(shown);
  ASSERT_EQ(qint64(shown->rows()), matrix->rows());
  ASSERT_EQ(qint64(shown->columns()), matrix->columns());
  for (qint64 row = 0; row < matrix->rows(); ++row)
    for (qint64 column = 0; column < matrix->columns(); ++column)
      EXPECT_FLOAT_EQ(shown->floatValueAtRowColumn(uint64_t(row), uint64_t(column)),
                      matrix->floatValueAtRowColumn(row, column));
  // The window's print command prints the chart: one page.
  const QString chartPdf = QDir(pdfs.path()).filePath(QStringLiteral("chart.pdf"));
  printer.setPrintsToPDFFileForTesting(chartPdf, QPageSize(QPageSize::A4));
  ASSERT_TRUE(controller->isPrintAvailable());
  controller->kavaroPrint(nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !printer.isPrinting(); }));
  EXPECT_EQ(printer.printState(), 1);
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {chartPdf});
  ASSERT_TRUE(info.waitForFinished(60000));
  EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                  .contains(QRegularExpression("Pages:\\s+1\\n")));

  // A new report, switched through every type by its settings popover.
  section->addReport();
  auto* reportPane = dynamic_cast<KvReportContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(reportPane);
  KvCDReport* household = reportPane->report();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return reportPane->reportSettingsCtrl() && reportPane->reportSettingsCtrl()->isShowing();
  }));
  KvReportSettingsGuiCtrl* reportSettings = reportPane->reportSettingsCtrl();
  reportSettings->titleTextField()->setText(QStringLiteral("Household ledger"));
  reportSettings->nameChangeAction();
  EXPECT_EQ(household->name(), QStringLiteral("Household ledger"));
  for (qint64 type : {0, 1, 2, 3, 4, 5, 6}) {
    reportSettings->datasourcePopUp()->menu()->itemWithTag(type)->trigger();
    EXPECT_EQ(household->report_type(), type);
    const QList<KvReportGeneralSubview*>& blocks = reportPane->reportMainView()->possibleSubViews();
    EXPECT_GE(blocks.size(), type == 2 ? 4 : 5) << "type " << type;
    EXPECT_GT(reportPane->reportMainView()->neededReportViewHeight(), 100);
  }
  // The zoom of the page: the slider's left end is 2.
  reportSettings->zoomSlider()->setValue(0.0f);
  reportSettings->changeZoomFactor();
  EXPECT_DOUBLE_EQ(reportPane->mainViewZoomFactor(), 2.0);
  reportSettings->closeSettings();
  // Printed through the window's command: the name on the first page.
  const QString reportPdf = QDir(pdfs.path()).filePath(QStringLiteral("report.pdf"));
  printer.setPrintsToPDFFileForTesting(reportPdf, QPageSize(QPageSize::A4));
  ASSERT_TRUE(controller->isPrintAvailable());
  controller->kavaroPrint(nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !printer.isPrinting(); }));
  EXPECT_EQ(printer.printState(), 1);
  QProcess text;
  text.start(QStringLiteral("pdftotext"),
             {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
              reportPdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(60000));
  EXPECT_TRUE(
      QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Household ledger")));

  // Reopened: what the popovers chose is stored, the zoom is not.
  const QString chartId = made->sync_unique_id(), reportId = household->sync_unique_id();
  close(true);
  open();
  ASSERT_FALSE(HasFatalFailure());
  section = showWindowAndOpenAnalyses();
  ASSERT_TRUE(section);
  KvCDChart* storedChart = nullptr;
  KvCDReport* storedReport = nullptr;
  std::function<void(KvCDAnalysesList*)> walk = [&](KvCDAnalysesList* list) {
    for (KvCDAnalyserListObject* object : list->list_objects()) {
      if (auto* c = dynamic_cast<KvCDChart*>(object); c && c->sync_unique_id() == chartId)
        storedChart = c;
      if (auto* r = dynamic_cast<KvCDReport*>(object); r && r->sync_unique_id() == reportId)
        storedReport = r;
      if (auto* folder = dynamic_cast<KvCDAnalysesList*>(object)) walk(folder);
    }
  };
  walk(charts->mainAnalysesList());
  ASSERT_TRUE(storedChart && storedReport);
  EXPECT_EQ(storedChart->chart_type(), 2);
  EXPECT_EQ(storedChart->chart_data_source_type(), 2);
  EXPECT_EQ(storedReport->report_type(), 6);
  EXPECT_EQ(storedReport->name(), QStringLiteral("Household ledger"));
  section->analysesListDatasource()->selectObject(storedReport);
  reportPane = dynamic_cast<KvReportContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(reportPane);
  EXPECT_DOUBLE_EQ(reportPane->mainViewZoomFactor(), 1.0);
  section->analysesListDatasource()->selectObject(storedChart);
  chartPane = dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(chartPane);
  EXPECT_EQ(chartPane->chartView()->chartType(), 3);
}

// A new database has no entries: each of its standard charts, chosen by a click on its row,
// still draws its title and its empty plot under it (axes over the default range, or the empty
// pie's outline), not a blank area.
TEST_F(AppAnalysesTest, AChartOfAPeriodWithoutEntriesDrawsItsTitlesAndEmptyPlot) {
  KvAnalysesSectionGuiCtrl* section = showWindowAndOpenAnalyses();
  ASSERT_TRUE(section);
  QWidget* window = section->analysesTableView()->window();
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
  KvAnalysesListDatasource* list = section->analysesListDatasource();
  KvOsxTableView* table = section->analysesTableView()->tableViewImplementation();
  QList<KvCDChart*> standard;
  for (KvCDAnalyserListObject* object : charts->mainAnalysesList()->list_objects())
    if (auto* chart = dynamic_cast<KvCDChart*>(object)) standard << chart;
  ASSERT_FALSE(standard.isEmpty());
  for (KvCDChart* chart : standard) {
    SCOPED_TRACE(chart->name().toStdString());
    const int row = int(list->visibleObjects().indexOf(chart));
    table->scrollRowToVisible(row);
    const QRectF rect = table->rectOfRow(row);
    QTest::mouseClick(
        table, Qt::LeftButton, Qt::NoModifier,
        QPoint(int(rect.center().x()), int(rect.center().y() - table->scrollOffset())));
    auto* pane = dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl());
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->chart(), chart);
    const std::shared_ptr<BRChartDataSource> shown = pane->chartView()->dataSource();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->rows(), 0u);
    EXPECT_EQ(shown->chartTitle(), chart->name());
    QCoreApplication::processEvents();
    // Ink: pixels far from the ground the chart stands on, in its upper fifth (the titles) and
    // below it (the plot).
    const QImage picture = pane->chartView()->grab().toImage();
    const QColor ground = picture.pixelColor(picture.width() - 1, picture.height() - 1);
    int titleInk = 0, plotInk = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                std::abs(c.blue() - ground.blue()) >
            60)
          ++(y < picture.height() / 5 ? titleInk : plotInk);
      }
    EXPECT_GT(titleInk, 50);
    EXPECT_GT(plotInk, 200);
  }
}

// A report of every type, every view setting switched on through the pane's view settings, in a
// window of 1024 × 768 at the zooms 0.3, 1 and 2: the blocks lie one below the other without
// overlapping, 10 points apart, and the page is exactly as tall as its blocks and gaps.
TEST_F(AppAnalysesTest, ReportPagesStackTheirBlocksAtEveryZoomInTheWindow) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  ASSERT_TRUE(tm);
  KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
  accounts->changeCurrencyForAccount(QStringLiteral("EUR"), account);
  const QDateTime now = QDateTime::currentDateTime();
  const QStringList tags{QStringLiteral("trip"), QStringLiteral("work"), QStringLiteral("home")};
  for (int days = 200; days > 0; days -= 3) {
    KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(
        now.addDays(-days), kvp::Decimal(days % 7 ? -(days % 50 + 3) : 700), account);
    ASSERT_TRUE(e);
    tm->changeTagsForTransaction(tags[days % 3], e);
  }

  KvAnalysesSectionGuiCtrl* section = showWindowAndOpenAnalyses();
  ASSERT_TRUE(section);
  QWidget* window = section->analysesTableView()->window();
  window->resize(1024, 768);
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->size() == QSize(1024, 768); }));

  section->addReport();
  auto* pane = dynamic_cast<KvReportContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(pane);
  KvCDReport* made = pane->report();
  ASSERT_TRUE(made);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return pane->reportSettingsCtrl() && pane->reportSettingsCtrl()->isShowing(); }));
  KvReportSettingsGuiCtrl* reportSettings = pane->reportSettingsCtrl();
  auto* reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
  ASSERT_TRUE(reports);
  ASSERT_TRUE(reports->changeCurrencyForAnalyserObject(QStringLiteral("EUR"), made));
  // A new analysis counts every active account until the user picks some.
  ASSERT_TRUE(made->is_auto_active_accounts());

  for (qint64 type : {0, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    if (!reportSettings->isShowing()) pane->showReportSettings(pane->reportSettingsBtn());
    ASSERT_TRUE(kvtest::waitUntil([&] { return reportSettings->isShowing(); }));
    reportSettings->datasourcePopUp()->menu()->itemWithTag(type)->trigger();
    ASSERT_EQ(made->report_type(), type);
    reportSettings->closeSettings();
    // Every view setting on, through the view settings' own check boxes and count fields.
    pane->showViewSettings(pane->viewSettingsBtn());
    KvReportViewSettingsGuiCtrl* view = pane->viewSettingsCtrl();
    ASSERT_TRUE(view);
    ASSERT_TRUE(kvtest::waitUntil([&] { return view->isShowing(); }));
    const std::pair<KvCheckbox*, const char*> boxes[] = {
        {view->filterRulesCheckbox(), "show_filter"},
        {view->overviewCheckbox(), "show_overview"},
        {view->showCategoryCheckbox(), "show_cats"},
        {view->showTagsCheckbox(), "show_tags"},
        {view->showContactsCheckbox(), "show_contacts"},
        {view->showDaysCheckbox(), "show_days"},
        {view->showWeeksCheckbox(), "show_weeks"},
        {view->showMonthsCheckbox(), "show_months"},
        {view->showQuartersCheckbox(), "show_quarters"},
        {view->showYearsCheckbox(), "show_years"},
        {view->optimizedCheckbox(), "optimized_display"}};
    for (const auto& [box, key] : boxes) {
      ASSERT_TRUE(box) << key;
      box->setIsON(true);
      view->changeCheckbox(box, QString::fromLatin1(key));
    }
    view->marksTextField()->setText(QStringLiteral("3"));
    view->changeCount(view->marksTextField(), QStringLiteral("marked_time_objects"));
    view->closeSettings();
    const QVariantMap settings = made->gui_settings_dict().value_or(QVariantMap());
    for (const auto& [box, key] : boxes) EXPECT_TRUE(settings.value(key).toBool()) << key;

    for (double zoom : {0.3, 1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom);
      pane->setMainViewZoomFactor(zoom);
      QCoreApplication::processEvents();
      KvReportMainView* page = pane->reportMainView();
      ASSERT_TRUE(page);
      EXPECT_DOUBLE_EQ(page->zoom_factor(), zoom);
      // The page is as wide as the pane's visible area inside the 1024-point window.
      EXPECT_GT(page->frame().width(), 300);
      EXPECT_LE(page->frame().width(), 1024);
      QList<KvReportGeneralSubview*> shown;
      for (KvReportGeneralSubview* block : page->possibleSubViews())
        if (block->visible_in_report()) shown << block;
      // Header, overview and every list: the balance report's five period tables, the
      // income-and-expenses report's three top lists, the others' three top lists and four
      // period tables.
      ASSERT_EQ(shown.size(), type == 6 ? 7 : type == 2 ? 5 : 9);
      double expected = 10;
      for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRectF f = shown[i]->frame();
        EXPECT_GT(f.height(), 0) << i;
        EXPECT_DOUBLE_EQ(f.top(), expected) << "block " << i;
        EXPECT_DOUBLE_EQ(f.width(), page->frame().width()) << "block " << i;
        // Laid out for zoom × the page width, shown at 1 / zoom (the height rounded).
        EXPECT_DOUBLE_EQ(shown[i]->reportBounds().width(),
                         std::round(zoom * page->frame().width()));
        EXPECT_NEAR(f.height(), shown[i]->reportBounds().height() / zoom, 0.5 + 1e-9);
        for (qsizetype j = 0; j < i; ++j)
          EXPECT_FALSE(shown[j]->frame().intersects(f)) << "blocks " << j << " and " << i;
        expected = f.bottom() + 10;
      }
      EXPECT_NEAR(page->neededReportViewHeight(), expected, 1e-3);
      EXPECT_NEAR(page->frame().height(), expected, 1e-3);
    }
  }
  pane->setMainViewZoomFactor(1.0);
}

// A report in the window on a screen of 640 × 400 points (1280 × 800 pixels at ratio 2): the
// wheel turned over the page scrolls it until its last block shows whole above the pane's
// function bar, which lies over the pane's foot.
TEST_F(AppAnalysesTest, AReportsLastBlockScrollsWholeAboveTheFunctionBarOnASmallScreen) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  ASSERT_TRUE(tm);
  KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
  const QDateTime now = QDateTime::currentDateTime();
  for (int days = 90; days > 0; days -= 3)
    ASSERT_TRUE(tm->addNewTransactionWithDateAmountToAccount(
        now.addDays(-days), kvp::Decimal(days % 7 ? -(days % 50 + 3) : 700), account));
  const QRectF screen(0, 0, 640, 400);
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{screen.adjusted(0, 25, 0, 0), screen});
  const auto restore = qScopeGuard([] { KvOpenDatabaseGuiCtrl::setScreenFramesForTesting({}); });
  KvAnalysesSectionGuiCtrl* section = showWindowAndOpenAnalyses();
  ASSERT_TRUE(section);
  QWidget* window = section->analysesTableView()->window();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  section->addReport();
  auto* pane = dynamic_cast<KvReportContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(pane);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return pane->reportSettingsCtrl() && pane->reportSettingsCtrl()->isShowing(); }));
  pane->reportSettingsCtrl()->closeSettings();
  QCoreApplication::processEvents();
  KvScrollView* scroll = pane->scrollView();
  KvReportMainView* page = pane->reportMainView();
  ASSERT_TRUE(scroll && page && pane->functionBar());
  QList<KvReportGeneralSubview*> shown;
  for (KvReportGeneralSubview* block : page->possibleSubViews())
    if (block->visible_in_report()) shown << block;
  ASSERT_FALSE(shown.isEmpty());
  const QRect seen = kvtest::seenRect(scroll);
  ASSERT_LT(seen.height(), page->frame().height()) << "the whole page shows at once";
  const QRect bar = kvtest::frameInWindow(pane->functionBar());
  const auto lastInWindow = [&] { return kvtest::frameInWindow(shown.constLast()); };
  const auto lastShowsAboveTheBar = [&] {
    const QRect last = lastInWindow();
    return last.top() >= seen.top() && last.bottom() < bar.top();
  };
  ASSERT_FALSE(lastShowsAboveTheBar());
  const QPoint over = seen.center();
  const int before = lastInWindow().top();
  EXPECT_TRUE(kvtest::turnWheelAt(window, over, -120));
  EXPECT_LT(lastInWindow().top(), before) << "a notch down scrolls the page";
  for (int notch = 0; notch < 200 && !lastShowsAboveTheBar(); ++notch)
    kvtest::turnWheelAt(window, over, -120);
  EXPECT_TRUE(lastShowsAboveTheBar()) << "the last block " << lastInWindow().top() << "…"
                                      << lastInWindow().bottom() << ", the bar from " << bar.top();
  if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty())
    window->grab().save(QDir(folder).filePath(
        QStringLiteral("report-end-x%1.png").arg(window->devicePixelRatio())));
}

}  // namespace
