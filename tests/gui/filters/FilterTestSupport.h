/*
 * Gives tests of popover controllers a shown window, an anchor widget, a delegate that logs close
 * notices and a database whose factory adds contact and category managers. SetUp lets the base
 * fixture prepare the database before it shows the window and connects the delegate, and TearDown
 * goes the opposite way. The chart and report managers stay null until a test calls
 * makeAnalysesManagers.
 */
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include "BudgetTestSupport.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvCCategoryManager.h"
#include "KvCChartsManager.h"
#include "KvCContactManager.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"

namespace filtertest {

// Records each close notice with what the controller reported inside it.
class RecordingDelegate : public KvAnalyserObjectGuiDelegateProtocol {
 public:
  QStringList notices;
  void analyserObjectGuiDidClose(QObject& sender) override {
    auto* controller = dynamic_cast<KvAnalyserSettingsPopoverCtrl*>(&sender);
    // A plain "closed" proves that the controller had already stopped showing when it sent the
    // notice. The other two texts make a wrong sender or a notice sent too early visible in a
    // comparison.
    notices << (!controller               ? QStringLiteral("closed:unknown")
                : controller->isShowing() ? QStringLiteral("closed:showing")
                                          : QStringLiteral("closed"));
  }
};

// The budget managers with the category and contact managers the filter lists read.
class FilterFactory : public budgettest::BudgetFactory {
 public:
  using budgettest::BudgetFactory::BudgetFactory;
  std::unique_ptr<KvCContactManagerInterface> newContactManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCContactManager>(manager);
  }
  std::unique_ptr<KvCCategoryManagerInterface> newCategoryManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCCategoryManager>(manager);
  }
};

template <typename Ctrl>
class FilterPopoverFixtureOf : public budgettest::BudgetFixture {
 protected:
  void SetUp() override {
    password = QStringLiteral("Filter-Passwort 4");
    budgettest::BudgetFixture::SetUp();
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    anchor = new QWidget(&window);
    anchor->setGeometry(20, 20, 30, 20);
    anchor->show();
    ctrl.setDelegate(&delegate);
  }
  std::shared_ptr<KvCEntityManagerFactory> newFactory() override {
    return std::make_shared<FilterFactory>(services, analysers);
  }
  void TearDown() override {
    // The popover closes first, while the managers it may be using still exist. The two managers
    // built on the database go next, before the base fixture's own teardown.
    ctrl.closeSettings();
    charts.reset();
    reports.reset();
    budgettest::BudgetFixture::TearDown();
  }
  KvCDChart* newChart() {
    auto* chart = context()->template insertNewObject<KvCDChart>(QStringLiteral("Chart"));
    chart->setName(QStringLiteral("Chart"));
    return chart;
  }
  KvCDReport* newReport() {
    auto* report = context()->template insertNewObject<KvCDReport>(QStringLiteral("Report"));
    report->setName(QStringLiteral("Report"));
    return report;
  }
  void makeAnalysesManagers() {
    charts = std::make_unique<KvCChartsManager>(db.get());
    reports = std::make_unique<KvCReportsManager>(db.get());
  }

  QWidget window;
  QWidget* anchor = nullptr;
  RecordingDelegate delegate;
  // Declared after the window and the delegate, so it is destroyed before them and a close notice
  // from its destructor still finds a live delegate.
  Ctrl ctrl;
  std::unique_ptr<KvCChartsManager> charts;
  std::unique_ptr<KvCReportsManager> reports;
};

}  // namespace filtertest
