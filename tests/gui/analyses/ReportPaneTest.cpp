// The report pane and its two popovers: the page's blocks by report type and view settings,
// what recomposes it, the second layout pass when a scroller appears, the zoom slider, the view
// settings rows by type and their counts, and printing through the report printing object
// (checked with poppler's tools).
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include "AnalysesGuiTestSupport.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvCheckbox.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxScroller.h"
#include "KvPopUpButton.h"
#include "KvPrintController.h"
#include "KvReportBalanceSubview.h"
#include "KvReportContentGuiCtrl.h"
#include "KvReportHeaderSubview.h"
#include "KvReportMainView.h"
#include "KvReportOverviewBalanceSubview.h"
#include "KvReportOverviewIncomeExpensesSubview.h"
#include "KvReportOverviewSubview.h"
#include "KvReportSettingsGuiCtrl.h"
#include "KvReportTimeSubview.h"
#include "KvReportTopCategoriesSplitSubview.h"
#include "KvReportTopCategoriesSubview.h"
#include "KvReportTopContactsSplitSubview.h"
#include "KvReportTopContactsSubview.h"
#include "KvReportTopTagsSplitSubview.h"
#include "KvReportTopTagsSubview.h"
#include "KvReportViewSettingsGuiCtrl.h"
#include "KvScrollView.h"
#include "KvSlider.h"
#include "KvTextField.h"
#include "PrintTestSupport.h"

namespace {

// With all of these on, the report type alone decides which blocks the page has; with all off,
// only a bare header is left. setAll writes the whole list.
const char* const kShowKeys[] = {"show_filter", "show_overview", "show_days",  "show_weeks",
                                 "show_months", "show_quarters", "show_years", "show_cats",
                                 "show_tags",   "show_contacts"};

// A block as "Class(arguments)".
QString describe(KvReportGeneralSubview* block) {
  // The profit and loss flag is written as 1 or 0, so one split class gives "CatsSplit(0)" for
  // type 2 and "CatsSplit(1)" for type 5.
  auto split = [](const KvReportTopSplitSubview* s, const char* name) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(s->isProfitLossMode() ? 1 : 0);
  };
  if (auto* b = dynamic_cast<KvReportHeaderSubview*>(block))
    return b->displayFilterRules() ? QStringLiteral("Header(filter)") : QStringLiteral("Header");
  // A dynamic_cast also succeeds for a base class, so the special overviews are asked for before
  // the plain one, and the split lists before the plain lists. A new class that derives from one
  // in this chain must be tested ahead of its base.
  if (dynamic_cast<KvReportOverviewIncomeExpensesSubview*>(block))
    return QStringLiteral("OverviewIncomeExpenses");
  if (dynamic_cast<KvReportOverviewBalanceSubview*>(block))
    return QStringLiteral("OverviewBalance");
  if (dynamic_cast<KvReportOverviewSubview*>(block)) return QStringLiteral("Overview");
  if (auto* s = dynamic_cast<KvReportTopCategoriesSplitSubview*>(block))
    return split(s, "CatsSplit");
  if (auto* s = dynamic_cast<KvReportTopTagsSplitSubview*>(block)) return split(s, "TagsSplit");
  if (auto* s = dynamic_cast<KvReportTopContactsSplitSubview*>(block))
    return split(s, "ContactsSplit");
  if (dynamic_cast<KvReportTopCategoriesSubview*>(block)) return QStringLiteral("Cats");
  if (dynamic_cast<KvReportTopTagsSubview*>(block)) return QStringLiteral("Tags");
  if (dynamic_cast<KvReportTopContactsSubview*>(block)) return QStringLiteral("Contacts");
  // The two flags are written independently: a block with percentages reads "Time(weekArray,%)",
  // one with neither flag "Time(weekArray,)".
  if (auto* t = dynamic_cast<KvReportTimeSubview*>(block))
    return QStringLiteral("Time(%1,%2%3)")
        .arg(t->timeObjectsKey(), t->showPercentValues() ? "%" : "",
             t->displayTopNegativValues() ? "-" : "");
  if (auto* b = dynamic_cast<KvReportBalanceSubview*>(block))
    return QStringLiteral("Balance(%1)").arg(b->timeObjectsKey());
  // A null pointer fails every cast too and ends here, so a missing or unknown block shows up as a
  // readable mismatch in the comparison.
  return QStringLiteral("?");
}

class ReportPaneTest : public analysesgui::SectionFixture {
 protected:
  void SetUp() override {
    SectionFixture::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function. Without this check the lines
    // below would go on with a window or manager that was not made.
    ASSERT_FALSE(HasFatalFailure());
    container = std::make_unique<QWidget>(window.get());
    container->setGeometry(0, 0, 600, 500);
    container->show();
    subject = report(QStringLiteral("Household"));
    pane = std::make_unique<KvReportContentGuiCtrl>();
    pane->loadGui();
    pane->setReportMgr(reports);
    pane->setReport(subject);
    pane->addToContainerView(container.get());
  }
  void TearDown() override {
    // The printing test destroys the pane itself, hence the null check. The manager is detached
    // first, then the pane goes, then the container it sits in, and the base fixture is taken down
    // last.
    if (pane) pane->setReportMgr(nullptr);
    pane.reset();
    container.reset();
    SectionFixture::TearDown();
  }
  // Each key is a separate call to the manager, and the page may recompose for each. A test that
  // compares composition counts has to read its starting count after this.
  void setAll(bool on) {
    for (const char* key : kShowKeys)
      reports->changeReportGuiViewSettingForKeyToValueForReport(QLatin1String(key), on, subject);
  }
  // The order is that of the main view's list, so comparing the joined string checks the sequence
  // of the blocks as well as their presence.
  QStringList blocks() const {
    QStringList out;
    for (KvReportGeneralSubview* block : pane->reportMainView()->possibleSubViews())
      out << describe(block);
    return out;
  }

  // The window is its Qt parent, so the container has to be deleted while the window still exists.
  // The child then leaves the parent's list; the other way round it would be deleted twice.
  std::unique_ptr<QWidget> container;
  std::unique_ptr<KvReportContentGuiCtrl> pane;
  KvCDReport* subject = nullptr;
};

TEST_F(ReportPaneTest, ThePageIsComposedByTypeAndViewSettings) {
  // One arg() call replaces every %1, so periods.arg("-") puts the minus into all four entries.
  const QString periods = QStringLiteral(
      "Time(weekArray,%1) Time(monthArray,%1) "
      "Time(quarterArray,%1) Time(yearArray,%1)");
  // The trailing space lets the periods follow directly, matching the single spaces that join(' ')
  // puts between blocks.
  const QString plain = QStringLiteral("Header(filter) Overview Cats Tags Contacts ");
  // The index is the report type, 0 to 7. Types 0 and 1 differ from 3 and 4 only in the period
  // blocks, percentages against top negative values. Although show_days is on throughout, only
  // type 6 has a block for days.
  const QStringList allOn = {
      plain + periods.arg("%"),
      plain + periods.arg("%"),
      QStringLiteral("Header(filter) OverviewIncomeExpenses CatsSplit(0) TagsSplit(0) "
                     "ContactsSplit(0)"),
      plain + periods.arg("-"),
      plain + periods.arg("-"),
      QStringLiteral("Header(filter) Overview CatsSplit(1) TagsSplit(1) ContactsSplit(1) ") +
          periods.arg("-"),
      QStringLiteral("Header(filter) OverviewBalance Balance(dayBalanceArray) "
                     "Balance(weekBalanceArray) Balance(monthBalanceArray) "
                     "Balance(quarterBalanceArray) Balance(yearBalanceArray)"),
      QStringLiteral("Header(filter)")};
  // The type is set on the report directly, not through the manager. The explicit updateFromReport
  // after each change makes the expected page independent of any callback.
  for (qint64 type = 0; type <= 7; ++type) {
    subject->setReport_type(type);
    setAll(true);
    pane->updateFromReport();
    EXPECT_EQ(blocks().join(' '), allOn[type]) << "type " << type;
    setAll(false);
    pane->updateFromReport();
    EXPECT_EQ(blocks().join(' '), QStringLiteral("Header")) << "type " << type;
    // The balance report has no contacts, categories or tags to choose.
    const bool hidden = type == 6;
    // The buttons are read while every show setting is off, so a visible one follows from the type
    // and not from a block on the page.
    EXPECT_EQ(pane->contactSettingsBtn()->isHidden(), hidden);
    EXPECT_EQ(pane->categoriesSettingsBtn()->isHidden(), hidden);
    EXPECT_EQ(pane->tagsSettingsBtn()->isHidden(), hidden);
    EXPECT_FALSE(pane->accountSettingsBtn()->isHidden());
  }
}

TEST_F(ReportPaneTest, RecomposesOnNameAndDataChangesOnly) {
  int count = pane->compositionCount();
  ASSERT_TRUE(reports->changeNameForAnalyserObject(QStringLiteral("Renamed"), subject));
  // Only growth is asked for, because how often the manager's callbacks recompose the page for one
  // rename is not part of the contract. The direct call further down is held to exactly one.
  EXPECT_GT(pane->compositionCount(), count);
  auto* header =
      dynamic_cast<KvReportHeaderSubview*>(pane->reportMainView()->possibleSubViews()[0]);
  // The header is fetched after the rename and is the first block for every type.
  ASSERT_TRUE(header);
  EXPECT_EQ(header->name(), QStringLiteral("Renamed"));
  count = pane->compositionCount();
  // The key path notice for the type must not compose the page by itself; the data-change notice
  // does that.
  pane->updateReportKeyPath(subject, QStringLiteral("report_type"));
  EXPECT_EQ(pane->compositionCount(), count);
  pane->dataChangedForReport(subject);
  EXPECT_EQ(pane->compositionCount(), count + 1);
  // The manager's type change reaches the page through its data-change callback.
  ASSERT_TRUE(reports->changeReportTypeForReport(0, subject));
  // count still dates from before the direct call, so count + 1 is the number reached there, and
  // anything above it comes from the type change.
  EXPECT_GT(pane->compositionCount(), count + 1);
  EXPECT_TRUE(blocks().contains(QStringLiteral("Overview")));
  // Another report's notices are not this pane's.
  count = pane->compositionCount();
  pane->dataChangedForReport(report(QStringLiteral("Other")));
  EXPECT_EQ(pane->compositionCount(), count);
}

TEST_F(ReportPaneTest, AScrollerThatAppearsLaysThePageOutAgainForTheNarrowerWidth) {
  ASSERT_TRUE(reports->changeReportTypeForReport(0, subject));
  setAll(true);
  container->resize(420, 260);
  // The frame is set explicitly to the container's new size, so the layout under test does not
  // hang on the resize reaching the content view.
  pane->contentView()->setFrame(QRectF(0, 0, 420, 260));
  KvScrollView* scroll = pane->scrollView();
  // If the page fitted into 260 there would be no vertical scroller, and the width checks below
  // would prove nothing.
  ASSERT_GT(pane->reportMainView()->neededReportViewHeight(), 260);
  const double visible = scroll->documentVisibleRect().width();
  EXPECT_LT(visible, 420);  // the vertical scroller takes its width
  // After a single pass the page would still be 420 wide, with its right edge behind the scroller.
  // The height is compared with the need at the final width, since narrower blocks can need more
  // room.
  EXPECT_EQ(pane->reportMainView()->frame().width(), visible);
  EXPECT_EQ(pane->reportMainView()->frame().height(),
            pane->reportMainView()->neededReportViewHeight());
  // The bar is 44 high, so its top is at 216. It is only as wide as the visible page and leaves
  // the scroller uncovered.
  EXPECT_EQ(pane->functionBar()->frame(), QRectF(0, 260 - 44, visible, 44));
}

// The function bar comes up over the page's foot: scrolled to the end, the page's last lines
// stand above the bar, not under it.
TEST_F(ReportPaneTest, ScrolledToTheEndThePageEndsAboveTheFunctionBar) {
  ASSERT_TRUE(reports->changeReportTypeForReport(0, subject));
  setAll(true);
  container->resize(420, 260);
  pane->contentView()->setFrame(QRectF(0, 0, 420, 260));
  KvScrollView* scroll = pane->scrollView();
  ASSERT_GT(pane->reportMainView()->neededReportViewHeight(), 260);
  // A point far beyond the page asks for the end without working out the document's height here.
  scroll->scrollToPoint(QPointF(0, 1e6));
  QCoreApplication::processEvents();
  const QWidget* page = pane->reportMainView();
  // The page's lower edge is mapped into the content view, because the bar's frame is given in
  // those coordinates.
  const double pageBottom = page->mapTo(pane->contentView(), QPoint(0, page->height())).y();
  EXPECT_LE(pageBottom, pane->functionBar()->frame().top());
  EXPECT_EQ(pane->functionBar()->frame().bottom(), 260);
}

TEST_F(ReportPaneTest, TheZoomSliderStandsForTheZoomOfThePage) {
  const std::pair<float, float> table[] = {{0.0f, 2.0f}, {0.5882353f, 1.0f}, {1.0f, 0.3f}};
  for (const auto& [value, zoom] : table) {
    EXPECT_FLOAT_EQ(KvReportSettingsGuiCtrl::zoomOfSliderValue(value), zoom);
    EXPECT_NEAR(KvReportSettingsGuiCtrl::sliderValueOfZoom(zoom), value, 1e-6);
    EXPECT_FLOAT_EQ(KvReportSettingsGuiCtrl::zoomOfSliderValue(
                        KvReportSettingsGuiCtrl::sliderValueOfZoom(zoom)),
                    zoom);
  }
  pane->showReportSettings(nullptr);
  KvReportSettingsGuiCtrl* settings = pane->reportSettingsCtrl();
  ASSERT_TRUE(settings && settings->isShowing());
  // The bar must not hide while the popover is open. The end of the test checks that closing it
  // turns hiding back on.
  EXPECT_FALSE(pane->functionBar()->autoHideBar());
  EXPECT_EQ(settings->reportContentGuiCtrl(), pane.get());
  // The slider keeps its value to its own resolution.
  EXPECT_NEAR(settings->zoomSlider()->value(), 0.5882353f, 1e-4);
  // Setting the value in code is not relied on to send the slider's action, so changeZoomFactor is
  // called by hand after each change.
  settings->zoomSlider()->setValue(0.0f);
  settings->changeZoomFactor();
  EXPECT_DOUBLE_EQ(pane->mainViewZoomFactor(), 2.0);
  settings->zoomSlider()->setValue(1.0f);
  settings->changeZoomFactor();
  // A float 0.3 widened to double is about 0.30000001, so this needs a tolerance, whereas 2.0 is
  // exact.
  EXPECT_NEAR(pane->mainViewZoomFactor(), 0.3, 1e-6);
  // The type menu: a new report is the balance report; expenses stores 0.
  EXPECT_EQ(settings->datasourcePopUp()->selectedItem()->tag(), 6);
  settings->datasourcePopUp()->menu()->itemWithTag(0)->trigger();
  EXPECT_EQ(subject->report_type(), 0);
  EXPECT_EQ(settings->datasourcePopUp()->selectedItem()->tag(), 0);
  // Another report: closed for the first (pane reference cleared), then opened.
  KvCDReport* second = report(QStringLiteral("Second"));
  settings->showSettingsForViewForReportWithChartsManager(pane->reportSettingsBtn(), second,
                                                          reports);
  EXPECT_EQ(settings->currentReport(), second);
  EXPECT_FALSE(settings->reportContentGuiCtrl());
  // Without a pane to ask, the slider shows zoom 1 and not the 1.0 at which the steps above left
  // it.
  EXPECT_NEAR(settings->zoomSlider()->value(), 0.5882353f, 1e-4);
  // The button reopens it for the pane's report; pressed again it closes.
  pane->showReportSettings(pane->reportSettingsBtn());
  // The popover was open for the second report, so this press switched it to the pane's own. Only
  // a press while it already shows that report closes it.
  EXPECT_EQ(settings->currentReport(), subject);
  pane->showReportSettings(pane->reportSettingsBtn());
  EXPECT_FALSE(settings->isShowing());
  EXPECT_TRUE(pane->functionBar()->autoHideBar());
}

TEST_F(ReportPaneTest, ViewSettingsFollowTheTypeAndCountsKeepTheStoredValueForNonNumbers) {
  pane->showViewSettings(pane->viewSettingsBtn());
  KvReportViewSettingsGuiCtrl* view = pane->viewSettingsCtrl();
  ASSERT_TRUE(view && view->isShowing());
  // A new report: the balance report's defaults.
  EXPECT_TRUE(view->filterRulesCheckbox()->isON());
  EXPECT_TRUE(view->overviewCheckbox()->isON());
  EXPECT_FALSE(view->periodAnalysesLabel()->isHidden());
  EXPECT_EQ(view->marksTextField()->text(), QStringLiteral("3"));
  EXPECT_TRUE(view->showDaysCheckbox()->isON() && !view->showDaysCheckbox()->isHidden());
  EXPECT_TRUE(view->showWeeksCheckbox()->isON());
  EXPECT_TRUE(view->showMonthsCheckbox()->isON());
  EXPECT_FALSE(view->showQuartersCheckbox()->isON());
  EXPECT_FALSE(view->showYearsCheckbox()->isON());
  EXPECT_FALSE(view->optimizedCheckbox()->isON());
  EXPECT_FALSE(view->optimizedCheckbox()->isHidden());
  EXPECT_TRUE(view->showCategoryCheckbox()->isHidden());
  EXPECT_TRUE(view->categoryCountTextField()->isHidden());
  // Income and expenses: no period block, the three top lists with 10 entries each.
  ASSERT_TRUE(reports->changeReportTypeForReport(2, subject));
  // The popover has stayed open through the type change, so its rows have to follow in place,
  // without being opened again.
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           view->periodAnalysesLabel(), view->marksTextField(), view->showWeeksCheckbox(),
           view->showYearsCheckbox(), view->showDaysCheckbox(), view->optimizedCheckbox()})
    EXPECT_TRUE(hidden->isHidden());
  for (KvTextField* count : {view->categoryCountTextField(), view->tagsCountTextField(),
                             view->contactsCountTextField()}) {
    EXPECT_FALSE(count->isHidden());
    EXPECT_EQ(count->text(), QStringLiteral("10"));
  }
  // Counts: a negative number stores 0, a number itself, letters and nothing keep the count.
  const QString key = QStringLiteral("top_cats_count");
  // The dictionary is read anew at each call. A report without settings gives an empty map, and a
  // missing key then reads as 0.
  auto stored = [&] { return subject->gui_settings_dict().value_or(QVariantMap()).value(key); };
  struct Row {
    QString typed;
    quint64 count;
  };
  // The rows build on each other: "abc" and the empty text keep the 25 stored just before them.
  // The first row uses U+2212, the typographic minus sign, which has to count like the ASCII
  // hyphen in "-5". "12 rows" is read up to the end of its leading number.
  for (const Row& row : {Row{QString::fromUtf8("\u22125"), 0}, Row{QStringLiteral("25"), 25},
                         Row{QStringLiteral("abc"), 25}, Row{QString(), 25},
                         Row{QStringLiteral("-5"), 0}, Row{QStringLiteral("12 rows"), 12}}) {
    view->categoryCountTextField()->setText(row.typed);
    view->changeCount(view->categoryCountTextField(), key);
    EXPECT_EQ(stored().toULongLong(), row.count) << row.typed.toStdString();
    // The field is rewritten from the stored count, so a rejected "abc" turns back into "25".
    EXPECT_EQ(view->categoryCountTextField()->text(), QString::number(row.count))
        << row.typed.toStdString();
  }
  // A check box stores its key, and the page follows through the manager's callback.
  ASSERT_TRUE(reports->changeReportTypeForReport(0, subject));
  // Read after the type change, which composes the page as well.
  const int before = pane->compositionCount();
  view->showYearsCheckbox()->setIsON(true);
  view->changeCheckbox(view->showYearsCheckbox(), QStringLiteral("show_years"));
  EXPECT_TRUE(subject->gui_settings_dict().value_or(QVariantMap()).value("show_years").toBool());
  EXPECT_GT(pane->compositionCount(), before);
  // Years are off by default, so this block can only come from the check box. The percent sign
  // belongs to type 0.
  EXPECT_TRUE(blocks().contains(QStringLiteral("Time(yearArray,%)")));
}

TEST_F(ReportPaneTest, ANarrowPopoverListsThePeriodsOneBelowTheOther) {
  ASSERT_TRUE(reports->changeReportTypeForReport(0, subject));
  pane->showViewSettings(pane->viewSettingsBtn());
  KvReportViewSettingsGuiCtrl* view = pane->viewSettingsCtrl();
  ASSERT_TRUE(view && view->isShowing());
  // Wide enough: weeks and months side by side.
  EXPECT_EQ(view->showWeeksCheckbox()->geometry().top(),
            view->showMonthsCheckbox()->geometry().top());
  // Only the width changes, so the new arrangement cannot be due to the height.
  view->contentView()->setFrameSize(QSizeF(150, view->contentView()->frame().height()));
  EXPECT_LT(view->showWeeksCheckbox()->geometry().top(),
            view->showMonthsCheckbox()->geometry().top());
  EXPECT_LT(view->showMonthsCheckbox()->geometry().top(),
            view->showQuartersCheckbox()->geometry().top());
  // Equal left edges show a true column and not rows that merely step down.
  EXPECT_EQ(view->showWeeksCheckbox()->geometry().left(),
            view->showMonthsCheckbox()->geometry().left());
}

TEST_F(ReportPaneTest, PrintsTheReportAndAPaneGoneMidJobEndsIt) {
  ASSERT_TRUE(reports->changeNameForAnalyserObject(QStringLiteral("Printed household"), subject));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = QDir(dir.path()).filePath(QStringLiteral("report.pdf"));
  {
    // The pane's print call is not told which controller to use. The scope ends this one before
    // the second is made, so each job meets a single controller.
    KvPrintController controller;
    controller.setErrorPresenter([](const KvErrorPtr&) { ADD_FAILURE() << "print failed"; });
    controller.setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
    ASSERT_TRUE(pane->isPrintAvailable());
    pane->print(nullptr);
    ASSERT_TRUE(controller.isPrinting());
    // print() returns with the job still running, so it has to be driven to its end. State 1 then
    // stands for a finished job, against 2 for the cancelled one below.
    ASSERT_TRUE(printtest::driveUntil([&] { return !controller.isPrinting(); }));
    EXPECT_EQ(controller.printState(), 1);
  }
  const QJsonObject pdf = printtest::readPdf(path);
  ASSERT_GE(pdf["pages"].toInt(), 1);
  EXPECT_TRUE(pdf["texts"].toArray()[0].toString().contains(QStringLiteral("Printed household")));
  // Gone while printing: the job is cancelled before the pane goes.
  KvPrintController controller;
  controller.setPrintsToPDFFileForTesting(QDir(dir.path()).filePath(QStringLiteral("gone.pdf")),
                                          QPageSize(QPageSize::A4));
  pane->print(nullptr);
  ASSERT_TRUE(controller.isPrinting());
  pane->setReportMgr(nullptr);
  pane.reset();
  // No events have run since the pane was destroyed, so the cancelling must have happened within
  // the two calls above.
  EXPECT_FALSE(controller.isPrinting());
  EXPECT_EQ(controller.printState(), 2);
  // Running the remaining events brings out any queued step of the job that still reaches for the
  // destroyed pane.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace
