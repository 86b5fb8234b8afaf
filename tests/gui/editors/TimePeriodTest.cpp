/*
 * Checks a period control and a period bar by driving them as a user would and reading what they
 * report to small recording delegates. The expected periods come mostly from a Python script whose
 * output lines are space-separated records; the first letter selects the test that reads them, the
 * rest are settings, inputs and expected dates. The current day and the first weekday are
 * process-wide settings, so they must be set before the call that depends on them, and the fixture
 * clears them after each test. Without script output the comparing tests skip themselves, while
 * the hand-written cases still run.
 */
#include "EditorsTestSupport.h"
#include "KvButton.h"
#include "KvDateTextView.h"
#include "KvHelper.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTimeGuiCtrl.h"
#include "KvTimeGuiCtrlDelegateProtocol.h"
#include "KvTimePeriodButton.h"
#include "KvTimePeriodContentBarCtrl.h"
#include "KvTimePeriodCtrlDelegateProtocol.h"
#include "KvTitleLabel.h"
#include "KvView.h"
#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QProcess>

namespace {

// Builds the day through the same helper that the expected bounds use, so both sides of a
// comparison share its time conventions. Text that is not an ISO date yields day, month and year
// 0.
QDateTime periodDay(const QString& iso) {
  const QDate d = QDate::fromString(iso, Qt::ISODate);
  return KvHelper::helper()->getDateForDayMonthYear(d.day(), d.month(), d.year());
}
QDateTime periodStart(const QString& iso) {
  return KvHelper::helper()->getFirstDayTimeOfDay(periodDay(iso));
}
// Gives the last moment of the day, because periods here include their end day; comparing with the
// day itself would fail.
QDateTime periodEnd(const QString& iso) {
  return KvHelper::helper()->getLastDayTimeOfDay(periodDay(iso));
}

// Runs the script once per process, on first use, and keeps the lines for the tests that follow.
// If Python cannot be started the list is empty, which the callers take as the signal to skip.
const QStringList& periodOracleLines() {
  static const QStringList lines = [] {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KV_TEST_DATA_DIR "/fixtures/period_oracle.py")});
    // Waits up to two minutes, since the output is read only after this call. Empty parts are
    // dropped below, so a trailing newline adds no record and each line has a field 0.
    python.waitForFinished(120000);
    return QString::fromUtf8(python.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }();
  return lines;
}

// The owner of a control: stores what the control proposes and shows it back.
class PeriodOwner : public KvTimeGuiCtrlDelegateProtocol {
 public:
  // These getters are the control's view of its owner: updateFromTimeDelegate makes the control
  // read the values again, so the fields must be set before it is called.
  qint64 timePeriodModus() const override { return mode; }
  QDateTime currentStartDate() const override { return start; }
  QDateTime currentEndDate() const override { return end; }
  bool supportForAutoTimePeriodUpdates() const override { return supportsAuto; }
  bool isAutoTimePeriodUpdateActive() const override { return autoActive; }
  // Accepts each proposal and echoes it to the control, which closes the loop: the control
  // proposes, the owner stores, the control shows the stored values. The null check covers an
  // owner that has no control yet.
  void setTimePeriodModusStartDateEndDate(qint64 m, const QDateTime& s,
                                          const QDateTime& e) override {
    mode = m;
    start = s;
    end = e;
    ++proposals;
    if (control) control->updateFromTimeDelegate();
  }
  void setAutoTimePeriodUpdateActive(bool active) override { autoActive = active; }
  void neededSizeForTimeControlChanged(KvTimeGuiCtrl&) override {}
  void closeGuiCtrl() override { ++closes; }
  QWidget* viewToIgnoreTouch() const override { return ignored; }
  // Sets a period from the owner's side. Unlike a proposal it leaves the counter alone, and it
  // needs control to be set.
  void show(qint64 m, const QDateTime& s, const QDateTime& e) {
    mode = m;
    start = s;
    end = e;
    control->updateFromTimeDelegate();
  }
  // Modes as the tests use them: 3 is a month, 4 a quarter, -1 a free range and 0 no fixed period.
  qint64 mode = 3;
  QDateTime start, end;
  bool supportsAuto = true;
  bool autoActive = false;
  int proposals = 0;
  int closes = 0;
  KvTimeGuiCtrl* control = nullptr;
  QWidget* ignored = nullptr;  // the owner's toggle button
};

// Records the last range and how often one was sent. The count tells a repeated message with equal
// dates from no message at all.
class BarOwner : public KvTimePeriodCtrlDelegateProtocol {
 public:
  void timePeriodChangedToMinDateMaxDate(const QDateTime& minDate,
                                         const QDateTime& maxDate) override {
    min = minDate;
    max = maxDate;
    ++changes;
  }
  void selectNearestEntryToToday() override { ++nearest; }
  QDateTime min, max;
  int changes = 0;
  int nearest = 0;
};

class PeriodFixture : public testing::Test {
 protected:
  // The control is shown and the owner filled with June 2024 before the delegate is attached, so
  // the control's first look at its owner finds a month that fits mode 3 and the fixed day.
  void SetUp() override {
    setToday(QStringLiteral("2024-06-15"));
    window.setFrame(QRectF(0, 0, 500, 100));
    control = new KvTimeGuiCtrl(QRectF(10, 10, 400, 44));
    window.addSubview(control);
    owner.control = control;
    control->showTimePeriodCtrl();
    owner.start = periodStart(QStringLiteral("2024-06-01"));
    owner.end = periodEnd(QStringLiteral("2024-06-30"));
    control->setTime_delegate(&owner);
  }
  // The day provider and both stored settings outlive the fixture. Left in place, they would
  // change the weeks of the next test or the kind a new bar starts with.
  void TearDown() override {
    KvHelper::setCurrentDateProviderForTesting(nullptr);
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(QStringLiteral("first_weekday"));
    defaults.removeObjectForKey(KvTimePeriodContentBarCtrl::searchPeriodModeKey());
  }
  static void setToday(const QString& iso) {
    // Adds ten hours so that today is a moment within the day and the code under test has to find
    // the day's bounds itself. The lambda copies the value because the provider is called after
    // this function has returned.
    const QDateTime today = periodDay(iso).addSecs(10 * 3600);
    KvHelper::setCurrentDateProviderForTesting([today] { return today; });
  }
  // The value 2 means Monday: with it, the week around Saturday 2024-06-15 runs from 06-10 to
  // 06-16.
  static void setFirstWeekday(int first) {
    kvp::UserDefaults::standardUserDefaults().setIntegerForKey(first,
                                                               QStringLiteral("first_weekday"));
  }
  // Compares exact moments, from the first of the start day to the last of the end day. The record
  // is printed on failure because one test goes through thousands of them, and EXPECT lets the
  // loop go on.
  void expectPeriod(const QString& start, const QString& end, const QString& line) {
    EXPECT_EQ(owner.start, periodStart(start)) << line.toStdString();
    EXPECT_EQ(owner.end, periodEnd(end)) << line.toStdString();
  }
  KvView window;
  KvTimeGuiCtrl* control = nullptr;
  PeriodOwner owner;
};

}  // namespace

TEST_F(PeriodFixture, TodayMatchesTheOracle) {
  if (periodOracleLines().isEmpty()) GTEST_SKIP() << "/usr/bin/python3 with dateutil is missing";
  int checked = 0;
  for (const QString& line : periodOracleLines()) {
    const QStringList f = line.split(QLatin1Char(' '));
    if (f[0] != QLatin1String("T")) continue;
    setFirstWeekday(f[1].toInt());
    setToday(f[2]);
    // Starts from an unrelated range in the year 2000, so a control that did nothing would not
    // match the expected dates. Field 3 is the mode; fields 4 and 5 are the expected first and
    // last day.
    owner.show(f[3].toInt(), periodStart(QStringLiteral("2000-01-01")),
               periodEnd(QStringLiteral("2000-01-05")));
    control->showToday();
    expectPeriod(f[4], f[5], line);
    ++checked;
  }
  // Guards against a run that passes because the script printed few or no records of this kind.
  EXPECT_GT(checked, 5000);
}

TEST_F(PeriodFixture, PreviousAndNextMatchTheOracle) {
  if (periodOracleLines().isEmpty()) GTEST_SKIP() << "/usr/bin/python3 with dateutil is missing";
  int checked = 0;
  for (const QString& line : periodOracleLines()) {
    const QStringList f = line.split(QLatin1Char(' '));
    if (f[0] != QLatin1String("N") && f[0] != QLatin1String("P")) continue;
    setFirstWeekday(f[1].toInt());
    setToday(f[2]);
    owner.show(f[3].toInt(), periodStart(QStringLiteral("1999-01-01")),
               periodEnd(QStringLiteral("1999-01-01")));
    // The step starts from the period around today, so a wrong result here can also come from
    // showToday. With mode 3 and a day in June, N expects July and P expects May.
    control->showToday();  // the period containing the day
    if (f[0] == QLatin1String("N"))
      control->nextPeriod();
    else
      control->prevPeriod();
    expectPeriod(f[4], f[5], line);
    ++checked;
  }
  EXPECT_GT(checked, 10000);
}

TEST_F(PeriodFixture, ChoosingAModeKeepsAPastPeriodsPlace) {
  if (periodOracleLines().isEmpty()) GTEST_SKIP() << "/usr/bin/python3 with dateutil is missing";
  for (const QString& line : periodOracleLines()) {
    const QStringList f = line.split(QLatin1Char(' '));
    if (f[0] != QLatin1String("C")) continue;
    setFirstWeekday(f[1].toInt());
    setToday(f[2]);
    const QDateTime past = periodDay(f[4]);
    const KvHelper& h = *KvHelper::helper();
    // Puts the owner on the whole past month around field 4; the newly chosen mode must then land
    // near that month and not near today.
    owner.show(3, h.getFirstDayOfMonthForDate(past),
               h.getLastDayTimeOfDay(h.getLastDayOfMonthForDate(past)));
    KvMenuItem item;
    // The tag carries the mode, so an item with nothing but a tag is enough to stand for a menu
    // choice.
    item.setTag(f[3].toInt());
    control->setTimePeriod(&item);
    EXPECT_EQ(owner.mode, f[3].toInt());
    expectPeriod(f[5], f[6], line);
  }
}

TEST_F(PeriodFixture, CustomPeriodsKeepTheirLength) {
  if (periodOracleLines().isEmpty()) GTEST_SKIP() << "/usr/bin/python3 with dateutil is missing";
  setFirstWeekday(2);
  for (const QString& line : periodOracleLines()) {
    const QStringList f = line.split(QLatin1Char(' '));
    if (f[0] != QLatin1String("X")) continue;
    const QDateTime start = periodStart(f[2]);
    const QDateTime end =
        periodEnd(QDate::fromString(f[2], Qt::ISODate).addDays(f[3].toInt()).toString(Qt::ISODate));
    owner.show(-1, start, end);
    control->nextPeriod();
    expectPeriod(f[4], f[5], line);
    // Puts the original range back, because nextPeriod has moved it and the backward step is
    // expected from the same start.
    owner.show(-1, start, end);
    control->prevPeriod();
    expectPeriod(f[6], f[7], line);
  }
  // The date fields: a start on or after the end's day moves the end along, and the other way.
  setToday(QStringLiteral("2024-06-15"));
  // The calls that follow build on each other. Moving the start to 03-12 keeps it before the end,
  // so the end stays at 03-19 and the range now spans seven days from first to last.
  owner.show(-1, periodStart(QStringLiteral("2024-03-10")),
             periodEnd(QStringLiteral("2024-03-19")));
  ASSERT_NE(control->startDateTextView(), nullptr);
  control->dateViewDidChangeDateWithStringValue(*control->startDateTextView(),
                                                periodDay(QStringLiteral("2024-03-12")), QString());
  expectPeriod(QStringLiteral("2024-03-12"), QStringLiteral("2024-03-19"), QStringLiteral("start"));
  // 03-25 lies after the end 03-19, so the end moves along with the distance kept: 03-25 plus 7
  // days is 04-01.
  control->dateViewDidChangeDateWithStringValue(*control->startDateTextView(),
                                                periodDay(QStringLiteral("2024-03-25")), QString());
  expectPeriod(QStringLiteral("2024-03-25"), QStringLiteral("2024-04-01"),
               QStringLiteral("start after"));
  // The mirrored case: 03-20 lies before the start 03-25, so the start becomes 03-20 minus 7 days,
  // 03-13.
  control->dateViewDidChangeDateWithStringValue(*control->endDateTextView(),
                                                periodDay(QStringLiteral("2024-03-20")), QString());
  expectPeriod(QStringLiteral("2024-03-13"), QStringLiteral("2024-03-20"),
               QStringLiteral("end before"));
  // Today keeps the length and ends today.
  control->showToday();
  expectPeriod(QStringLiteral("2024-06-08"), QStringLiteral("2024-06-15"), QStringLiteral("today"));
}

TEST_F(PeriodFixture, WithoutAPeriodOrDelegateNothingIsProposed) {
  owner.show(0, QDateTime(), QDateTime());
  // Cleared so that the check counts just the two steps below.
  owner.proposals = 0;
  control->prevPeriod();
  control->nextPeriod();
  EXPECT_EQ(owner.proposals, 0);
  setFirstWeekday(2);
  control->showToday();  // mode 0 with the current week
  EXPECT_EQ(owner.mode, 0);
  expectPeriod(QStringLiteral("2024-06-10"), QStringLiteral("2024-06-16"), QStringLiteral("week"));
  // The follow switch: on moves to the current period, off leaves it.
  owner.show(3, periodStart(QStringLiteral("2023-01-01")), periodEnd(QStringLiteral("2023-01-31")));
  control->toggleAutoUpdatePeriodMode();
  EXPECT_TRUE(owner.autoActive);
  expectPeriod(QStringLiteral("2024-06-01"), QStringLiteral("2024-06-30"),
               QStringLiteral("follow"));
  // show leaves autoActive on, so the next toggle switches it off. The range is set back to
  // January 2023 to reveal an unwanted jump to today.
  owner.show(3, periodStart(QStringLiteral("2023-01-01")), periodEnd(QStringLiteral("2023-01-31")));
  control->toggleAutoUpdatePeriodMode();
  EXPECT_FALSE(owner.autoActive);
  EXPECT_EQ(owner.start, periodStart(QStringLiteral("2023-01-01")));
}

TEST_F(PeriodFixture, LayoutOfTheControl) {
  EXPECT_EQ(KvTimeGuiCtrl::neededSize(), QSizeF(400, 44));
  for (const bool custom : {false, true}) {
    SCOPED_TRACE(custom);
    owner.show(custom ? -1 : 3, periodStart(QStringLiteral("2024-06-01")),
               periodEnd(QStringLiteral("2024-06-30")));
    // The width of the today button depends on its text and font, so the expected frames are
    // worked out from it instead of being fixed numbers.
    const double t = std::ceil(control->todayButton()->neededSize().width());
    EXPECT_EQ(control->prevPeriodButton()->frame(), QRectF(0, 0, 22, 44));
    EXPECT_EQ(control->nextPeriodButton()->frame(), QRectF(378, 0, 22, 44));
    EXPECT_EQ(control->todayButton()->frame(), QRectF(22, 22, t, 22));
    ASSERT_NE(control->autoUpdatePeriodButton(), nullptr);
    EXPECT_EQ(control->autoUpdatePeriodButton()->frame(), QRectF(356, 22, 22, 22));
    // Fills the lower row between the today and follow buttons. With t = 50 it starts at 72 and is
    // 284 wide, ending at 356, where the follow button begins.
    EXPECT_EQ(control->periodModusButton()->frame(), QRectF(22 + t, 22, 400 - 44 - t - 22, 22));
    if (!custom) {
      EXPECT_EQ(control->periodDescLabel()->frame(), QRectF(22, 0, 356, 22));
      EXPECT_EQ(control->startDateTextView(), nullptr);
    } else {
      ASSERT_NE(control->startDateTextView(), nullptr);
      EXPECT_EQ(control->periodDescLabel()->text(), kvp::tr("_TIME_PERIOD_TO"));
      const double l = control->periodDescLabel()->frame().width();
      // Both date fields get the same whole width, so a pixel may stay free before the right
      // arrow. With l = 25, 331 / 2 is cut to 165 and the end field stops at 377.
      const double q = std::floor((356 - l) * 0.5);
      EXPECT_EQ(control->startDateTextView()->frame(), QRectF(22, 0, q, 22));
      EXPECT_EQ(control->endDateTextView()->frame(), QRectF(22 + q + l, 0, q, 22));
      EXPECT_EQ(control->startDateTextView()->date(), periodStart(QStringLiteral("2024-06-01")));
    }
  }
  owner.supportsAuto = false;
  control->updateFromTimeDelegate();
  EXPECT_EQ(control->autoUpdatePeriodButton(), nullptr);
  const double t = std::ceil(control->todayButton()->neededSize().width());
  // Without the follow button its 22 pixels go to the mode button, which now reaches the right
  // arrow at 378.
  EXPECT_EQ(control->periodModusButton()->frame(), QRectF(22 + t, 22, 400 - 44 - t, 22));
}

TEST_F(PeriodFixture, OnlyAReleaseOutsideInTheSameWindowCloses) {
  activate(window);
  KvView other(QRectF(0, 0, 100, 100));
  other.show();
  control->setClickOutsideCloses(true);
  ASSERT_TRUE(control->hasClickMonitor());
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(200, 20));  // inside
  EXPECT_EQ(owner.closes, 0);
  QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(50, 50));  // another window
  EXPECT_EQ(owner.closes, 0);
  // The control covers x 10 to 410 and y 10 to 54 of the window, so this point misses it. A click
  // is a press and a release, yet it must close just once.
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(450, 80));  // outside, same window
  EXPECT_EQ(owner.closes, 1);
  QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(5, 90));
  EXPECT_EQ(owner.closes, 2);
  control->hideTimePeriodCtrl();
  EXPECT_FALSE(control->hasClickMonitor());
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(450, 80));
  EXPECT_EQ(owner.closes, 2);
}

// The owner's toggle button (and what lies inside it) is no click outside: the button's own
// action hides the control, which a close just before would turn into showing it again.
TEST_F(PeriodFixture, AClickOnTheOwnersToggleButtonIsNoClickOutside) {
  activate(window);
  // Lies outside the control's frame, so only viewToIgnoreTouch can keep a click here from
  // closing.
  KvView toggle(QRectF(420, 60, 40, 30));
  window.addSubview(&toggle);
  KvView icon(QRectF(5, 5, 20, 20));
  toggle.addSubview(&icon);
  toggle.show();
  icon.show();
  owner.ignored = &toggle;
  control->setClickOutsideCloses(true);
  // The icon ends at (25, 25), so this click hits the toggle itself; the next one goes to the
  // child, which must be ignored as well.
  QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(35, 25));
  QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(owner.closes, 0);
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 80));
  EXPECT_EQ(owner.closes, 1);
}

// A control made inside a view that is not shown yet waits for showTimePeriodCtrl: it does not
// come up, empty, when its view shows.
TEST_F(PeriodFixture, AControlMadeBeforeItsViewShowsStaysHidden) {
  KvView pane(QRectF(0, 0, 500, 200));
  auto* waiting = new KvTimeGuiCtrl(QRectF(0, 0, 100, 100), &pane);
  waiting->setTime_delegate(&owner);
  waiting->setClickOutsideCloses(true);
  // Qt shows the children of a widget with it unless they were hidden explicitly, so this is the
  // step that could bring the control up too early.
  pane.show();
  EXPECT_FALSE(waiting->isVisible());
  EXPECT_FALSE(waiting->isShowing());
  EXPECT_FALSE(waiting->hasClickMonitor());
  waiting->showTimePeriodCtrl();
  EXPECT_TRUE(waiting->isShowing());
  EXPECT_NE(waiting->periodModusButton(), nullptr);
}

// ---- The bar ----------------------------------------------------------------------------------

TEST_F(PeriodFixture, TheBarIncludesDatesLikeTheOracle) {
  if (periodOracleLines().isEmpty()) GTEST_SKIP() << "/usr/bin/python3 with dateutil is missing";
  setFirstWeekday(2);
  KvTimePeriodContentBarCtrl bar(QRectF(0, 0, 200, 22));
  BarOwner barOwner;
  bar.setDelegate(&barOwner);
  for (const QString& line : periodOracleLines()) {
    const QStringList f = line.split(QLatin1Char(' '));
    if (f[0] != QLatin1String("I")) continue;
    setToday(f[2]);
    bar.setTimePeriod(bar.timePeriodMenu()->itemWithTag(f[3].toInt()));
    // Choosing a kind keeps the place of the earlier period, which here stems from the previous
    // record; this moves the bar to the period around today.
    bar.showToday();
    const int before = barOwner.changes;
    bar.configureDateRangeToIncludeDate(bar.minDate());  // inside: nothing
    EXPECT_EQ(barOwner.changes, before);
    // Passes a moment one hour into the day, so the bar has to widen or move to whole days by
    // itself.
    bar.configureDateRangeToIncludeDate(periodDay(f[4]).addSecs(3600));
    EXPECT_EQ(barOwner.min, periodStart(f[5])) << line.toStdString();
    EXPECT_EQ(barOwner.max, periodEnd(f[6])) << line.toStdString();
  }
}

TEST_F(PeriodFixture, TheBarRemembersItsKindAndStepsLikeTheControl) {
  setFirstWeekday(2);
  setToday(QStringLiteral("2024-02-10"));
  KvTimePeriodContentBarCtrl bar(QRectF(0, 0, 200, 22));
  EXPECT_EQ(bar.periodType(), 4);  // first use: the quarter
  EXPECT_EQ(bar.minDate(), periodStart(QStringLiteral("2024-01-01")));
  EXPECT_EQ(bar.maxDate(), periodEnd(QStringLiteral("2024-03-31")));
  BarOwner barOwner;
  bar.setDelegate(&barOwner);
  // Attaching a delegate reports the current range at once, without any user action.
  EXPECT_EQ(barOwner.changes, 1);
  bar.prevPeriod();
  EXPECT_EQ(barOwner.min, periodStart(QStringLiteral("2023-10-01")));
  EXPECT_EQ(barOwner.max, periodEnd(QStringLiteral("2023-12-31")));
  // Going from the quarter October to December 2023 to months keeps the place: the month starts
  // where the quarter did, in October.
  bar.setTimePeriod(bar.timePeriodMenu()->itemWithTag(3));
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().integerForKey(
                KvTimePeriodContentBarCtrl::searchPeriodModeKey()),
            3);
  EXPECT_EQ(barOwner.min, periodStart(QStringLiteral("2023-10-01")));
  bar.showToday();
  bar.nextPeriod();
  EXPECT_EQ(barOwner.min, periodStart(QStringLiteral("2024-03-01")));
  EXPECT_EQ(barOwner.max, periodEnd(QStringLiteral("2024-03-31")));
  EXPECT_FALSE(bar.prevButton()->isHidden());
  // All transactions: no dates, no arrows, the name; going to today keeps it.
  bar.setTimePeriod(bar.timePeriodMenu()->itemWithTag(0));
  EXPECT_FALSE(barOwner.min.isValid());
  EXPECT_FALSE(barOwner.max.isValid());
  EXPECT_TRUE(bar.prevButton()->isHidden());
  EXPECT_EQ(bar.periodLabel()->text(), kvp::tr("_ALL_TRANSACTIONS"));
  bar.showToday();
  EXPECT_FALSE(barOwner.min.isValid());
  // One call for each showToday on this bar, the one without dates included.
  EXPECT_EQ(barOwner.nearest, 2);
  // A new bar takes the remembered kind; the user may be kept from changing it.
  KvTimePeriodContentBarCtrl second(QRectF(0, 0, 200, 22));
  EXPECT_EQ(second.periodType(), 0);
  // Leaves kind 0 first, because that kind hides the arrows anyway and the check would then prove
  // nothing.
  second.setTimePeriod(second.timePeriodMenu()->itemWithTag(2));
  second.setUserCanChangePeriod(false);
  EXPECT_TRUE(second.prevButton()->isHidden());
  // A date outside the current range makes the bar move, and that update must not bring the arrows
  // back.
  second.configureDateRangeToIncludeDate(periodDay(QStringLiteral("2025-01-01")));
  EXPECT_TRUE(second.prevButton()->isHidden());
  // The arrows' triangles.
  EXPECT_LT(bar.prevButton()->trianglePolygon()[2].x(), bar.prevButton()->trianglePolygon()[0].x());
  EXPECT_GT(bar.nextButton()->trianglePolygon()[2].x(), bar.nextButton()->trianglePolygon()[0].x());
}
