// The chart settings and chart view settings popovers: items enabled by the manager's answers
// alone, refused choices showing the stored value, amounts through the standard formatter and
// the label-between-fields row.
#include <gtest/gtest.h>

#include <cmath>

#include "AnalysesGuiTestSupport.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvCNumberFormatter.h"
#include "KvChartSettingsGuiCtrl.h"
#include "KvChartViewSettingsGuiCtrl.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "Localization.h"

namespace {

struct CloseLog : KvAnalyserObjectGuiDelegateProtocol {
  void analyserObjectGuiDidClose(QObject& /*controller*/) override { ++closes; }
  int closes = 0;
};

class ChartPopoversTest : public analysesgui::SectionFixture {
 protected:
  void SetUp() override {
    SectionFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    anchor = std::make_unique<QWidget>(window.get());
    anchor->setGeometry(300, 300, 40, 30);
    anchor->show();
    subject = chart(QStringLiteral("Spending"));
  }
  void TearDown() override {
    settings.reset();
    viewSettings.reset();
    anchor.reset();
    SectionFixture::TearDown();
  }
  static KvMenuItem* item(KvPopUpButton* popUp, qint64 tag) {
    return popUp->menu()->itemWithTag(tag);
  }
  // The tags of the enabled items of a pop-up, in menu order.
  static QList<qint64> enabled(KvPopUpButton* popUp) {
    QList<qint64> out;
    for (KvMenuItem* entry : popUp->menu()->items())
      if (entry->isEnabled()) out << entry->tag();
    return out;
  }
  static qint64 selected(KvPopUpButton* popUp) {
    return popUp->selectedItem() ? popUp->selectedItem()->tag() : -1;
  }
  void open() {
    settings = std::make_unique<KvChartSettingsGuiCtrl>();
    settings->setDelegate(&log);
    settings->showSettingsForViewForChartWithChartsManager(anchor.get(), subject, charts);
    ASSERT_TRUE(settings->isShowing());
  }
  void choose(KvPopUpButton* popUp, qint64 tag) { item(popUp, tag)->trigger(); }

  std::unique_ptr<QWidget> anchor;
  KvCDChart* subject = nullptr;
  CloseLog log;
  std::unique_ptr<KvChartSettingsGuiCtrl> settings;
  std::unique_ptr<KvChartViewSettingsGuiCtrl> viewSettings;
};

TEST_F(ChartPopoversTest, MenuItemsAreEnabledByTheManagersAnswersOnly) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  struct Row {
    qint64 source;
    QList<qint64> modes, types;
  };
  for (const Row& row :
       {Row{0, {0}, {0, 1, 2}}, Row{1, {0, 1, 2}, {0, 1, 2, 3}}, Row{2, {0, 1, 2}, {0, 1, 2, 3}},
        Row{3, {0, 1, 2}, {0, 1, 2}}, Row{4, {0, 1, 2}, {0, 1, 2, 3}},
        Row{5, {0, 1, 2}, {0, 1, 2, 3}}, Row{6, {0, 1, 2}, {0, 1, 2}}}) {
    choose(settings->datasourcePopUp(), row.source);
    EXPECT_EQ(subject->chart_data_source_type(), row.source);
    EXPECT_EQ(selected(settings->datasourcePopUp()), row.source);
    EXPECT_EQ(enabled(settings->visualizationModePopUp()), row.modes) << row.source;
    EXPECT_EQ(enabled(settings->chartTypePopUp()), row.types) << row.source;
    EXPECT_EQ(enabled(settings->combineValuesPopUp()), (QList<qint64>{0, 1, 2, 3, 4}));
  }
  // Pie: only the whole period as one value; the manager moved the combining and the popover
  // shows it. Back to bars: combined by day again.
  choose(settings->datasourcePopUp(), 2);
  choose(settings->chartTypePopUp(), 3);
  EXPECT_EQ(selected(settings->combineValuesPopUp()), 5);
  EXPECT_EQ(enabled(settings->combineValuesPopUp()), QList<qint64>{5});
  // Account balance for a pie: the manager makes it steps, the popover shows it.
  choose(settings->visualizationModePopUp(), 2);
  choose(settings->datasourcePopUp(), 0);
  EXPECT_EQ(selected(settings->chartTypePopUp()), 0);
  EXPECT_EQ(selected(settings->visualizationModePopUp()), 0);
  EXPECT_EQ(selected(settings->combineValuesPopUp()), subject->chart_pack_data_modus());
  choose(settings->chartTypePopUp(), 2);
  EXPECT_EQ(subject->chart_pack_data_modus(), 0);
  EXPECT_EQ(selected(settings->combineValuesPopUp()), 0);
}

TEST_F(ChartPopoversTest, ARefusedChoiceShowsTheStoredValueAtOnce) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(subject->chart_data_source_type(), 0);
  // The platform's menu would not offer it; a choice that arrives anyway is refused.
  choose(settings->visualizationModePopUp(), 1);
  EXPECT_EQ(subject->chart_result_mode(), 0);
  EXPECT_EQ(selected(settings->visualizationModePopUp()), 0);
  choose(settings->combineValuesPopUp(), 5);
  EXPECT_NE(subject->chart_pack_data_modus(), 5);
  EXPECT_EQ(selected(settings->combineValuesPopUp()), subject->chart_pack_data_modus());
}

TEST_F(ChartPopoversTest, NameAndSecondChart) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(settings->titleTextField()->text(), QStringLiteral("Spending"));
  settings->titleTextField()->setText(QString());
  settings->nameChangeAction();
  EXPECT_TRUE(subject->name().isEmpty());
  EXPECT_EQ(settings->titleTextField()->placeholder(), kvp::tr("_CHART_WITHOUT_NAME"));
  // Another chart: closed for the first (its delegate told), opened for the second.
  KvCDChart* second = chart(QStringLiteral("Second"));
  const int before = log.closes;
  settings->showSettingsForViewForChartWithChartsManager(anchor.get(), second, charts);
  EXPECT_EQ(log.closes, before + 1);
  EXPECT_TRUE(settings->isShowing());
  EXPECT_EQ(settings->currentChart(), second);
  EXPECT_EQ(settings->titleTextField()->text(), QStringLiteral("Second"));
  settings->closeSettings();
  EXPECT_EQ(log.closes, before + 2);
}

TEST_F(ChartPopoversTest, AmountsKeepTheirOrderAndLettersKeepTheStoredAmount) {
  // Refused (and left as they are) where the new chart holds these values already.
  charts->changeAutoScaleForChart(false, subject);
  charts->changeMinAmountForChart(kvp::Decimal(0), subject);
  charts->changeMaxAmountForChart(kvp::Decimal(300), subject);
  ASSERT_EQ(subject->chart_max_amount().compare(kvp::Decimal(300)), 0);
  ASSERT_FALSE(subject->chart_auto_scale());
  viewSettings = std::make_unique<KvChartViewSettingsGuiCtrl>();
  viewSettings->showSettingsForViewForChartWithChartsManager(anchor.get(), subject, charts);
  ASSERT_TRUE(viewSettings->isShowing());
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  auto shows = [&](KvTextField* field, int amount) {
    return field->text() == formatter->stringFromNumber(kvp::Decimal(amount));
  };
  EXPECT_TRUE(shows(viewSettings->maxValueTextField(), 300));
  // 500 over 300: stored as 500 and 510, both shown.
  viewSettings->minValueTextField()->setText(formatter->stringFromNumber(kvp::Decimal(500)));
  viewSettings->changeMinValue();
  EXPECT_EQ(subject->chart_min_amount().compare(kvp::Decimal(500)), 0);
  EXPECT_EQ(subject->chart_max_amount().compare(kvp::Decimal(510)), 0);
  EXPECT_TRUE(shows(viewSettings->maxValueTextField(), 510));
  // 100 under 200: 100 and 90.
  ASSERT_TRUE(charts->changeMinAmountForChart(kvp::Decimal(200), subject));
  viewSettings->maxValueTextField()->setText(formatter->stringFromNumber(kvp::Decimal(100)));
  viewSettings->changeMaxValue();
  EXPECT_EQ(subject->chart_max_amount().compare(kvp::Decimal(100)), 0);
  EXPECT_EQ(subject->chart_min_amount().compare(kvp::Decimal(90)), 0);
  EXPECT_TRUE(shows(viewSettings->minValueTextField(), 90));
  // Letters and an empty text store nothing and show the stored amount again.
  for (const QString& typed : {QStringLiteral("abc"), QString()}) {
    viewSettings->minValueTextField()->setText(typed);
    viewSettings->changeMinValue();
    EXPECT_EQ(subject->chart_min_amount().compare(kvp::Decimal(90)), 0);
    EXPECT_TRUE(shows(viewSettings->minValueTextField(), 90)) << typed.toStdString();
  }
  // The automatic range switches both fields off.
  EXPECT_TRUE(viewSettings->minValueTextField()->isEnabled());
  viewSettings->autoMinMaxValuesCheckbox()->setIsON(true);
  viewSettings->changeAutoMinMaxValues();
  EXPECT_TRUE(subject->chart_auto_scale());
  EXPECT_FALSE(viewSettings->minValueTextField()->isEnabled());
  EXPECT_FALSE(viewSettings->maxValueTextField()->isEnabled());
  // The row: the label exactly as wide as its text, the fields share the rest 4 points away.
  const QRect low = viewSettings->minValueTextField()->geometry();
  const QRect to = viewSettings->toLabel()->geometry();
  const QRect high = viewSettings->maxValueTextField()->geometry();
  EXPECT_EQ(low.width(), high.width());
  EXPECT_EQ(to.left(), low.left() + low.width() + 4);
  EXPECT_EQ(high.left(), to.left() + to.width() + 4);
  const double W = 300 - 40;
  // The label's text and the 2 points it keeps free on either side.
  EXPECT_EQ(to.width(),
            int(std::ceil(viewSettings->toLabel()->currentNeededSizeForWidth(W).width())) + 4);
  EXPECT_GT(to.width(), 4);
  EXPECT_EQ(low.width(), int(std::floor((W - to.width() - 8) * 0.5)));
}

}  // namespace
