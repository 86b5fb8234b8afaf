/*
 * Checks a calendar picker layer together with the day grid, month and year switchers, flip
 * transform and text layer it is drawn with. Most tests build a CalendarFixture, change the date
 * by a setter, a step or a click, move the clock by hand, and read cells, titles and the highlight
 * back from the grid. The first two tests compare with lines printed by a python script, which
 * runs once and is shared by both. The last tests leave the fixture aside and look at the
 * transform itself or at rendered pixels.
 */
#include "KvCalendarLayer.h"
#include "KvCalendarLayerDelegateProtocol.h"
#include "KvCalendarView.h"
#include "KvColor.h"
#include "KvDayLayer.h"
#include "KvFlipAnimation.h"
#include "KvHelper.h"
#include "KvSwitchLayer.h"
#include "KvTextLayer.h"
#include "ToolkitTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// The argument order turns round here: callers give year, month, day, while the helper wants day,
// month, year.
QDateTime calendarTestDay(int year, int month, int day) {
  return KvHelper::helper()->getDateForDayMonthYear(day, month, year);
}

// Pads with zeros to a fixed width, so 5 March 2024 gives "2024-03-05" and can be compared as
// plain text with the oracle's dates. The time of day is left out.
QString calendarTestIso(const QDateTime& date) {
  const KvHelper& h = *KvHelper::helper();
  return QStringLiteral("%1-%2-%3")
      .arg(h.getYearOfDate(date), 4, 10, QLatin1Char('0'))
      .arg(h.getMonthOfDate(date), 2, 10, QLatin1Char('0'))
      .arg(h.getDayOfDate(date), 2, 10, QLatin1Char('0'));
}

// The oracle's lines (see fixtures/calendar_oracle.py), read once.
const QStringList& calendarOracleLines() {
  // Filled by the first caller; later calls get the same list, so the script's cost is paid once
  // per process.
  static const QStringList lines = [] {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KV_TEST_DATA_DIR "/fixtures/calendar_oracle.py")});
    // Blocks for up to two minutes. If the interpreter is missing or prints nothing, the list
    // stays empty and the callers skip; a list cut short fails the line counts at the end of each
    // test.
    python.waitForFinished(120000);
    return QString::fromUtf8(python.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }();
  return lines;
}

// Keeps the reported dates in order, so a test can check both that a pick was told once and that a
// step was not told at all.
class RecordingCalendarDelegate : public KvCalendarLayerDelegateProtocol {
 public:
  void calendarDateDidChange(const QDateTime& date) override { picked.push_back(date); }
  std::vector<QDateTime> picked;
};

// A calendar of the picker's size, laid out, on a clock the test moves.
struct CalendarFixture {
  // The weekday number is 1 for Sunday and 2 for Monday. The calendar gets a clock that captures
  // this and the address of the fixture's own delegate, so a fixture must stay where it was built:
  // a copy would share the calendar but not its time or its recorder.
  explicit CalendarFixture(const QDateTime& date, int firstWeekday = 2) {
    calendar = KvCalendarLayer::layerWithDate(date);
    calendar->setFirstWeekday(firstWeekday);
    calendar->setClock([this] { return time; });
    calendar->setCalendarLayerDelegate(&delegate);
    calendar->setFrame(QRectF(0, 0, 190, 145));
    calendar->layoutIfNeeded();
  }
  KvDayLayer& grid() const { return *calendar->dayLayer(); }
  // Takes a step, not an absolute time. The time moves first because the calendar's clock reads
  // it, then the grid is brought to it, and the layout comes last so that the test reads a settled
  // state.
  void advance(double seconds) {
    time += seconds;
    grid().advanceToTime(time);
    calendar->layoutIfNeeded();
  }
  // A point in the middle of a cell, in the grid's coordinates.
  QPointF cellCentre(int row, int column) const {
    // Row 0 holds the weekday names and rows 1 to 6 the days; columns run from 0 to 6.
    return grid().frameForRowColumn(row, column).center();
  }
  double time = 10.0;
  RecordingCalendarDelegate delegate;
  // Declared last and so released first, while the time and the delegate it was given still exist.
  std::shared_ptr<KvCalendarLayer> calendar;
};

// For a tile turning about its vertical axis, m11 is the cosine of the angle: 1 when it faces the
// viewer, 0 when it is edge-on. std::get throws if the presented value is not a transform.
double presentedCosine(kvp::Layer& layer, double time) {
  const auto value = layer.presentationValue(QStringLiteral("transform"), time);
  return std::get<QTransform>(value).m11();
}

}  // namespace

// Every month of 1900-2100, Sunday and Monday first: the 42 day cells and the cell of every
// date agree with python's calendar module.
TEST(KvCalendarLayerTest, MonthGridsMatchThePythonCalendarOracle) {
  const QStringList& lines = calendarOracleLines();
  if (lines.isEmpty()) GTEST_SKIP() << "/usr/bin/python3 with dateutil is missing";
  // Keyed by first weekday. One calendar per key goes through all its months and is kept for the
  // weekday names checked at the end.
  std::map<int, std::shared_ptr<CalendarFixture>> fixtures;
  int months = 0;
  for (const QString& line : lines) {
    const QStringList f = line.split(QLatin1Char(' '));
    // A "G" line holds the first weekday, the year, the month and then 42 day numbers from f[4]
    // on, with 0 for a blank cell.
    if (f[0] != QLatin1String("G")) continue;
    const int first = f[1].toInt(), year = f[2].toInt(), month = f[3].toInt();
    auto& fixture = fixtures[first];
    if (!fixture) fixture = std::make_shared<CalendarFixture>(calendarTestDay(2000, 1, 1), first);
    fixture->calendar->setOriginalDate(calendarTestDay(year, month, 1));
    fixture->calendar->setDate(calendarTestDay(year, month, 1));
    KvDayLayer& grid = fixture->grid();
    for (int cell = 0; cell < 42; ++cell) {
      // Cell 9 is row 2, column 2, and the last cell, 41, is row 6, column 6; the 1 added skips
      // the weekday row.
      const int row = 1 + cell / 7, column = cell % 7;
      const int expected = f[4 + cell].toInt();
      // A blank cell answers -1 and has an empty text. ASSERT ends the test at the first wrong
      // cell, so one bad month does not flood the log.
      ASSERT_EQ(grid.dayInMonthForRowAndColumn(row, column), expected == 0 ? -1 : expected)
          << line.toStdString() << " cell " << cell;
      ASSERT_EQ(grid.stringForRowAndColumn(row, column),
                expected == 0 ? QString() : QString::number(expected));
      if (expected == 0) continue;
      // Starts from an impossible cell, so a lookup that leaves its outputs untouched fails. This
      // is the way back from date to cell.
      int r = -1, c = -1;
      grid.rowColumnForDate(&r, &c, calendarTestDay(year, month, expected));
      ASSERT_EQ(r, row) << line.toStdString() << " day " << expected;
      ASSERT_EQ(c, column);
    }
    ++months;
  }
  // Two first weekdays, 201 years with both ends counted, 12 months: 4824 grids. Oracle output
  // that stops early fails here instead of passing with fewer months.
  EXPECT_EQ(months, 2 * 201 * 12);
  // Column 0 is the first weekday: Monday's short name with Monday first, Sunday's otherwise.
  const QLocale locale;
  // QLocale counts Monday as 1 and Sunday as 7, unlike the calendar's own 2 and 1.
  EXPECT_EQ(fixtures[2]->grid().stringForRowAndColumn(0, 0),
            locale.dayName(1, QLocale::ShortFormat));
  EXPECT_EQ(fixtures[2]->grid().stringForRowAndColumn(0, 6),
            locale.dayName(7, QLocale::ShortFormat));
  EXPECT_EQ(fixtures[1]->grid().stringForRowAndColumn(0, 0),
            locale.dayName(7, QLocale::ShortFormat));
}

// An "S" line holds a start date, a unit, a direction and the expected date. The hard cases for
// such steps are month ends: relativedelta cuts the day to fit, so 2024-01-31 plus one month is
// 2024-02-29.
TEST(KvCalendarLayerTest, MonthAndYearStepsMatchRelativedelta) {
  const QStringList& lines = calendarOracleLines();
  if (lines.isEmpty()) GTEST_SKIP() << "/usr/bin/python3 with dateutil is missing";
  int steps = 0;
  for (const QString& line : lines) {
    const QStringList f = line.split(QLatin1Char(' '));
    if (f[0] != QLatin1String("S")) continue;
    const QDate start = QDate::fromString(f[1], Qt::ISODate);
    CalendarFixture fixture(calendarTestDay(start.year(), start.month(), start.day()));
    // The same two methods serve months and years; the switcher passed as sender decides which of
    // them moves.
    const KvSwitchLayer* sender = f[2] == QLatin1String("months")
                                      ? fixture.calendar->monthLayer().get()
                                      : fixture.calendar->yearLayer().get();
    if (f[3] == QLatin1String("+1"))
      fixture.calendar->nextPressed(sender);
    else
      fixture.calendar->previousPressed(sender);
    EXPECT_EQ(calendarTestIso(fixture.calendar->date()), f[4]) << line.toStdString();
    // Stepping changes the date without telling the delegate; in these tests it hears of clicked
    // days.
    EXPECT_TRUE(fixture.delegate.picked.empty());
    ++steps;
  }
  EXPECT_EQ(steps, 36);
}

TEST(KvCalendarLayerTest, ClicksOnWeekdaysAndBlanksDoNothingAndADayIsPicked) {
  // March 2024 starts on a Friday: with Monday first, row 1 has four blanks.
  CalendarFixture fixture(calendarTestDay(2024, 3, 15));
  KvDayLayer& grid = fixture.grid();
  // In turn a weekday name, a blank before the 1st and a blank after the 31st, which sits in row
  // 5, column 6.
  grid.selectionUpAtPoint(fixture.cellCentre(0, 3));
  grid.selectionUpAtPoint(fixture.cellCentre(1, 0));
  grid.selectionUpAtPoint(fixture.cellCentre(6, 6));
  EXPECT_TRUE(fixture.delegate.picked.empty());
  EXPECT_EQ(calendarTestIso(fixture.calendar->date()), QStringLiteral("2024-03-15"));

  // Row 1 ends with 3 March, so row 2 starts at the 4th and its column 2 is the 6th.
  grid.selectionUpAtPoint(fixture.cellCentre(2, 2));  // Wednesday 6 March
  ASSERT_EQ(fixture.delegate.picked.size(), 1u);
  EXPECT_EQ(calendarTestIso(fixture.delegate.picked[0]), QStringLiteral("2024-03-06"));
  EXPECT_EQ(grid.selectedRow(), 2);
  EXPECT_EQ(grid.selectedColumn(), 2);
  EXPECT_FALSE(grid.isFlipping());  // same month: the highlight only slides
  // The highlight is a sublayer of the grid, so its frame can be compared directly with a cell's.
  EXPECT_EQ(grid.selectionLayer()->superlayer(), &grid);
  EXPECT_EQ(grid.selectionLayer()->frame(), grid.frameForRowColumn(2, 2));

  // The same date again changes nothing; another month flips and hides the highlight.
  fixture.calendar->setDate(fixture.calendar->date());
  EXPECT_FALSE(grid.isFlipping());
  fixture.calendar->nextPressed(fixture.calendar->monthLayer().get());
  EXPECT_TRUE(grid.isFlipping());
  EXPECT_EQ(grid.selectionLayer()->opacity(), 0.0);
  // The title already reads April while the grid is still turning.
  EXPECT_EQ(fixture.calendar->monthLayer()->text(),
            fixture.calendar->currentLocale().standaloneMonthName(4));
  // Two seconds is well past the 1.11 s at which the flip test below finds the turn over.
  fixture.advance(2.0);
  EXPECT_EQ(grid.selectionLayer()->superlayer(), nullptr);
  // A day picked in another month is told but shows no highlight.
  grid.selectionUpAtPoint(fixture.cellCentre(2, 0));
  EXPECT_EQ(fixture.delegate.picked.size(), 2u);
  EXPECT_EQ(grid.selectionLayer()->superlayer(), nullptr);
  fixture.calendar->previousPressed(fixture.calendar->monthLayer().get());
  fixture.advance(2.0);
  EXPECT_EQ(grid.selectionLayer()->superlayer(), &grid);
}

// Russian and Polish inflect month names: beside a day number January is "января" or "stycznia",
// but a title standing alone needs the base form.
TEST(KvCalendarLayerTest, TheMonthTitleIsTheStandAloneName) {
  const struct {
    const char* locale;
    int month;
  } cases[] = {{"ru_RU", 1}, {"pl_PL", 1}, {"de_DE", 3}, {"en_US", 12}};
  for (const auto& c : cases) {
    CalendarFixture fixture(calendarTestDay(2024, c.month, 10));
    const QLocale locale(QString::fromLatin1(c.locale));
    fixture.calendar->setCurrentLocale(locale);
    EXPECT_EQ(fixture.calendar->monthStringForDate(fixture.calendar->date()),
              locale.standaloneMonthName(c.month, QLocale::LongFormat))
        << c.locale;
  }
  // The loop takes its expected names from QLocale too, so these lines pin the actual words.
  EXPECT_EQ(QLocale(QStringLiteral("ru_RU")).standaloneMonthName(1), QString::fromUtf8("январь"));
  EXPECT_EQ(QLocale(QStringLiteral("pl_PL")).standaloneMonthName(1), QString::fromUtf8("styczeń"));
}

// The cascade on the layer clock: the top-left day is edge-on after 0.05 + 0.25 s, every tile
// shows the new month after 0.85 s, and the highlight is back after the last tile's turn.
TEST(KvCalendarLayerTest, TheFlipRunsOnTheLayerClock) {
  CalendarFixture fixture(calendarTestDay(2024, 5, 20));
  KvDayLayer& grid = fixture.grid();
  const double t0 = fixture.time;
  const QString oldFirst = grid.tileLayerArray()[7]->text();
  // Three presses at one clock time: the later ones interrupt a turn already begun. The result is
  // one month forward, and all offsets below count from t0.
  fixture.calendar->nextPressed(fixture.calendar->monthLayer().get());  // June 2024
  fixture.calendar->previousPressed(fixture.calendar->monthLayer().get());
  fixture.calendar->nextPressed(fixture.calendar->monthLayer().get());
  ASSERT_TRUE(grid.isFlipping());
  EXPECT_EQ(grid.selectionLayer()->opacity(), 0.0);

  // Just short of the first tile's delay of 0.05 s, so it still lies flat. Tile 7 is row 1, column
  // 0, since the index is 7 * row + column.
  fixture.advance(0.049);
  EXPECT_NEAR(presentedCosine(*grid.tileLayerArray()[7], fixture.time), 1.0, 1e-9);
  fixture.advance(0.30 - 0.049);
  // The tolerance is wider than for a flat tile: near edge-on the cosine changes as fast as the
  // angle, so rounding in the clock shows in full.
  EXPECT_NEAR(presentedCosine(*grid.tileLayerArray()[7], fixture.time), 0.0, 1e-6);
  EXPECT_NE(presentedCosine(*grid.tileLayerArray()[48], fixture.time), 0.0);
  EXPECT_EQ(grid.tileLayerArray()[48]->text(), QString());  // 31 May sat there; not turned yet
  (void)oldFirst;

  fixture.advance(0.851 - 0.30);
  // Starts at 7 to pass over the weekday names.
  for (int i = 7; i < 49; ++i)
    EXPECT_EQ(grid.tileLayerArray()[size_t(i)]->text(), grid.stringForRowAndColumn(i / 7, i % 7))
        << "tile " << i;
  EXPECT_TRUE(grid.isFlipping());
  // The last tile has just passed edge-on at 0.85 s; another 0.25 s for its second half ends the
  // turn at 1.10 s.
  fixture.advance(1.11 - 0.851);
  EXPECT_FALSE(grid.isFlipping());
  // Opacity and parent are separate: the turn hides the highlight by opacity, while being detached
  // from the grid means that this month shows none.
  EXPECT_EQ(grid.selectionLayer()->opacity(), 1.0);
  EXPECT_EQ(grid.selectionLayer()->superlayer(), nullptr);  // June is not the original month
  EXPECT_NEAR(presentedCosine(*grid.tileLayerArray()[48], fixture.time), 1.0, 1e-9);
  EXPECT_NEAR(t0 + 1.11, fixture.time, 1e-9);
}

TEST(KvCalendarLayerTest, TheFlipTransformHasDepth) {
  // The angle is in radians. A point is divided by 1 + m13 * x, with m13 about -0.0048, so at
  // height 10 the edge at x = -20 lands near 9.1 and the one at x = 20 near 11.1.
  const QTransform half = KvFlipAnimation::rotationTransform(KvFlipAnimation::Axis::Y, -0.5, -0.01);
  EXPECT_NEAR(half.m11(), std::cos(-0.5), 1e-12);
  EXPECT_NEAR(half.m13(), 0.01 * std::sin(-0.5), 1e-12);
  EXPECT_TRUE(half.m22() == 1.0);
  // The two edges of a turning tile recede differently: one edge shrinks, the other grows.
  const QPointF left = half.map(QPointF(-20, 10));
  const QPointF right = half.map(QPointF(20, 10));
  EXPECT_NE(std::abs(left.y()), std::abs(right.y()));
}

TEST(KvCalendarLayerTest, TheSelectionFillsItsTileAtBothRatios) {
  // Replaces the current date for the whole process, so the picture does not depend on the day of
  // the run; the last line of the test takes it back.
  KvHelper::setCurrentDateProviderForTesting([] { return calendarTestDay(2024, 6, 15); });
  auto calendar = KvCalendarLayer::layerWithDate(calendarTestDay(2024, 6, 26));  // row 5
  calendar->setFirstWeekday(2);
  KvCalendarView view(QRect(0, 0, 190, 145), calendar);
  view.setClockTime(1e6);
  view.setClockTime(1e6 + 1);  // the switchers' text flips are over
  calendar->layoutIfNeeded();
  const KvDayLayer& grid = *calendar->dayLayer();
  ASSERT_EQ(grid.selectedRow(), 5);
  const QRectF cell = grid.frameForRowColumn(grid.selectedRow(), grid.selectedColumn());
  // The grid sits at (5, 26) in the flipped calendar, which fills the view.
  const QPointF probe(5 + cell.left() + 2.5, 26 + cell.center().y());
  const QColor expected = KvColor::kavaroOrganizerSelectionColor().systemColor();
  for (const double ratio : {1.0, 2.0}) {
    const QImage image = renderAtRatio(view, ratio);
    // Probes are in points and the image in device pixels, hence the factor.
    const QColor seen = image.pixelColor((probe * ratio).toPoint());
    EXPECT_TRUE(near(seen, expected, 12)) << ratio << " " << seen.name().toStdString();
    const QColor outside =
        image.pixelColor((QPointF(5 + cell.left() - 1.5, probe.y()) * ratio).toPoint());
    EXPECT_FALSE(near(outside, expected, 12)) << ratio;
  }
  KvHelper::setCurrentDateProviderForTesting(nullptr);
}

// A turning tile draws its day text from an image of it: at the very start of a turn (a
// projective transform that is all but the identity) it must look as the straight drawing does,
// upright and in place, in both y orientations and at both ratios.
TEST(KvCalendarLayerTest, ATurningTilesTextLooksAsWhenStill) {
  KvTextLayer tile;
  tile.setDrawFlipped(true);
  tile.setCachesContents(false);
  tile.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
  tile.setTextColor(KvColor::blackColor());
  tile.setFrame(QRectF(0, 0, 40, 24));
  tile.setText(QStringLiteral("27"));
  // The 1e-9 is big enough for Qt to class the transform as projective, yet at x = 40 it shifts a
  // point by less than a hundred-thousandth of a pixel.
  const QTransform barelyTurning(1, 0, 1e-9, 0, 1, 0, 0, 0, 1);
  ASSERT_FALSE(barelyTurning.isAffine());
  for (const double ratio : {1.0, 2.0}) {
    for (const bool yUp : {true, false}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio << (yUp ? " y-up" : " y-down"));
      const auto draw = [&](const QTransform& turn) {
        QImage image(int(40 * ratio), int(24 * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Maps y to 24 - y, which puts the origin at the bottom left.
        if (yUp) {
          painter.translate(0, 24);
          painter.scale(1, -1);
        }
        // The true combines the turn with the y-up mapping; without it the mapping would be
        // replaced and both orientations would draw alike.
        painter.setWorldTransform(turn, true);
        tile.drawInContext(painter);
        return image;
      };
      const QImage still = draw(QTransform());
      const QImage turning = draw(barelyTurning);
      int ink = 0;
      int differing = 0;
      for (int y = 0; y < still.height(); ++y) {
        for (int x = 0; x < still.width(); ++x) {
          const QColor a = still.pixelColor(x, y);
          if (a.lightness() < 128) ++ink;
          if (!near(a, turning.pixelColor(x, y), 48)) ++differing;
        }
      }
      // Guards against two empty images agreeing. The floor grows with the pixel count: 10 dark
      // pixels at ratio 1, 40 at ratio 2.
      EXPECT_GT(ink, 10 * ratio * ratio);
      // Allows one differing pixel for every 20 dark ones, rounded down: 45 dark pixels allow 2.
      // Text that is mirrored or out of place would differ in far more.
      EXPECT_LE(differing, ink / 20);
    }
  }
}
