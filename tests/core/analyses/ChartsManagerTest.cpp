// The analyses tree, the base setter rules and the charts manager: its choices, callbacks,
// data sources and automatic periods.
#include "AnalysesTestSupport.h"

#include "KvCChartsGuiProtocol.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCDReport.h"
#include "KvCDUser.h"
#include "KvColor.h"

#include "NotificationCenter.h"

namespace analysestest {
namespace {

// Writes all callbacks into one list as short texts, so a test can check their order across
// different kinds. The key path follows the prefix, and an empty key path therefore shows as
// "chart:" or "list:".
class Recorder : public KvCChartsGuiProtocol {
 public:
  QStringList calls;
  void analysesListsUpdated() override { calls << "lists"; }
  void updateChartKeyPath(KvCDChart*, const QString& keyPath) override {
    calls << "chart:" + keyPath;
  }
  void dataSourceChangedForChart(KvCDChart*) override { calls << "data"; }
  void updateAnalysesListKeyPath(KvCDAnalysesList*, const QString& keyPath) override {
    calls << "list:" + keyPath;
  }
  void chartWillBeDeleted(KvCDChart*) override { calls << "chart-deleted"; }
  void analysesListWillBeDeleted(KvCDAnalysesList*) override { calls << "list-deleted"; }
  // Hands out the recorded calls and leaves the list empty, so the next check sees just what
  // happened since this one.
  QStringList take() { return std::exchange(calls, {}); }
};

class Charts : public ManagersFixture {
 protected:
  // The recorder is registered last, so callbacks sent while the database opens do not reach it.
  void SetUp() override {
    ManagersFixture::SetUp();
    charts = dynamic_cast<KvCChartsManager*>(db->chartsManager());
    ASSERT_NE(charts, nullptr);
    charts->addChartsGuiController(&recorder);
  }
  void TearDown() override {
    // The pointer is null if the cast in SetUp failed. The recorder is a member of the fixture, so
    // it signs off while the manager still exists.
    if (charts) charts->removeChartsGuiController(&recorder);
    ManagersFixture::TearDown();
  }
  QStringList names(KvCDAnalyserList* list) const {
    QStringList result;
    for (KvCDAnalyserListObject* child : list->list_objects()) result << child->name();
    return result;
  }
  // A null parent means the main list. The name is set on the object itself, not through the
  // manager, so a new folder records one "lists" and no name callback.
  KvCDAnalysesList* folder(const QString& name, KvCDAnalysesList* parent = nullptr) {
    KvCDAnalysesList* list = charts->addNewAnalysesListToAnalysesList(parent);
    list->setName(name);
    return list;
  }
  // Counts the stored deletion records; a failed fetch counts as zero. Tests compare two counts,
  // because earlier deletions may have left records too.
  qsizetype deleteLogs() {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("SyncDeleteLog"));
    return context()->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()).size();
  }

  // Owned by the database, so it must not be used after the base TearDown.
  KvCChartsManager* charts = nullptr;
  Recorder recorder;
};

TEST_F(Charts, TheRootIsMadeOnceAndFoldersAppend) {
  KvCDAnalysesList* root = charts->mainAnalysesList();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(charts->mainAnalysesList(), root);
  // The current user refers to the same root that the manager returns, so there is no second tree
  // beside it.
  EXPECT_EQ(dynamic_cast<KvCDUser*>(db->currentUser())->mainAnalysesList(), root);
  EXPECT_TRUE(root->name().isEmpty());
  // Taken before the folders are added, so the test does not depend on which charts a new database
  // brings along.
  const QStringList before = names(root);  // a new database's own charts
  folder("A");
  folder("B");
  EXPECT_EQ(names(root), (before + QStringList{"A", "B"}));
  // One "lists" for each of the two folders; asking for the root and setting the names add
  // nothing.
  EXPECT_EQ(recorder.take(), (QStringList{"lists", "lists"}));
}

// The index refers to the order before the moved element is taken out. Moving A to 2 in A, B, C
// puts it in front of C, which gives B, A, C; index 3 puts it at the end. An index past the end,
// such as 9, appends. A move to the element's own place changes nothing but still returns true.
TEST_F(Charts, MovesFollowTheIndexRules) {
  const struct {
    const char* moved;
    quint64 index;
    QStringList order;
  } cases[] = {
      {"A", 2, {"B", "A", "C"}}, {"A", 3, {"B", "C", "A"}}, {"C", 0, {"C", "A", "B"}},
      {"B", 1, {"A", "B", "C"}}, {"A", 0, {"A", "B", "C"}}, {"B", 9, {"A", "C", "B"}},
  };
  for (const auto& row : cases) {
    // A fresh parent for each row keeps the moves of one row from changing the starting order of
    // the next.
    KvCDAnalysesList* parent = folder(QStringLiteral("parent"));
    QHash<QString, KvCDAnalysesList*> byName;
    for (const char* name : {"A", "B", "C"}) byName.insert(name, folder(name, parent));
    EXPECT_TRUE(
        charts->moveAnalyserListObjectToIndexInAnalysesList(byName[row.moved], row.index, parent));
    EXPECT_EQ(names(parent), row.order) << row.moved << " to " << row.index;
  }
  // Into itself or below itself: refused, nothing changes.
  KvCDAnalysesList* outer = folder("outer");
  KvCDAnalysesList* inner = folder("inner", outer);
  recorder.take();
  // Moving outer into its own child would make a cycle and cut both off from the root.
  EXPECT_FALSE(charts->moveAnalyserListObjectToIndexInAnalysesList(outer, 0, inner));
  EXPECT_FALSE(charts->moveAnalyserListObjectToIndexInAnalysesList(outer, 0, outer));
  EXPECT_EQ(inner->list(), outer);
  EXPECT_TRUE(recorder.take().isEmpty());
  // Past the end of another folder: appended there and gone from the old one.
  KvCDAnalysesList* other = folder("other");
  folder("x", other);
  // The other folder holds one element, so 5 lies past its end. The move has to update both lists:
  // an element belongs to one parent.
  EXPECT_TRUE(charts->moveAnalyserListObjectToIndexInAnalysesList(inner, 5, other));
  EXPECT_EQ(names(other), (QStringList{"x", "inner"}));
  EXPECT_TRUE(outer->list_objects().isEmpty());
}

TEST_F(Charts, DuplicateLandsAfterTheOriginalAndDeleteLogsEveryObject) {
  // Builds three siblings with the content in the middle one, so a copy that was appended at the
  // end would show up as a wrong order. The chart "d" lies one level deeper and tests that the
  // copy goes all the way down.
  KvCDAnalysesList* root = folder("root");
  folder("first", root);
  KvCDAnalysesList* second = folder("second", root);
  folder("third", root);
  KvCDChart* chart = charts->addNewChartToAnalysesList(second);
  chart->setName(QStringLiteral("c"));
  KvCDAnalysesList* sub = folder("sub", second);
  charts->addNewChartToAnalysesList(sub)->setName(QStringLiteral("d"));
  recorder.take();
  KvCDAnalysesList* copy = charts->duplicateAnalysesListWithContent(second);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(names(root), (QStringList{"first", "second", "second", "third"}));
  EXPECT_EQ(root->list_objects()[2], copy);
  EXPECT_EQ(names(copy), (QStringList{"c", "sub"}));
  // Charts in sub-folders count too: "c" directly in the copy and "d" in its "sub" make 2.
  EXPECT_EQ(copy->countOfIncludedCharts(), 2);
  // The whole tree is copied under a single "lists"; the copied folders and charts do not report
  // themselves one by one.
  EXPECT_EQ(recorder.take(), QStringList{"lists"});
  // The main list has no parent in which a copy could be placed beside it, so the result is null.
  EXPECT_EQ(charts->duplicateAnalysesListWithContent(charts->mainAnalysesList()), nullptr);
  save();
  // The baseline is taken after a save, so the difference below comes from the deletion alone.
  const qsizetype logs = deleteLogs();
  recorder.take();
  EXPECT_TRUE(charts->deleteAnalysesList(second));
  save();
  // The folder, its chart, the sub-folder and its chart.
  EXPECT_EQ(deleteLogs() - logs, 4);
  // A folder announces itself before its content is deleted and sends "lists" once it is done.
  // That reads as: second announced, c announced and done, sub announced, d announced and done,
  // then sub done and second done.
  EXPECT_EQ(recorder.take(), (QStringList{"list-deleted", "chart-deleted", "lists", "list-deleted",
                                          "chart-deleted", "lists", "lists", "lists"}));
  EXPECT_EQ(names(root), (QStringList{"first", "second", "third"}));
  EXPECT_FALSE(charts->deleteAnalysesList(nullptr));
}

// A setter returns true when it changed something and false when the value was already there or
// the input was refused. Each row is run on a new chart, repeated at once, then tried without an
// object and on a report, which the charts manager must refuse. The rows share one chart, so a new
// row has to allow for the values that earlier rows left.
TEST_F(Charts, BaseSetterRules) {
  KvCDChart* chart = charts->addNewChartToAnalysesList(nullptr);
  KvCDAnalysesList* list = charts->addNewAnalysesListToAnalysesList(nullptr);
  auto* report = context()->insertNewObject<KvCDReport>(QStringLiteral("Report"));
  KvCAbstractAnalysesManager* base = charts;
  const struct {
    const char* name;
    std::function<bool(KvCDAnalyserObject*)> call;
    bool onFresh;  // on the new chart
    bool again;    // the same call right after
  } cases[] = {
      {"flag on",
       [&](KvCDAnalyserObject* o) { return charts->changeUseTagsForAnalyserObject(true, o); }, true,
       false},
      {"flag off (absent reads off)",
       [&](KvCDAnalyserObject* o) {
         // A flag that was never stored reads as off, so switching it off is no change even the
         // first time.
         return charts->changeIsAutoOldAccountsForAnalyserObject(false, o);
       },
       false, false},
      {"transfer option",
       [&](KvCDAnalyserObject* o) {
         // A new chart starts with option 2, so 1 is a real change.
         return charts->changeTransferFilterOptionForAnalyserObject(1, o);
       },
       true, false},
      {"currency",
       [&](KvCDAnalyserObject* o) { return charts->changeCurrencyForAnalyserObject("EUR", o); },
       true, false},
      {"empty currency",
       [&](KvCDAnalyserObject* o) { return charts->changeCurrencyForAnalyserObject("", o); }, false,
       false},
      {"tags", [&](KvCDAnalyserObject* o) { return charts->changeTagsForAnalyserObject("a b", o); },
       true, false},
      {"absent tags",
       [&](KvCDAnalyserObject* o) {
         // Nothing is stored and nothing is passed in, so the two count as equal.
         return charts->changeTagsNegativeForAnalyserObject(QString(), o);
       },
       false, false},
      {"name", [&](KvCDAnalyserObject* o) { return charts->changeNameForAnalyserObject("n", o); },
       true, false},
      {"period",
       [&](KvCDAnalyserObject* o) {
         return charts->setTimePeriodStartDateEndDateForAnalyserObject(-1, day(2026, 1, 3),
                                                                       day(2026, 1, 9), o);
       },
       true, false},
      {"period without end",
       [&](KvCDAnalyserObject* o) {
         // A period needs both dates; without an end the call is refused, although the mode and
         // the start are valid.
         return charts->setTimePeriodStartDateEndDateForAnalyserObject(-1, day(2026, 1, 3),
                                                                       QDateTime(), o);
       },
       false, false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(row.call(chart), row.onFresh) << row.name;
    EXPECT_EQ(row.call(chart), row.again) << row.name << " again";
    EXPECT_FALSE(row.call(nullptr)) << row.name << " without object";
    EXPECT_FALSE(row.call(report)) << row.name << " on a report";
  }
  // Set members.
  KvCDAccount* account = newAccount("A", "EUR");
  EXPECT_TRUE(charts->addAccountToAnalyserObject(account, chart));
  EXPECT_FALSE(charts->addAccountToAnalyserObject(account, chart));
  EXPECT_FALSE(charts->addAccountToAnalyserObject(nullptr, chart));
  EXPECT_TRUE(charts->removeAccountFromAnalyserObject(account, chart));
  EXPECT_FALSE(charts->removeAccountFromAnalyserObject(account, chart));
  // Names: clearing an absent name is no change; a set name can be cleared.
  auto* unnamed = charts->addNewChartToAnalysesList(nullptr);
  // A null string and an empty string both count as no name, so neither changes a chart that has
  // none.
  EXPECT_FALSE(charts->changeNameForAnalyserObject(QString(), unnamed));
  EXPECT_FALSE(charts->changeNameForAnalyserObject(QStringLiteral(""), unnamed));
  // This chart was given the name "n" by the table above, so clearing it is a change.
  EXPECT_TRUE(charts->changeNameForAnalyserObject(QString(), chart));
  EXPECT_TRUE(chart->name().isEmpty());
  // Tree elements: an absent stored name never equals; colours store without comparing.
  EXPECT_TRUE(base->changeNameForAnalyserListObject(QStringLiteral("f"), list));
  EXPECT_FALSE(base->changeNameForAnalyserListObject(QStringLiteral("f"), list));
  const KvColor red = KvColor::redColor();
  EXPECT_TRUE(charts->changeColorForAnalyserListObject(red, list));
  EXPECT_TRUE(charts->changeColorForAnalyserListObject(red, list));
  // No colour at all is refused, unlike a repeated colour, which is stored again and returns true.
  EXPECT_FALSE(charts->changeColorForAnalyserListObject(std::nullopt, list));
  EXPECT_FALSE(charts->changeColorForAnalyserListObject(red, report));
  EXPECT_TRUE(charts->changeIsOpenForAnalysesList(false, list));
  EXPECT_TRUE(charts->changeIsOpenForAnalysesList(true, list));
  EXPECT_TRUE(list->is_open());
}

// All rows run on one chart and build on each other: "bars to lines" needs the bars of the row
// before it, and the refusals for balances and lines need the types set earlier. Keep the order
// when adding rows. "data" comes before the chart's own callback, and it is absent where the drawn
// values stay the same, as for a name or a mark.
TEST_F(Charts, SettersSendTheirCallbacksInOrder) {
  KvCDChart* chart = charts->addNewChartToAnalysesList(nullptr);
  // A new chart first changes the tree and then gets its data, hence this order.
  EXPECT_EQ(recorder.take(), (QStringList{"lists", "data"}));
  EXPECT_EQ(chart->currency(), QStringLiteral("USD"));  // the user's main currency is empty
  EXPECT_TRUE(chart->auto_time_period());
  // The default period is the current month, and the test's today is 15 June 2026.
  EXPECT_EQ(chart->start_date(), day(2026, 6, 1, 0));
  EXPECT_EQ(chart->transfer_entry_option(), 2);
  const struct {
    const char* name;
    std::function<bool()> call;
    QStringList callbacks;
  } cases[] = {
      {"name", [&] { return charts->changeNameForAnalyserObject("n", chart); }, {"chart:name"}},
      {"currency",
       [&] { return charts->changeCurrencyForAnalyserObject("EUR", chart); },
       {"data", "chart:currency"}},
      {"tags",
       [&] { return charts->changeUseTagsForAnalyserObject(true, chart); },
       {"data", "chart:use_tags"}},
      {"period",
       [&] {
         // The mode and both dates change together, so one callback with an empty key path stands
         // for all of them.
         return charts->setTimePeriodStartDateEndDateForAnalyserObject(3, day(2026, 1, 1),
                                                                       day(2026, 1, 31), chart);
       },
       {"data", "chart:"}},
      {"account",
       [&] { return charts->addAccountToAnalyserObject(newAccount("X", "EUR"), chart); },
       {"data"}},
      {"colour",
       [&] { return charts->changeColorMarkedForAnalyserListObject(true, chart); },
       {"chart:color_marked"}},
      {"pie",
       [&] {
         // The source is changed first and the chart type second. Both send their own pair of
         // callbacks, which is why four are expected; the type change sends an empty key path.
         return charts->changeChartDatasourceTypeForChart(2, chart) &&
                charts->changeChartTypeForChart(3, chart);
       },
       {"data", "chart:chart_data_source_type", "data", "chart:"}},
      {"pie to bars",
       [&] { return charts->changeChartTypeForChart(2, chart); },
       {"data", "chart:"}},
      {"bars to lines",
       [&] { return charts->changeChartTypeForChart(1, chart); },
       {"chart:chart_type"}},
      {"result mode",
       [&] { return charts->changeChartResultModeForChart(2, chart); },
       {"data", "chart:chart_result_mode"}},
      {"balance resets the result mode",
       [&] { return charts->changeChartDatasourceTypeForChart(0, chart); },
       {"data", "chart:"}},
      {"no categories for balances",
       [&] { return !charts->changeChartResultModeForChart(1, chart); },
       {}},
      {"no one value for lines",
       [&] { return !charts->changeChartPackDataModeForChart(5, chart); },
       {}},
      {"merge",
       [&] { return charts->changeMergeValuesForChart(true, chart); },
       {"data", "chart:chart_merge_values"}},
      {"same merge", [&] { return !charts->changeMergeValuesForChart(true, chart); }, {}},
  };
  for (const auto& row : cases) {
    // Refused changes are negated in their rows, so true means "as expected" throughout, and their
    // callback lists are empty.
    EXPECT_TRUE(row.call()) << row.name;
    EXPECT_EQ(recorder.take(), row.callbacks) << row.name;
  }
  // The refused pack mode 5 was not stored. The result mode went to 2, was reset to 0 by the
  // balance source, and the refused 1 left it there.
  EXPECT_EQ(chart->chart_pack_data_modus(), 0);
  EXPECT_EQ(chart->chart_result_mode(), 0);
}

// A change of data source can force another chart type. Starting from a pie, source 0 turns it
// into type 0 and also resets the result mode to 0, sources 3 and 6 turn it into type 2 and keep
// result mode 1, and source 1 leaves the pie as it is.
TEST_F(Charts, DataSourceTypesTurnThePieAndAxisEndsKeepTheirGap) {
  const struct {
    qint64 type;
    qint64 chartType;
    qint64 resultMode;
  } cases[] = {{0, 0, 0}, {3, 2, 1}, {6, 2, 1}, {1, 3, 1}};
  for (const auto& row : cases) {
    KvCDChart* chart = charts->addNewChartToAnalysesList(nullptr);
    // The starting state is written straight to the chart, so the manager's own rules cannot
    // adjust it on the way.
    chart->setChart_data_source_type(2);
    chart->setChart_type(3);
    chart->setChart_pack_data_modus(5);
    chart->setChart_result_mode(1);
    EXPECT_TRUE(charts->changeChartDatasourceTypeForChart(quint64(row.type), chart));
    EXPECT_EQ(chart->chart_type(), row.chartType) << row.type;
    EXPECT_EQ(chart->chart_result_mode(), row.resultMode) << row.type;
    // Matters for the row that keeps its pie: pack mode 2 must not be allowed there. For the other
    // rows the second condition is already false.
    EXPECT_FALSE(KvCChartsManager::isChangeAllowedToPackDataModeForChart(2, chart) &&
                 chart->chart_type() == 3);
  }
  KvCDChart* chart = charts->addNewChartToAnalysesList(nullptr);
  chart->setChart_min_amount(dec("0"));
  chart->setChart_max_amount(dec("300"));
  recorder.take();
  // The new minimum of 500 lies above the maximum of 300, so the maximum is pushed to 500 + 10 =
  // 510. Two values change, hence the empty key path.
  EXPECT_TRUE(charts->changeMinAmountForChart(dec("500"), chart));
  EXPECT_EQ(chart->chart_max_amount(), dec("510"));
  EXPECT_EQ(recorder.take(), (QStringList{"data", "chart:"}));
  // Amounts compare by value, so 500.0 equals the stored 500 and nothing is sent.
  EXPECT_FALSE(charts->changeMinAmountForChart(dec("500.0"), chart));
  chart->setChart_min_amount(dec("100"));
  // Equal ends count as a clash too: a maximum of 100 meets the minimum of 100, which moves down
  // to 100 - 10 = 90.
  EXPECT_TRUE(charts->changeMaxAmountForChart(dec("100"), chart));
  EXPECT_EQ(chart->chart_min_amount(), dec("90"));
  // 200 lies above the minimum of 90, so one value changes and the callback names it.
  EXPECT_TRUE(charts->changeMaxAmountForChart(dec("200"), chart));
  EXPECT_EQ(recorder.take(), (QStringList{"data", "chart:", "data", "chart:chart_max_amount"}));
}

// The charts manager keeps one analyser for each chart while a controller is registered. The size
// of the analyser manager's array shows whether a request made a new one or used the one already
// there.
TEST_F(Charts, OneAnalyserPerChartUntilTheLastControllerLeaves) {
  KvCDAccount* a = newAccount("A", "EUR");
  entry(a, day(2026, 6, 3), "-40");
  KvCDChart* chart = charts->addNewChartToAnalysesList(nullptr);
  charts->changeCurrencyForAnalyserObject(QStringLiteral("EUR"), chart);
  chart->setChart_data_source_type(2);
  auto* analysers = dynamic_cast<KvCAnalyserManager*>(db->analyserManager());
  ASSERT_NE(analysers, nullptr);
  KvCChartDataMatrixInterface* source = charts->chartDataSourceForChart(chart);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(analysers->expensesAnalyserArray().size(), 1);
  ASSERT_NE(charts->chartDataSourceForChart(chart), nullptr);
  // The second request must reuse the first analyser; a count of 2 would mean that repeated
  // drawing piles them up.
  EXPECT_EQ(analysers->expensesAnalyserArray().size(), 1);
  // There is no data source for type 7, so the result is null. Going back to type 2 must work
  // again afterwards.
  chart->setChart_data_source_type(7);
  EXPECT_EQ(charts->chartDataSourceForChart(chart), nullptr);
  chart->setChart_data_source_type(2);
  ASSERT_NE(charts->chartDataSourceForChart(chart), nullptr);
  charts->removeChartsGuiController(&recorder);
  // With no controller left nobody shows the charts, so their analysers are released and the cache
  // entry is gone.
  EXPECT_TRUE(analysers->expensesAnalyserArray().isEmpty());
  EXPECT_EQ(charts->cachedAnalyserObjectForChart(chart), nullptr);
  EXPECT_FALSE(charts->removeChartsGuiController(&recorder));
  // Registered again for the deletion part below, and so that TearDown has something to remove.
  charts->addChartsGuiController(&recorder);
  // A chart deleted while it holds an analyser is still safe to clean up.
  ASSERT_NE(charts->chartDataSourceForChart(chart), nullptr);
  EXPECT_TRUE(charts->deleteChart(chart));
  // The save completes the deletion before the clean-up runs, so the clean-up must cope with a
  // chart that no longer exists.
  save();
  charts->cleanUpManagedCharts();
  EXPECT_TRUE(analysers->expensesAnalyserArray().isEmpty());
}

TEST_F(Charts, AutomaticPeriodsMoveToToday) {
  // Today is Monday 15 June 2026, 10:00.
  const struct {
    // The rows show the modes: 1 is a day, 2 a week, 3 a month, 4 a quarter, 5 a year. Mode -1
    // keeps the number of days and ends today: 3 to 12 June is ten days and becomes 6 to 15 June.
    qint64 mode;
    QDateTime start, end;
    QDateTime newStart, newEnd;
    bool moves;
  } cases[] = {
      {3, day(2026, 1, 1, 0), day(2026, 1, 31, 23), day(2026, 6, 1, 0), day(2026, 6, 30, 0), true},
      {3, day(2026, 6, 1, 8), day(2026, 6, 30, 1), day(2026, 6, 1, 8), day(2026, 6, 30, 1), false},
      {1, day(2026, 6, 1, 0), day(2026, 6, 1, 23), day(2026, 6, 15, 0), day(2026, 6, 15, 0), true},
      {4, day(2026, 1, 1, 0), day(2026, 3, 31, 23), day(2026, 4, 1, 0), day(2026, 6, 30, 0), true},
      {5, day(2025, 1, 1, 0), day(2025, 12, 31, 23), day(2026, 1, 1, 0), day(2026, 12, 31, 0),
       true},
      {-1, day(2026, 6, 3, 0), day(2026, 6, 12, 23), day(2026, 6, 6, 0), day(2026, 6, 15, 0), true},
      {2, day(2026, 1, 5, 0), day(2026, 1, 11, 23), day(2026, 6, 15, 0), day(2026, 6, 21, 0), true},
  };
  for (const auto& row : cases) {
    KvCDChart* chart = charts->addNewChartToAnalysesList(nullptr);
    chart->setTime_period_modus(row.mode);
    chart->setStart_date(row.start);
    chart->setEnd_date(row.end);
    // Drops the callbacks from creating the chart, so what follows comes from the update alone.
    recorder.take();
    charts->updateAutoPeriodForChartUpdateChartIfNeeded(chart, true);
    // The dates are compared without their times, because the table does not fix the time at which
    // a moved period ends.
    EXPECT_EQ(chart->start_date().date(), row.newStart.date()) << row.mode;
    EXPECT_EQ(chart->end_date().date(), row.newEnd.date()) << row.mode;
    // A moved period starts at midnight. In the row that stays, the start at 8:00 already lies in
    // the current month and nothing is sent.
    if (row.moves) {
      EXPECT_EQ(chart->start_date().time(), QTime(0, 0)) << row.mode;
    }
    const QStringList expected = row.moves ? QStringList{"data", "chart:"} : QStringList();
    EXPECT_EQ(recorder.take(), expected) << row.mode;
    // The chart remains in the database for the later rows; clearing the flag takes it out of
    // automatic updates.
    chart->setAuto_time_period(false);
  }
}

// When the first weekday changes, weekly periods are cut anew. Three cases are covered: the
// current week, a week in the past that must stay in the past, and a chart without a start date.
TEST_F(Charts, WeeklyChartsFollowTheFirstWeekday) {
  KvCDChart* current = charts->addNewChartToAnalysesList(nullptr);
  charts->setTimePeriodStartDateEndDateForAnalyserObject(2, day(2026, 6, 15, 0),
                                                         day(2026, 6, 21, 23), current);
  KvCDChart* past = charts->addNewChartToAnalysesList(nullptr);
  charts->setTimePeriodStartDateEndDateForAnalyserObject(2, day(2026, 3, 2, 0), day(2026, 3, 8, 23),
                                                         past);
  KvCDChart* open = charts->addNewChartToAnalysesList(nullptr);
  open->setTime_period_modus(2);
  // Clears the start by key, because an absent value is what this case needs. The chart then gets
  // the current week.
  open->setValueForKey(QVariant(), QStringLiteral("start_date"));
  // The preference has to change before the notification is posted, since the new weeks are worked
  // out from it.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(
      1, QStringLiteral("first_weekday"));  // Sunday
  recorder.take();
  kvp::NotificationCenter::defaultCenter().post(QStringLiteral("FirstWeekdayChangedNotification"));
  // Today, Monday 15 June, lies in the week from Sunday 14 to Saturday 20 June.
  EXPECT_EQ(current->start_date().date(), QDate(2026, 6, 14));
  EXPECT_EQ(current->end_date().date(), QDate(2026, 6, 20));
  // The middle of 2 to 8 March (Thursday 5th) lies in the week from Sunday 1 March.
  EXPECT_EQ(past->start_date().date(), QDate(2026, 3, 1));
  EXPECT_EQ(past->end_date().date(), QDate(2026, 3, 7));
  EXPECT_EQ(open->start_date().date(), QDate(2026, 6, 14));
  // One "data" for each of the three weekly charts; the other callbacks are left out of the count.
  EXPECT_EQ(recorder.take().count("data"), 3);
  // The preferences are shared by the whole test process, so Monday is put back for the tests that
  // follow.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(2, QStringLiteral("first_weekday"));
}

}  // namespace
}  // namespace analysestest
