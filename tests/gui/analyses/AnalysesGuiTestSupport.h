/*
 * Gives GUI tests a working Analyses section in a shown window, over a database whose analyses
 * tree starts empty. A test builds its tree with folder, chart and report, which go through the
 * managers, then acts on the table with clickRow and reads the outcome back as lists of names. The
 * helpers reach the list and table through the current section, so they keep working after
 * makeSection has replaced it.
 */
#pragma once

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <memory>

#include "AnalysesTestSupport.h"
#include "KvAnalysesListDatasource.h"
#include "KvAnalysesSectionGuiCtrl.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"

namespace analysesgui {

// A database with the analyses managers and the analyses section built on it, its list on the
// left and its panes on the right of one shown window.
class SectionFixture : public analysestest::ManagersFixture {
 protected:
  void SetUp() override {
    analysestest::ManagersFixture::SetUp();
    // The base setup is called without a wrapper, so its fatal failures have to be looked for here
    // before db is used.
    ASSERT_FALSE(HasFatalFailure());
    charts = dynamic_cast<KvCChartsManager*>(db->chartsManager());
    reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
    ASSERT_TRUE(charts && reports);
    root = charts->mainAnalysesList();
    ASSERT_TRUE(root);
    // The new database's standard charts and reports are gone: each test builds its own tree.
    for (KvCDAnalyserListObject* object : root->list_objects()) {
      if (auto* c = dynamic_cast<KvCDChart*>(object)) charts->deleteChart(c);
      if (auto* r = dynamic_cast<KvCDReport*>(object)) reports->deleteReport(r);
      if (auto* f = dynamic_cast<KvCDAnalysesList*>(object)) charts->deleteAnalysesList(f);
    }
    // Tests compare whole lists of rows, so a leftover object would shift their results.
    ASSERT_EQ(root->countOfList_objects(), 0);
    window = std::make_unique<QWidget>();
    window->resize(760, 520);
    makeSection();
    window->show();
    // Mouse clicks and row positions need a window that is really on screen; the wait fails if it
    // is not exposed in time.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // The section's two views are children of the window, which deletes its children when it goes.
    // The section is therefore released first, while its views still exist.
    section.reset();
    window.reset();
    // Lets events that the closed widgets left in the queue run while the managers still exist.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    analysestest::ManagersFixture::TearDown();
  }
  // A new section on the database, as the window makes one when the user enters Analyses.
  void makeSection() {
    // The old section is gone before the new one is built, so two never work on the database at
    // once. A test can call this midway to see what survives leaving and entering again.
    section.reset();
    section = std::make_unique<KvAnalysesSectionGuiCtrl>(nullptr);
    // The section gets its database before its elements are loaded and its views are asked for.
    section->setOpenDatabaseManager(db.get());
    section->loadOrganizerGuiElements();
    section->loadContentGuiElements();
    QWidget* left = section->currentOrganizerView();
    QWidget* right = section->currentContentView();
    // setParent hides a widget, hence the show calls at the end. The two views share the window's
    // 760 by 520: 260 for the list and 500 for the panes.
    left->setParent(window.get());
    right->setParent(window.get());
    left->setGeometry(0, 0, 260, 520);
    right->setGeometry(260, 0, 500, 520);
    left->show();
    right->show();
  }
  // Looked up on each call; do not keep the reference across makeSection.
  KvAnalysesListDatasource& list() const { return *section->analysesListDatasource(); }
  KvOsxTableView& table() const { return *section->analysesTableView()->tableViewImplementation(); }
  // Gives -1 for an object that is not among the visible ones.
  int rowOf(KvCDAnalyserListObject* object) const {
    return int(list().visibleObjects().indexOf(object));
  }

  KvCDAnalysesList* folder(const QString& name, KvCDAnalysesList* parent = nullptr,
                           bool open = true) {
    KvCDAnalysesList* folder = charts->addNewAnalysesListToAnalysesList(parent);
    charts->changeNameForAnalyserListObject(name, folder);
    charts->changeIsOpenForAnalysesList(open, folder);
    return folder;
  }
  KvCDChart* chart(const QString& name, KvCDAnalysesList* parent = nullptr) {
    KvCDChart* chart = charts->addNewChartToAnalysesList(parent);
    // An empty name leaves the chart with the name it got when it was added.
    if (!name.isEmpty()) charts->changeNameForAnalyserObject(name, chart);
    return chart;
  }
  KvCDReport* report(const QString& name, KvCDAnalysesList* parent = nullptr) {
    KvCDReport* report = reports->addNewReportToAnalysesList(parent);
    if (!name.isEmpty()) reports->changeNameForAnalyserObject(name, report);
    return report;
  }
  // The names of the rows with their indentation, "name@shift".
  QStringList rows() const {
    QStringList out;
    // Only visible objects are listed, and the shift is the step per level times the depth. With a
    // step of 10, an object Food at depth 2 would read "Food@20".
    for (KvCDAnalyserListObject* object : list().visibleObjects())
      out << QStringLiteral("%1@%2")
                 .arg(object->name())
                 .arg(KvAnalysesListDatasource::indentationPerLevel() *
                      KvAnalysesListDatasource::depthOf(object));
    return out;
  }
  // The names of a folder's objects in their stored order.
  static QStringList namesIn(const KvCDAnalysesList* folder) {
    QStringList out;
    for (KvCDAnalyserListObject* object : folder->list_objects()) out << object->name();
    return out;
  }
  QStringList selectedNames() const {
    QStringList out;
    for (KvCDAnalyserListObject* object : list().selectedObjects()) out << object->name();
    return out;
  }
  // Row rectangles count from the top of the whole list, so the scroll offset is subtracted to get
  // a point in the widget: a row centred at 410 with an offset of 300 is clicked at 110. Scrolling
  // comes first because it changes that offset.
  void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    table().scrollRowToVisible(row);
    const QRectF rect = table().rectOfRow(row);
    QTest::mouseClick(&table(), Qt::LeftButton, modifiers,
                      QPoint(40, int(rect.center().y() - table().scrollOffset())));
  }

  KvCChartsManager* charts = nullptr;
  KvCReportsManager* reports = nullptr;
  KvCDAnalysesList* root = nullptr;
  std::unique_ptr<QWidget> window;
  // Declared after the window, so that member destruction, too, takes the section first.
  std::unique_ptr<KvAnalysesSectionGuiCtrl> section;
};

}  // namespace analysesgui
