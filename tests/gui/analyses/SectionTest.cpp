// The analyses section and its panes: pane switching (a pane of the shown kind reused, any other
// replaced after its manager is detached), the add menu with the settings opened one pass later,
// the remove button, duplicate and print; the folder and no-selection panes; the list cells; the
// folder settings popover.
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <type_traits>

#include "AnalysesGuiTestSupport.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvAnalysesContentPaneProtocol.h"
#include "KvAnalysesFolderCell.h"
#include "KvAnalysesFolderContentGuiCtrl.h"
#include "KvAnalysesFolderSettingsGuiCtrl.h"
#include "KvAnalysesNoSelectionContentCtrl.h"
#include "KvChartContentGuiCtrl.h"
#include "KvReportContentGuiCtrl.h"
#include "KvAnalysesRowView.h"
#include "KvCheckbox.h"
#include "KvChartCell.h"
#include "KvColorChooserButton.h"
#include "KvColorMarkView.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenCloseIndicatorButton.h"
#include "KvOsxFieldEditor.h"
#include "KvPopover.h"
#include "KvReportCell.h"
#include "KvTextField.h"
#include "Localization.h"
#include "SVGData.h"
#include "TestEnvironment.h"

namespace {

using analysesgui::SectionFixture;
using PaneKind = KvAnalysesSectionGuiCtrl::PaneKind;

// Chart and report panes that leave their calls in a shared log when they go, and a chart pane
// that prints.
struct PaneLog {
  QStringList gone;  // "<kind>: call call …" of every destroyed pane
  // One count shared by all the panes of a test, so a total read after a pane is replaced still
  // includes what that pane printed.
  int prints = 0;
};

// The section's calls on a chart or report pane, by name, in order; the real pane still acts.
template <typename Pane>
class RecordingPane : public Pane {
 public:
  // The enum exists once per instantiation, so chart and report panes have distinct Kind types;
  // kind() is compared inside the class and never across the two.
  enum class Kind { Chart, Report };
  // The log is held by reference, not copied, because it has to be readable after the pane is
  // gone.
  explicit RecordingPane(PaneLog& log) : log_(log) {}
  // The base destructors have not run yet here and calls_ is still alive, so the whole list can be
  // joined. Calls the base class makes while destroying itself no longer reach these overrides and
  // are not recorded.
  ~RecordingPane() override {
    log_.gone << QStringLiteral("%1: %2").arg(kind() == Kind::Chart ? "chart" : "report",
                                              calls_.join(' '));
  }
  // Worked out from the base class at compile time: any base other than the chart controller
  // counts as a report.
  static constexpr Kind kind() {
    return std::is_same_v<Pane, KvChartContentGuiCtrl> ? Kind::Chart : Kind::Report;
  }
  const QStringList& calls() const { return calls_; }
  // With if constexpr the branch not taken is never instantiated, so the base needs just one of
  // chart() and report(). A plain if would not compile for either pane.
  KvCDAnalyserListObject* object() const {
    if constexpr (std::is_same_v<Pane, KvChartContentGuiCtrl>)
      return Pane::chart();
    else
      return Pane::report();
  }
  // Fixed by kind rather than asked of the real pane, so the tests know in advance what the
  // section should answer while this pane shows.
  bool isPrintAvailable() const override { return kind() == Kind::Chart; }
  // The one override that does not pass the call on: nothing reaches a printer. It counts for
  // report panes too, so a print wrongly forwarded to a report would show up in the total.
  void print(QObject*) override { ++log_.prints; }

  // The qualified Pane:: call bypasses virtual dispatch. An unqualified one would land in this
  // override again and recurse without end.
  void loadGui() override {
    record("loadGui", [&] { Pane::loadGui(); });
  }
  void addToContainerView(QWidget* container) override {
    record("addToContainerView:", [&] { Pane::addToContainerView(container); });
  }
  void removeFromSuperView() override {
    record("removeFromSuperView", [&] { Pane::removeFromSuperView(); });
  }
  void unloadGui() override {
    record("unloadGui", [&] { Pane::unloadGui(); });
  }

 protected:
  // The wrapped call comes as a lambda so that one helper serves methods with different
  // parameters.
  template <typename Call>
  void record(const char* name, Call call) {
    // The name is stored before the call runs, so the list follows the order in which calls begin:
    // if the real method calls another recorded method, the outer name stands first. Names carry
    // no arguments, so a null and a real object look alike in the list.
    calls_ << QString::fromLatin1(name);
    call();
  }

 private:
  PaneLog& log_;
  QStringList calls_;
};

class RecordingChartPane : public RecordingPane<KvChartContentGuiCtrl> {
 public:
  using RecordingPane::RecordingPane;
  void setChartMgr(KvCChartsManager* manager) override {
    record("setChartMgr:", [&] { KvChartContentGuiCtrl::setChartMgr(manager); });
  }
  void setChart(KvCDChart* chart) override {
    record("setChart:", [&] { KvChartContentGuiCtrl::setChart(chart); });
  }
  void showChartSettings(QObject* sender) override {
    record("showChartSettings:", [&] { KvChartContentGuiCtrl::showChartSettings(sender); });
  }
  // Recorded under its own full name. QStringList::count compares whole entries, so counting
  // "showChartSettings:" does not include this call and a test can tell the two ways of opening
  // apart.
  void showChartSettingsWithArrowDirection(QObject* sender, int direction) override {
    record("showChartSettings:withArrowDirection:",
           [&] { KvChartContentGuiCtrl::showChartSettingsWithArrowDirection(sender, direction); });
  }
};

class RecordingReportPane : public RecordingPane<KvReportContentGuiCtrl> {
 public:
  using RecordingPane::RecordingPane;
  void setReportMgr(KvCReportsManager* manager) override {
    record("setReportMgr:", [&] { KvReportContentGuiCtrl::setReportMgr(manager); });
  }
  void setReport(KvCDReport* report) override {
    record("setReport:", [&] { KvReportContentGuiCtrl::setReport(report); });
  }
  void showReportSettings(QObject* sender) override {
    record("showReportSettings:", [&] { KvReportContentGuiCtrl::showReportSettings(sender); });
  }
  void showReportSettingsWithArrowDirection(QObject* sender, int direction) override {
    record("showReportSettings:withArrowDirection:", [&] {
      KvReportContentGuiCtrl::showReportSettingsWithArrowDirection(sender, direction);
    });
  }
};

class AnalysesSectionTest : public SectionFixture {
 protected:
  // The base set-up has to come first because it provides the section. A failed ASSERT in it
  // returns from that function alone, so the failure is checked again here before the section is
  // used.
  void SetUp() override {
    SectionFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    useRecordingPanes();
  }
  void useRecordingPanes() {
    // The section takes ownership of the pane through the unique_ptr; the log keeps just the text
    // the pane leaves behind.
    section->setPaneMaker([this](PaneKind kind) -> std::unique_ptr<KvAnalysesContentPaneProtocol> {
      if (kind == PaneKind::Chart) return std::make_unique<RecordingChartPane>(log);
      if (kind == PaneKind::Report) return std::make_unique<RecordingReportPane>(log);
      // Folder and no-selection panes are the real ones and write nothing to the log. log.gone
      // therefore counts destroyed chart and report panes alone, which the sizes expected in the
      // tests rely on.
      return KvAnalysesSectionGuiCtrl::makeStandardPane(kind);
    });
  }
  // The recording pane showing, chart or report.
  struct Shown {
    // Both pointers come from casts of the same current pane, so at most one is set, and with a
    // folder or no-selection pane both are null. They own nothing: once the section replaces the
    // pane they dangle and may be compared but not followed.
    RecordingChartPane* chart;
    RecordingReportPane* report;
    explicit operator bool() const { return chart || report; }
    // Falls through to report when chart is null, so the value must have tested true first; with
    // neither pane showing this would follow a null pointer.
    const QStringList& calls() const { return chart ? chart->calls() : report->calls(); }
    KvCDAnalyserListObject* object() const { return chart ? chart->object() : report->object(); }
    bool isReport() const { return report != nullptr; }
    // Compares addresses, not contents: equal means the very same pane is still in use, which is
    // how a test sees that it was reused.
    bool operator==(const Shown& other) const {
      return chart == other.chart && report == other.report;
    }
  };
  Shown shown() const {
    return Shown{dynamic_cast<RecordingChartPane*>(section->currentContentGuiCtrl()),
                 dynamic_cast<RecordingReportPane*>(section->currentContentGuiCtrl())};
  }
  // isHidden() reports the button's own hidden state. isVisible() would also be false whenever a
  // parent is not on screen, and would make the answer depend on the window.
  bool removeButtonShown() const { return !section->removeButton()->isHidden(); }
  // Runs the event loop by hand so that anything queued gets its turn. Several passes are made
  // because a handler may itself post work that is due in a later one.
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  PaneLog log;
};

TEST_F(AnalysesSectionTest, PanesFollowTheSelectionAndTheAddedObjectsSettingsOpenAtOnce) {
  KvCDChart* c1 = chart(QStringLiteral("c1"));
  KvCDChart* c2 = chart(QStringLiteral("c2"));
  KvCDReport* r1 = report(QStringLiteral("r1"));
  // Three objects exist by now, yet nothing is selected: creating objects through the fixture
  // leaves the section on its empty pane.
  EXPECT_EQ(section->currentPaneKind(), PaneKind::NoSelection);
  EXPECT_FALSE(removeButtonShown());
  EXPECT_FALSE(section->isPrintAvailable());

  clickRow(rowOf(c1));
  const Shown chartPane = shown();
  ASSERT_TRUE(chartPane);
  // The exact list fixes the order: the widgets are built first, then the manager is set, then the
  // chart, and the pane enters the container last, when it already has its content.
  EXPECT_EQ(chartPane.calls(),
            (QStringList{"loadGui", "setChartMgr:", "setChart:", "addToContainerView:"}));
  EXPECT_EQ(chartPane.chart->chartMgr(), charts);
  EXPECT_TRUE(removeButtonShown());
  EXPECT_TRUE(section->isPrintAvailable());
  section->print(nullptr);
  EXPECT_EQ(log.prints, 1);

  // A second chart keeps the chart pane.
  clickRow(rowOf(c2));
  // chartPane was taken before this click, so equality means the pane object survived the change
  // of selection and was not built anew.
  EXPECT_EQ(shown(), chartPane);
  EXPECT_EQ(chartPane.object(), c2);
  EXPECT_EQ(chartPane.calls().last(), QStringLiteral("setChart:"));

  // A report replaces it; the chart pane lost its manager before it unloaded.
  clickRow(rowOf(r1));
  ASSERT_TRUE(shown());
  EXPECT_TRUE(shown().isReport());
  // From here on chartPane points at a destroyed pane and its calls() must not be used; what it
  // recorded is read from the log instead.
  ASSERT_EQ(log.gone.size(), 1);
  EXPECT_TRUE(
      log.gone[0].endsWith(QStringLiteral("setChart: setChartMgr: removeFromSuperView unloadGui")))
      << log.gone[0].toStdString();
  EXPECT_FALSE(section->isPrintAvailable()) << "the report pane prints nothing";
  section->print(nullptr);
  // Still 1 from the chart pane. The recording report pane would have raised the count had print
  // reached it, so the section held the call back.
  EXPECT_EQ(log.prints, 1);

  // Adding a chart while the report shows: the chart is selected, a chart pane replaces the
  // report pane, and the chart's settings are open when the add returns (keys typed right after
  // it name the chart), once.
  section->addChart();
  ASSERT_EQ(section->currentPaneKind(), PaneKind::Chart);
  const Shown added = shown();
  ASSERT_EQ(list().selectedObjects().size(), 1);
  EXPECT_EQ(added.object(), list().selectedObjects().first());
  // Checked before the event loop runs and again after it: the first 1 shows that the settings
  // opened within addChart, the second that nothing queued opens them again.
  EXPECT_EQ(added.calls().count(QStringLiteral("showChartSettings:")), 1);
  settle();
  EXPECT_EQ(added.calls().count(QStringLiteral("showChartSettings:")), 1);

  // Adding a report and a folder the same way.
  section->addReport();
  EXPECT_EQ(shown().calls().count(QStringLiteral("showReportSettings:")), 1);
  section->addFolder();
  ASSERT_EQ(section->currentPaneKind(), PaneKind::Folder);
  // The folder pane is the real one and has no call list, so its popover is asked directly whether
  // it is open and for which folder.
  auto* folderPane =
      dynamic_cast<KvAnalysesFolderContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(folderPane);
  ASSERT_TRUE(folderPane->folderSettingsCtrl());
  EXPECT_TRUE(folderPane->folderSettingsCtrl()->isShowing());
  EXPECT_EQ(folderPane->folderSettingsCtrl()->currentList(), folderPane->list());
  folderPane->folderSettingsCtrl()->closeSettings();

  // Nothing selected: the remove button goes, duplicate is not offered.
  list().selectObject(nullptr);
  EXPECT_EQ(section->currentPaneKind(), PaneKind::NoSelection);
  EXPECT_FALSE(removeButtonShown());
  EXPECT_FALSE(section->isDuplicateAvailable());
  // One chart selected: its copy lands behind it and is selected.
  list().selectObject(c1);
  ASSERT_TRUE(section->isDuplicateAvailable());
  // Taken after the adds above, so the counts below are relative and do not depend on how many
  // objects those steps left at the top level.
  const qsizetype before = root->countOfList_objects();
  section->kavaroDuplicate(nullptr);
  EXPECT_EQ(root->countOfList_objects(), before + 1);
  // c1 was made first and stands at index 0, so its copy belongs at index 1, directly after the
  // original and not at the end of the list.
  auto* copy = dynamic_cast<KvCDChart*>(root->list_objects().at(1));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name(), QStringLiteral("c1"));
  EXPECT_EQ(list().selectedObjects().first(), copy);
  EXPECT_EQ(shown().object(), copy);
  // Two selected: both copied through the list.
  clickRow(rowOf(c2));
  // The plain click before this reduces the selection to c2; the click with the modifier adds r1
  // to it, giving the two objects to copy.
  clickRow(rowOf(r1), Qt::ControlModifier);
  section->kavaroDuplicate(nullptr);
  // One copy from the single duplicate above plus two from this one makes three more than at the
  // start.
  EXPECT_EQ(root->countOfList_objects(), before + 3);
  EXPECT_EQ(list().selectedObjects().size(), 2);
}

TEST_F(AnalysesSectionTest, ThePaneChosenAfterAnAddGetsNoSettingsCall) {
  KvCDReport* r1 = report(QStringLiteral("r1"));
  section->addChart();
  ASSERT_EQ(section->currentPaneKind(), PaneKind::Chart);
  // The user selects the report right after: the chart pane goes, and neither the report pane
  // nor anything later opens settings nobody asked for.
  list().selectObject(r1);
  ASSERT_EQ(section->currentPaneKind(), PaneKind::Report);
  settle();
  ASSERT_EQ(log.gone.size(), 1);
  // The entry left by the destroyed chart pane shows that the settings had been opened on it
  // before the selection moved, so the request was spent on the pane it was meant for.
  EXPECT_TRUE(log.gone[0].contains(QStringLiteral("showChartSettings:")))
      << log.gone[0].toStdString();
  // The calls are joined and searched for the bare word, which catches both ways of opening the
  // settings, with and without an arrow direction.
  EXPECT_FALSE(shown().calls().join(' ').contains(QStringLiteral("Settings")));

  // The same for a folder pane replaced by the no-selection pane, and a section gone altogether.
  section->addFolder();
  list().selectObject(nullptr);
  settle();
  EXPECT_EQ(section->currentPaneKind(), PaneKind::NoSelection);
  section->addChart();
  // Destroying the section takes its chart pane along, which writes the last log entry. The settle
  // after it gives any call still queued for the dead section or pane the chance to do harm.
  section.reset();
  settle();
  // The first chart pane, the report pane replaced by the folder, and the chart pane that went
  // with the section. The folder pane in between leaves no entry, so index 2 is the last chart.
  ASSERT_EQ(log.gone.size(), 3);
  // Here count works on a single string and counts occurrences of the text, not list entries: one
  // opening by either method gives 1.
  EXPECT_EQ(log.gone[2].count(QStringLiteral("Settings")), 1) << log.gone[2].toStdString();
}

TEST_F(AnalysesSectionTest, TheAddMenuListsReportChartAndFolderAndTheDeleteKeyAsks) {
  std::unique_ptr<KvMenu> menu = section->buildMenuForAddAnalysesObjects();
  const QList<QAction*> actions = menu->actions();
  // The separator is an action too, so three choices make four entries and the folder stands at
  // index 3.
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), kvp::tr("_ANALYSES_NEW_REPORT"));
  EXPECT_EQ(actions[1]->text(), kvp::tr("_ANALYSES_NEW_CHART"));
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_EQ(actions[3]->text(), kvp::tr("_ANALYSES_NEW_FOLDER"));
  actions[3]->trigger();
  EXPECT_EQ(section->currentPaneKind(), PaneKind::Folder);
  settle();
  ASSERT_EQ(root->countOfList_objects(), 1);
  EXPECT_TRUE(dynamic_cast<KvCDAnalysesList*>(root->list_objects().first()));
  EXPECT_EQ(section->analysesTableView()->kvTableViewDelegate(), &list())
      << "the list answers the table's own callbacks";
}

TEST_F(AnalysesSectionTest, ADoubleClickOpensTheSettingsOfTheRowsPaneBesideTheRow) {
  KvCDChart* c1 = chart(QStringLiteral("c1"));
  KvCDAnalysesList* trips = folder(QStringLiteral("Trips"));
  const auto doubleClick = [&](int row) {
    const QRectF rect = table().rectOfRow(row);
    // rectOfRow is in the coordinates of the scrolled content while the mouse event needs those of
    // the widget, hence the subtraction: a row centred at 110 under a scroll offset of 50 is
    // clicked at 60.
    const QPoint at(40, int(rect.center().y() - table().scrollOffset()));
    // A double click from a real mouse begins with a single one, so the plain click is sent first
    // and the row's pane can be in place when the double click asks for its settings.
    QTest::mouseClick(&table(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(&table(), Qt::LeftButton, Qt::NoModifier, at);
  };
  doubleClick(rowOf(c1));
  ASSERT_TRUE(shown());
  EXPECT_EQ(shown().calls().count(QStringLiteral("showChartSettings:withArrowDirection:")), 1);

  doubleClick(rowOf(trips));
  auto* pane = dynamic_cast<KvAnalysesFolderContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(pane);
  KvAnalysesFolderSettingsGuiCtrl* settings = pane->folderSettingsCtrl();
  ASSERT_TRUE(settings && settings->isShowing());
  // The popover is anchored to the row view in the list, not to the settings button of the pane,
  // which is what sets this way of opening apart.
  EXPECT_EQ(settings->popover()->positionView(), table().rowViewAtRow(rowOf(trips)));
  EXPECT_EQ(settings->popover()->lastArrowDirection(), 0) << "beside the row";
  settings->closeSettings();
}

// ---- Panes -----------------------------------------------------------------------------------

TEST_F(AnalysesSectionTest, TheNoSelectionPictureShrinksOnALowPane) {
  // The values fit half the height less 20, rounded down and capped at 256: 300 gives 150 - 20 =
  // 130, 551 gives 255.5 and so 255, 552 is the first height to reach 256, and 900 would give 430
  // but stays at the cap.
  EXPECT_EQ(KvAnalysesNoSelectionContentCtrl::pictureSideForHeight(300), 130);
  EXPECT_EQ(KvAnalysesNoSelectionContentCtrl::pictureSideForHeight(551), 255);
  EXPECT_EQ(KvAnalysesNoSelectionContentCtrl::pictureSideForHeight(552), 256);
  EXPECT_EQ(KvAnalysesNoSelectionContentCtrl::pictureSideForHeight(900), 256);
  auto* pane = dynamic_cast<KvAnalysesNoSelectionContentCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(pane);
  for (const auto& [height, side] : {std::pair{300, 130}, std::pair{552, 256}}) {
    section->contentContainerView()->resize(500, height);
    pane->contentView()->setFrame(QRectF(0, 0, 500, height));
    const QRectF picture = pane->imageView()->frame();
    EXPECT_EQ(picture.size(), QSizeF(side, side)) << height;
    // QRectF::bottom() is y plus height, without the one-pixel offset of QRect. For height 300 the
    // bottom is 170 and the side 130, so the top is at 40; for 552 it is 296 - 256, again 40.
    EXPECT_EQ(picture.bottom(), height / 2 + 20) << "its bottom 20 points below the middle";
    EXPECT_EQ(pane->hintLabel()->text(), kvp::tr("_ANALYSES_NO_SELECTION_HINT"));
  }
}

TEST_F(AnalysesSectionTest, TheFolderPaneShowsCountsAndItsButtonTogglesTheSettings) {
  KvCDAnalysesList* trips = folder(QStringLiteral("Trips"));
  clickRow(rowOf(trips));
  auto* pane = dynamic_cast<KvAnalysesFolderContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->titleOfPane(), kvp::tr("_FOLDER"));
  // An empty folder lists both zero counts here, one per line, unlike the list cell, which shows
  // the single word for empty.
  EXPECT_EQ(pane->descriptionLabel()->text(),
            QStringLiteral("Trips\n\n%1\n%2")
                .arg(kvp::tr("_ANALYSES_FOLDER_COUNT_X_CHARTS").arg(0),
                     kvp::tr("_ANALYSES_FOLDER_COUNT_X_REPORTS").arg(0)));
  // A report added inside changes the count (it comes from the reports manager).
  report(QStringLiteral("r"), trips);
  EXPECT_TRUE(
      pane->descriptionLabel()->text().endsWith(kvp::tr("_ANALYSES_FOLDER_COUNT_ONE_REPORT")));
  // Picture centred, text inside it, bar along the bottom.
  const QRectF b = pane->contentView()->bounds();
  // The position is rounded to whole points so that the picture stays sharp: a width of 500 puts
  // it at x 100, and 501 gives 100.5, which rounds to 101.
  EXPECT_EQ(pane->imageView()->frame(), QRectF(std::round((b.width() - 300) / 2),
                                               std::round((b.height() - 300) / 2), 300, 300));
  EXPECT_EQ(pane->functionBar()->frame(), QRectF(0, b.height() - 44, b.width(), 44));

  // The same call with the same button is made twice in this test: the first opens the popover,
  // the second closes it.
  pane->showFolderSettings(pane->folderSettingsBtn());
  KvAnalysesFolderSettingsGuiCtrl* settings = pane->folderSettingsCtrl();
  ASSERT_TRUE(settings && settings->isShowing());
  // While the popover is open the bar must not hide itself, since the popover hangs on a button in
  // it; closing turns the automatic hiding back on.
  EXPECT_FALSE(pane->functionBar()->autoHideBar());
  // Renaming in the popover changes the pane's text at once.
  settings->titleTextField()->setText(QStringLiteral("Holidays"));
  // Setting the text does not store it; this action does, and it stands in for the user finishing
  // the edit.
  settings->nameChangeAction();
  EXPECT_TRUE(pane->descriptionLabel()->text().startsWith(QStringLiteral("Holidays\n")));
  pane->showFolderSettings(pane->folderSettingsBtn());
  EXPECT_FALSE(settings->isShowing()) << "the button closes what it opened";
  EXPECT_TRUE(pane->functionBar()->autoHideBar());
}

// ---- Cells -----------------------------------------------------------------------------------

TEST(AnalysesCellTest, IconsAndCountTextsFollowTheObjectsKind) {
  // These mappings are static functions, so the test needs neither window nor section and runs
  // without the fixture.
  struct ChartCase {
    qint64 type;
    const char* icon;
  };
  // Types 0 to 3 have their icons, with the bar chart at 2. The values 4 and -1 lie just outside
  // the range on either side and check that an unknown type falls back to the bar chart.
  for (const ChartCase& c : {ChartCase{0, "step_chart.svg"}, ChartCase{1, "line_chart.svg"},
                             ChartCase{2, "bar_chart.svg"}, ChartCase{3, "pie_chart.svg"},
                             ChartCase{4, "bar_chart.svg"}, ChartCase{-1, "bar_chart.svg"}})
    EXPECT_EQ(KvChartCell::svgNameForChartType(c.type), QString::fromLatin1(c.icon)) << c.type;
  // The position in the array is the report type; 6 and 7 share one icon, which is why it is
  // listed twice.
  const char* reportsIcons[] = {
      "expenses_report.svg", "income_report.svg",  "income_and_expenses_report.svg",
      "profit_report.svg",   "loss_report.svg",    "profit_and_loss_report.svg",
      "accounts_report.svg", "accounts_report.svg"};
  for (qint64 type = 0; type < 8; ++type)
    EXPECT_EQ(KvReportCell::svgNameForReportType(type), QString::fromLatin1(reportsIcons[type]));
  struct CountCase {
    qint64 charts, reports;
    QString text;
  };
  const QString oneChart = kvp::tr("_ANALYSES_FOLDER_COUNT_ONE_CHART");
  // The rows cover the cases of the text: nothing at all, both kinds joined by " & ", one kind
  // alone with the zero side left out, and the singular form for exactly one.
  const std::vector<CountCase> counts = {
      {0, 0, kvp::tr("_EMPTY")},
      {1, 3, oneChart + " & " + kvp::tr("_ANALYSES_FOLDER_COUNT_X_REPORTS").arg(3)},
      {0, 2, kvp::tr("_ANALYSES_FOLDER_COUNT_X_REPORTS").arg(2)},
      {5, 0, kvp::tr("_ANALYSES_FOLDER_COUNT_X_CHARTS").arg(5)},
      {1, 1, oneChart + " & " + kvp::tr("_ANALYSES_FOLDER_COUNT_ONE_REPORT")},
  };
  for (const CountCase& c : counts)
    EXPECT_EQ(KvAnalysesFolderCell::countsText(c.charts, c.reports), c.text);
}

class AnalysesCellsTest : public SectionFixture {
 protected:
  // Returns null when the row's view is of another cell type, so a test can check for the kind of
  // cell and fetch it in one step. The pointer belongs to the table.
  template <typename Cell>
  Cell* cellOf(KvCDAnalyserListObject* object) {
    return dynamic_cast<Cell*>(table().viewAtRow(rowOf(object)));
  }
};

TEST_F(AnalysesCellsTest, CellsShowNamesPeriodsMarksAndFollowTheirObjects) {
  KvCDAnalysesList* trips = folder(QStringLiteral("Trips"));
  KvCDAnalysesList* inner = folder(QStringLiteral("Inner"), trips);
  chart(QStringLiteral("Fuel"), inner);
  // The first report goes into Trips, the other two into Inner beside the chart. Trips itself thus
  // holds one report and a folder, and reaches one chart and three reports just by counting what
  // lies deeper.
  for (int i = 0; i < 3; ++i) report(QStringLiteral("R%1").arg(i), i == 0 ? trips : inner);
  KvCDChart* unnamed = chart(QString());
  KvCDReport* noName = report(QString());
  KvCDAnalysesList* empty = folder(QString());

  auto* folderCell = cellOf<KvAnalysesFolderCell>(trips);
  ASSERT_TRUE(folderCell);
  EXPECT_EQ(folderCell->titleLabel()->text(), QStringLiteral("Trips"));
  // 1 and 3 are the totals over all levels; counting direct children alone would give no chart and
  // one report.
  EXPECT_EQ(folderCell->subTitleLabel()->text(), KvAnalysesFolderCell::countsText(1, 3));
  EXPECT_TRUE(folderCell->openCloseButton()->isOpen());
  EXPECT_EQ(cellOf<KvAnalysesFolderCell>(empty)->titleLabel()->text(),
            kvp::tr("_FOLDER_WITHOUT_TITLE"));
  EXPECT_EQ(cellOf<KvAnalysesFolderCell>(empty)->subTitleLabel()->text(), kvp::tr("_EMPTY"));
  auto* chartCell = cellOf<KvChartCell>(unnamed);
  ASSERT_TRUE(chartCell);
  EXPECT_EQ(chartCell->titleLabel()->text(), kvp::tr("_CHART_WITHOUT_NAME"));
  EXPECT_EQ(chartCell->subTitleLabel()->text(), KvHelper::helper()->periodDescriptionForDate1Date2(
                                                    unnamed->start_date(), unnamed->end_date()));
  EXPECT_FALSE(chartCell->subTitleLabel()->text().isEmpty());
  EXPECT_EQ(cellOf<KvReportCell>(noName)->titleLabel()->text(), kvp::tr("_REPORT_WITHOUT_NAME"));

  // Without both dates the second line is empty; a rename reaches the cell without a rebuild.
  unnamed->setEnd_date(QDateTime());
  charts->changeNameForAnalyserObject(QStringLiteral("Dated"), unnamed);
  EXPECT_EQ(chartCell->titleLabel()->text(), QStringLiteral("Dated"));
  EXPECT_EQ(chartCell->subTitleLabel()->text(), QString());
  // The same address as before: the change was written into the existing cell, and the pointers
  // held by this test stay usable.
  EXPECT_EQ(cellOf<KvChartCell>(unnamed), chartCell);

  // The colour mark: on with the colour, off again at once.
  const KvColor green(0.1, 0.7, 0.2, 1);
  charts->changeColorForAnalyserListObject(green, unnamed);
  charts->changeColorMarkedForAnalyserListObject(true, unnamed);
  EXPECT_TRUE(chartCell->colorMarkView()->drawMark());
  EXPECT_EQ(chartCell->colorMarkView()->color(), std::optional<KvColor>(green));
  const QRectF mark = chartCell->colorMarkView()->frame();
  // The mark starts 4 points to the left of the title, so the expected place is taken from the
  // title's frame and moves with it.
  EXPECT_EQ(mark.x(), chartCell->titleLabel()->frame().x() - 4);
  charts->changeColorMarkedForAnalyserListObject(false, unnamed);
  EXPECT_FALSE(chartCell->colorMarkView()->drawMark());
  // Clearing the mark removes the drawing, not the stored colour, so marking again later brings
  // the same colour back.
  EXPECT_EQ(unnamed->colorObject(), std::optional<KvColor>(green));

  // A selected chart whose type turns to a pie keeps the selection tint on its new icon.
  clickRow(rowOf(unnamed));
  // Going through type 1 first makes the step to 3 a real change of icon, whatever type the new
  // chart started with.
  charts->changeChartTypeForChart(1, unnamed);
  charts->changeChartTypeForChart(3, unnamed);
  EXPECT_EQ(chartCell->svgFileName(), QStringLiteral("pie_chart.svg"));
  EXPECT_EQ(
      chartCell->imageView()->svgData()->mainColor(),
      KvColor::colorWithName(QStringLiteral("kavaroAnalysesSelectionFontColor")).systemColor());
  EXPECT_TRUE(chartCell->backgroundStyleIsDark());

  // The indentation moves the content, by half the width at most.
  auto* innerCell = cellOf<KvAnalysesFolderCell>(inner);
  ASSERT_TRUE(innerCell);
  // Inner lies one level deep, which is a shift of 20; with the 8 points of margin its icon stands
  // at 28.
  EXPECT_EQ(innerCell->shifting(), 20);
  EXPECT_EQ(innerCell->imageView()->frame().x(), 28);
  innerCell->setShifting(1000);
  // The shift is capped when it is applied: in a cell 260 wide, 1000 counts as 130 and the icon
  // stands at 138, leaving room for the text.
  EXPECT_EQ(innerCell->imageView()->frame().x(), std::floor(innerCell->width() / 2) + 8);
}

TEST_F(AnalysesCellsTest, TheIndicatorOpensAFolderAndTheRowViewTakesOnlyAnalysesCells) {
  KvCDAnalysesList* closed = folder(QStringLiteral("Closed"), nullptr, false);
  chart(QStringLiteral("Inside"), closed);
  // rows() writes each row as name@indentation. The chart inside is absent because the folder was
  // created closed.
  ASSERT_EQ(rows(), QStringList{"Closed@0"});
  auto* cell = cellOf<KvAnalysesFolderCell>(closed);
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->openCloseButton()->isOpen());
  cell->openCloseFolderAction();
  EXPECT_TRUE(closed->is_open());
  EXPECT_EQ(rows(), (QStringList{"Closed@0", "Inside@20"}));
  // The cell is fetched again instead of using the old pointer, because opening the folder changes
  // the rows and the table may have made new cells.
  EXPECT_TRUE(cellOf<KvAnalysesFolderCell>(closed)->openCloseButton()->isOpen());

  KvAnalysesRowView rowView;
  QWidget foreign;
  EXPECT_FALSE(rowView.addSubview(&foreign));
  EXPECT_FALSE(rowView.addSubview(nullptr));
  EXPECT_NE(foreign.parentWidget(), &rowView);
  // Created with new because the row view becomes its Qt parent and deletes it. The refused widget
  // above keeps no parent and can live on the stack.
  auto* own = new KvChartCell(QRectF(0, 0, 200, 44));
  EXPECT_TRUE(rowView.addSubview(own));
  EXPECT_EQ(own->parentWidget(), &rowView);
}

TEST_F(AnalysesCellsTest, CellsScrolledOutOfTheListStopListeningAndReadTheirObjectAgainWhenBack) {
  QList<KvCDChart*> made;
  for (int i = 0; i < 40; ++i) made << chart(QStringLiteral("Chart %1").arg(i));
  KvChartCell* firstCell = cellOf<KvChartCell>(made.first());
  ASSERT_TRUE(firstCell);
  EXPECT_TRUE(firstCell->isListening());
  // A lower list shows fewer rows: the table keeps the cells it no longer needs, hidden.
  table().scrollRowToVisible(39);
  section->currentOrganizerView()->resize(260, 160);
  QCoreApplication::processEvents();
  // Every cell the table keeps but does not show has left the manager.
  int hidden = 0;
  // The cells have no meta-object of their own: findChildren would take any widget for one.
  for (QWidget* widget : table().findChildren<QWidget*>()) {
    auto* cell = dynamic_cast<KvChartCell*>(widget);
    if (!cell || !cell->isHidden()) continue;
    ++hidden;
    EXPECT_FALSE(cell->isListening());
    // Removing returns false when the controller was not registered, so it serves as a query here.
    // On a registered cell it would take the cell out, but then the expectation has failed
    // already.
    EXPECT_FALSE(charts->removeChartsGuiController(cell)) << "not in the manager's registry";
  }
  // Without this the loop could find no hidden cell, check nothing and still pass.
  EXPECT_GT(hidden, 0);
  // A chart renamed while its cell was away shows its new name when it comes back.
  charts->changeNameForAnalyserObject(QStringLiteral("Renamed"), made.first());
  section->currentOrganizerView()->resize(260, 520);
  table().scrollRowToVisible(0);
  QCoreApplication::processEvents();
  // Looked up anew: the table is free to show the chart in a different cell from firstCell, so
  // what matters is the cell now in its row.
  KvChartCell* back = cellOf<KvChartCell>(made.first());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isListening());
  EXPECT_EQ(back->titleLabel()->text(), QStringLiteral("Renamed"));
}

// ---- Folder settings popover -------------------------------------------------------------------

struct CloseCounter : KvAnalyserObjectGuiDelegateProtocol {
  // The tests set this back to zero before the step they look at, so closings from earlier steps
  // do not count.
  int closes = 0;
  void analyserObjectGuiDidClose(QObject&) override { ++closes; }
};

class FolderPopoverTest : public SectionFixture {
 protected:
  void SetUp() override {
    SectionFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // Parented to the fixture's window, which deletes it, so the window has to exist first and the
    // base set-up runs before this.
    anchor = new QWidget(window.get());
    anchor->setGeometry(300, 20, 30, 20);
    anchor->show();
    ctrl.setDelegate(&closes);
  }
  void TearDown() override {
    // The delegate goes first so that the closing below is not reported. The popover is then
    // closed while the window and the manager it is tied to still exist, before the base takes
    // them down. Members are destroyed in reverse order, so closes dies before ctrl and must not
    // stay its delegate.
    ctrl.setDelegate(nullptr);
    ctrl.closeSettings();
    SectionFixture::TearDown();
  }
  KvAnalysesFolderSettingsGuiCtrl ctrl;
  CloseCounter closes;
  QWidget* anchor = nullptr;
};

TEST_F(FolderPopoverTest, EveryControlIsOneManagerChangeAndTheHeightFitsTheControls) {
  KvCDAnalysesList* trips = folder(QString());
  ctrl.showSettingsForViewForAnalysesListWithChartsManager(anchor, trips, charts);
  ASSERT_TRUE(ctrl.isShowing());
  EXPECT_EQ(ctrl.titleTextField()->text(), QString());
  EXPECT_EQ(ctrl.titleTextField()->placeholder(), kvp::tr("_FOLDER_WITHOUT_TITLE"));
  // Measured instead of written as a number because the height depends on the font and the
  // translated text. The checkbox starts at 124 and has 16 points below it: if it needs 18, it
  // ends at 142 and the popover is 158 high.
  const double checkbox = std::ceil(ctrl.markColoredCheckbox()->neededSizeForWidth(260).height());
  EXPECT_EQ(ctrl.markColoredCheckbox()->frame().y(), 124);
  EXPECT_EQ(ctrl.neededHeight(), 140 + checkbox);
  EXPECT_EQ(ctrl.popover()->contentSize().height(), 140 + checkbox);

  ctrl.titleTextField()->setText(QStringLiteral("Trips"));
  ctrl.nameChangeAction();
  EXPECT_EQ(trips->name(), QStringLiteral("Trips"));
  // An empty name is stored empty; the placeholder shows.
  ctrl.titleTextField()->setText(QString());
  ctrl.nameChangeAction();
  EXPECT_EQ(trips->name(), QString());
  EXPECT_EQ(ctrl.titleTextField()->placeholder(), kvp::tr("_FOLDER_WITHOUT_TITLE"));
  // The list behind the popover follows as well: the cell shows its substitute title although the
  // stored name is empty.
  EXPECT_EQ(
      dynamic_cast<KvAnalysesFolderCell*>(table().viewAtRow(rowOf(trips)))->titleLabel()->text(),
      kvp::tr("_FOLDER_WITHOUT_TITLE"));

  const KvColor blue(0.1, 0.2, 0.9, 1);
  ctrl.colorChooser()->setColor(blue);
  // Setting the colour on the control is the user's choice; this action is what carries it to the
  // folder, and the checkbox works the same way.
  ctrl.changeChartColor();
  ctrl.markColoredCheckbox()->setIsON(true);
  ctrl.changeColorMarked();
  EXPECT_TRUE(trips->color_marked());
  ctrl.markColoredCheckbox()->setIsON(false);
  ctrl.changeColorMarked();
  EXPECT_FALSE(trips->color_marked());
  EXPECT_EQ(trips->colorObject(), std::optional<KvColor>(blue)) << "unmarking keeps the colour";
}

TEST_F(FolderPopoverTest, OnePopoverAtATimeAndAnOutsideClickStoresTheTypedName) {
  KvCDAnalysesList* first = folder(QStringLiteral("First"));
  KvCDAnalysesList* second = folder(QStringLiteral("Second"));
  ctrl.showSettingsForViewForAnalysesListWithChartsManager(anchor, first, charts);
  // Cleared after the first opening, so the 1 below belongs to the switch from one folder to the
  // other.
  closes.closes = 0;
  ctrl.showSettingsForViewForAnalysesListWithChartsManager(anchor, second, charts);
  EXPECT_EQ(closes.closes, 1) << "the first closed once";
  EXPECT_EQ(ctrl.currentList(), second);

  // A colour change while a name is being typed keeps the typing.
  ctrl.popover()->popupWindow()->activateWindow();
  ASSERT_TRUE(ctrl.titleTextField()->becomeFirstResponder());
  // Activating a window is finished by the event loop, so the focus is waited for; typing earlier
  // could miss the field.
  ASSERT_TRUE(kvtest::waitUntil([&] { return KvView::firstResponderOfView(ctrl.contentView()); }));
  ASSERT_TRUE(ctrl.titleTextField()->currentEditor());
  // With the old name selected the typed text replaces it; otherwise the result would hold both
  // names.
  ctrl.titleTextField()->currentEditor()->selectAll();
  QTest::keyClicks(ctrl.titleTextField()->currentEditor(), QStringLiteral("Typed"));
  ctrl.colorChooser()->setColor(KvColor(0.8, 0.1, 0.1, 1));
  ctrl.changeChartColor();
  EXPECT_TRUE(ctrl.titleTextField()->isEditing());
  // The typed text still lives in the editor alone: the colour change neither stored it nor
  // overwrote it with the folder's name.
  EXPECT_EQ(second->name(), QStringLiteral("Second"));

  // The platform closing the popup (an outside click): the typed name stored once, the manager
  // left, the delegate told.
  closes.closes = 0;
  // Closes the window directly and not through closeSettings(), so the controller learns of it
  // from the popup and has to do the same tidying up on this path.
  ctrl.popover()->popupWindow()->close();
  EXPECT_FALSE(ctrl.isShowing());
  EXPECT_EQ(second->name(), QStringLiteral("Typed"));
  EXPECT_EQ(closes.closes, 1);
  EXPECT_EQ(ctrl.chartsMgr(), nullptr);
  // False means the controller was no longer registered, so the manager will not call it after the
  // popover has gone.
  EXPECT_FALSE(charts->removeChartsGuiController(&ctrl));
}

}  // namespace
