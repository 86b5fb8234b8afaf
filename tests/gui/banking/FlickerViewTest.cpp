/*
 * Tests the stepper that runs through the frames of a flickering bar code and the view that paints
 * them. The stepper is checked first without a widget: its frame order, its speed limits and the
 * limit set by the display. The view tests mostly call timerFired themselves instead of waiting,
 * then read colours from a rendered image at computed points. The last one turns the painted bars
 * back into half-bytes and compares them with the challenge's code and with hbci4java's answers.
 * The oracle files have relative paths, so the tests must run from the folder that contains tests.
 */
#include "KvHBCI_HHD_UC_Challenge.h"
#include "KvHbciFlickerStepper.h"
#include "KvHbciOpticalTANChallengeView.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <optional>
#include <vector>

namespace {

using Steps = std::vector<std::pair<int, int>>;

// Records the state after each step, so the starting state (0, 0) isn't the first pair.
Steps stepsOf(int n, int count) {
  KvHbciFlickerStepper stepper;
  stepper.startSequence(n);
  Steps steps;
  for (int i = 0; i < count; ++i) {
    stepper.step();
    steps.emplace_back(stepper.frameNumber(), stepper.halfByteNumber());
  }
  return steps;
}

// Filled with transparent, so that the corners the view leaves unpainted can be told from its
// black field.
QImage render(KvHbciOpticalTANChallengeView& view, double ratio) {
  QImage image((view.size() * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Takes view coordinates and scales them to device pixels, so the callers use the same points at
// both ratios. The colour limits leave room for smoothed edges, but the pixel must be opaque.
bool isWhite(const QImage& image, double x, double y) {
  const double r = image.devicePixelRatio();
  const QColor c = image.pixelColor(int(x * r), int(y * r));
  return c.alpha() == 255 && c.red() > 230 && c.green() > 230 && c.blue() > 230;
}
// The alpha test is essential here: a fully transparent pixel also has red, green and blue of 0
// and would otherwise count as black.
bool isBlack(const QImage& image, double x, double y) {
  const double r = image.devicePixelRatio();
  const QColor c = image.pixelColor(int(x * r), int(y * r));
  return c.alpha() == 255 && c.red() < 25 && c.green() < 25 && c.blue() < 25;
}
bool isClear(const QImage& image, double x, double y) {
  const double r = image.devicePixelRatio();
  return image.pixelColor(int(x * r), int(y * r)).alpha() < 40;
}

// A file that can't be opened fails the test and gives an empty list, without stopping the caller.
// Empty lines are dropped at the end alone; one in the middle stays, because the two oracle files
// are matched by line index.
QList<QByteArray> oracleLines(const char* name) {
  QFile file(QStringLiteral("tests/hbci/dialog/oracle/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  QList<QByteArray> result = file.readAll().split('\n');
  while (!result.isEmpty() && result.last().isEmpty()) result.removeLast();
  return result;
}

}  // namespace

TEST(FlickerStepper, StepSequences) {
  EXPECT_EQ(stepsOf(0, 3), (Steps{{0, 0}, {0, 0}, {0, 0}}));
  // A code of n half-bytes repeats after 2n steps, and the half-byte is the frame number divided
  // by 2, rounded down. With n = 5, frame 9 shows half-byte 4, the tenth step returns to frame 0
  // and the eleventh gives (1, 0) again. With n = 0 the stepper stays where it is.
  EXPECT_EQ(stepsOf(1, 4), (Steps{{1, 0}, {0, 0}, {1, 0}, {0, 0}}));
  EXPECT_EQ(
      stepsOf(5, 11),
      (Steps{
          {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {0, 0}, {1, 0}}));
  // The clock bar is white on even steps; the data bars are the value's bits.
  using Bars = std::array<bool, 5>;
  EXPECT_EQ(KvHbciFlickerStepper::whiteBars(0, 0), (Bars{true, false, false, false, false}));
  EXPECT_EQ(KvHbciFlickerStepper::whiteBars(1, 15), (Bars{false, true, true, true, true}));
  // The lowest bit comes first after the clock: 5 is 1 + 4, so the first and third data bars are
  // white. Frame 2 is even, so the clock is white too.
  EXPECT_EQ(KvHbciFlickerStepper::whiteBars(2, 5), (Bars{true, true, false, true, false}));
}

TEST(FlickerStepper, SpeedStepsAndClamps) {
  struct Case {
    const char* name;
    std::optional<double> start;  // none: no timer
    bool faster;
    int presses;
    std::vector<double> expected;
  };
  // Faster multiplies the interval by 0.75 and slower by 1.25, within 0.025 to 0.25 seconds. From
  // 0.05, three presses of faster give 0.0375, 0.028125 and 0.02109, and the last is raised to
  // 0.025. Without a timer the count starts from 0.025, so slower gives 0.03125.
  const Case cases[] = {
      {"faster from 0.05", 0.05, true, 4, {0.0375, 0.028125, 0.025, 0.025}},
      {"slower from 0.05",
       0.05,
       false,
       9,
       {0.0625, 0.078125, 0.09765625, 0.1220703125, 0.152587890625, 0.19073486328125,
        0.2384185791015625, 0.25, 0.25}},
      {"faster without timer", std::nullopt, true, 1, {0.025}},
      {"slower without timer", std::nullopt, false, 1, {0.03125}},
      {"faster at the clamp", 0.025, true, 1, {0.025}},
      {"slower at the clamp", 0.25, false, 1, {0.25}},
      {"a stored 0.3 is clamped", 0.3, false, 1, {0.25}},
      {"a stored 0.01 is clamped", 0.01, true, 1, {0.025}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvHbciFlickerStepper stepper;
    if (c.start) stepper.restartWithInterval(*c.start);
    for (int i = 0; i < c.presses; ++i) {
      c.faster ? stepper.faster() : stepper.slower();
      // Stops before the next line reads an interval that isn't there, which matters for the cases
      // that start without a timer.
      ASSERT_TRUE(stepper.interval());
      EXPECT_DOUBLE_EQ(*stepper.interval(), c.expected[size_t(i)]) << i;
    }
  }
  // Starting a sequence with no timer sets the default of 0.05, and stop() drops the interval
  // altogether instead of keeping it for later.
  KvHbciFlickerStepper fresh;
  fresh.startSequence(3);
  EXPECT_DOUBLE_EQ(*fresh.interval(), 0.05);
  fresh.restartWithInterval(0.1);
  fresh.startSequence(4);  // a new challenge keeps the running timer's interval
  EXPECT_DOUBLE_EQ(*fresh.interval(), 0.1);
  fresh.stop();
  EXPECT_FALSE(fresh.interval());
}

TEST(FlickerStepper, DisplayFloor) {
  struct Case {
    double rate;
    double interval;
    double expected;
  };
  // A frame must last at least two refreshes: at 60 Hz that is 2/60 = 1/30, which raises 0.025 but
  // leaves 0.05 alone, and at 120 Hz it is 0.0167, below both. A rate of zero or less can't be
  // divided by in a useful way and gives the slowest interval, 0.25.
  const Case cases[] = {
      {60, 0.025, 1.0 / 30}, {60, 0.05, 0.05}, {120, 0.025, 0.025},
      {0, 0.025, 0.25},      {-1, 0.05, 0.25}, {30, 0.025, 2.0 / 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    KvHbciFlickerStepper stepper;
    stepper.restartWithInterval(c.interval);
    stepper.applyDisplayFloor(c.rate);
    EXPECT_DOUBLE_EQ(*stepper.interval(), c.expected);
  }
  KvHbciFlickerStepper idle;
  idle.applyDisplayFloor(60);
  EXPECT_FALSE(idle.interval());  // no timer, nothing to raise
}

TEST(FlickerView, TimerFollowsTheStepperAndTheDisplay) {
  KvHbciOpticalTANChallengeView view(QRectF(0, 0, 250, 140));
  EXPECT_FALSE(view.timerIsActive());
  EXPECT_EQ(view.timerIntervall(), 0);
  double rate = 60;
  // The source captures rate by reference, so changing the variable later acts like moving the
  // window to another display.
  view.setRefreshRateSource([&rate] { return rate; });
  // An interval set before there is a challenge is kept, and the timer starts with it once the
  // challenge arrives.
  view.setTimerIntervall(0.025);
  view.setHHD_UC_Challenge(std::make_shared<KvHBCI_HHD_UC_Challenge>(QByteArray("0040212")));
  EXPECT_TRUE(view.timerIsActive());
  EXPECT_DOUBLE_EQ(view.timerIntervall(), 0.025);
  view.show();  // in a window on a 60 Hz display
  EXPECT_DOUBLE_EQ(view.timerIntervall(), 1.0 / 30);
  rate = 120;
  // Set again because the floor just raises intervals: the 1/30 from the 60 Hz display would
  // otherwise remain.
  view.setTimerIntervall(0.025);
  view.checkRefreshRateAndUpdateTimerIfNeeded();
  EXPECT_DOUBLE_EQ(view.timerIntervall(), 0.025);
  // The Qt timer steps the code in the event loop.
  const int32_t before = view.stepper().frameNumber();
  QElapsedTimer clock;
  clock.start();
  // Ends at the first change of frame. The limit of five seconds keeps a timer that never fires
  // from hanging the test.
  while (view.stepper().frameNumber() == before && clock.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_NE(view.stepper().frameNumber(), before);
  view.setHHD_UC_Challenge(nullptr);
  EXPECT_FALSE(view.timerIsActive());
}

// The Part's coordinates: bars, field, triangles and a corner radius that does not scale.
TEST(FlickerView, PixelsOfBarsFieldAndTriangles) {
  struct Size {
    double w, h;
  };
  // The second size stretches the width and the third the height, so a mix-up of the horizontal
  // and vertical units shows.
  for (const Size size : {Size{250, 140}, Size{500, 140}, Size{250, 280}}) {
    for (const double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(QStringLiteral("%1x%2 @%3").arg(size.w).arg(size.h).arg(ratio).toStdString());
      KvHbciOpticalTANChallengeView view(QRectF(0, 0, size.w, size.h));
      view.resize(int(size.w), int(size.h));
      // The field is 62.5 by 35 units. At 250 by 140 both units are 4 pixels, so the margin m is
      // 5.25 and the bar width b is 42 - 2.625 = 39.375. The first bar's centre is then at x =
      // 5.25 + 19.6875 = 24.9375 and y = 70.
      const double ux = size.w / 62.5, uy = size.h / 35;
      const double m = 1.3125 * ux, b = 10.5 * ux - m / 2;
      auto barCentre = [&](int k) { return QPointF(m * (2 * k + 1) + k * b + b / 2, 17.5 * uy); };
      // Empty: black field and the two triangles only.
      QImage image = render(view, ratio);
      for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(isBlack(image, barCentre(k).x(), barCentre(k).y())) << k;
      EXPECT_TRUE(isWhite(image, m + b / 2, 2 * uy));
      EXPECT_TRUE(isWhite(image, size.w - m - b / 2, 2 * uy));
      EXPECT_TRUE(isBlack(image, m + b / 2, 5.6 * uy));  // below the tip
      // With radius 10 the corner's circle is centred at (10, 10). The point (4.5, 4.5) is about
      // 7.8 away and thus painted, while (1, 1) is about 12.7 away and stays clear. Neither point
      // scales with the view.
      EXPECT_TRUE(isBlack(image, 4.5, 4.5));             // inside a corner of radius 10
      EXPECT_TRUE(isClear(image, 1, 1));
      EXPECT_TRUE(isClear(image, size.w - 1, size.h - 1));
      // "0FF…": half-byte 1 is 15, shown on step 2 with the clock white.
      view.setHHD_UC_Challenge(std::make_shared<KvHBCI_HHD_UC_Challenge>(QByteArray("0040212")));
      image = render(view, ratio);
      EXPECT_TRUE(isWhite(image, barCentre(0).x(), barCentre(0).y()));
      for (int k = 1; k < 5; ++k) EXPECT_TRUE(isBlack(image, barCentre(k).x(), barCentre(k).y()));
      // Two ticks lead from frame 0 to frame 2, where the second half-byte appears and the clock
      // is white again.
      view.timerFired();
      view.timerFired();
      image = render(view, ratio);
      for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(isWhite(image, barCentre(k).x(), barCentre(k).y())) << k;
        // Bar edges: top 5 uy, bottom 30 uy, gaps black.
        EXPECT_TRUE(isWhite(image, barCentre(k).x(), 5 * uy + 1.5));
        // Above the first and last bar the triangles point at it.
        if (k > 0 && k < 4) EXPECT_TRUE(isBlack(image, barCentre(k).x(), 5 * uy - 1.5)) << k;
        EXPECT_TRUE(isWhite(image, barCentre(k).x(), 30 * uy - 1.5));
        EXPECT_TRUE(isBlack(image, barCentre(k).x(), 30 * uy + 1.5));
        // Neighbouring bars are 2m apart, so this point is the middle of the gap, or lies in the
        // right margin for the last bar.
        EXPECT_TRUE(isBlack(image, barCentre(k).x() + b / 2 + m, barCentre(k).y()));
      }
      // Frame 3 still shows half-byte 1: the clock turns black while the data bars stay white.
      view.timerFired();
      image = render(view, ratio);
      EXPECT_TRUE(isBlack(image, barCentre(0).x(), barCentre(0).y()));
      EXPECT_TRUE(isWhite(image, barCentre(4).x(), barCentre(4).y()));
    }
  }
}

// Every challenge of the oracle list, read back from the pixels of each step: the half-bytes
// rebuilt from the bars are the challenge's code, and where hbci4java read the challenge as a
// whole, its rendering of it.
TEST(FlickerView, FramesReadBackAgainstTheOracle) {
  const QList<QByteArray> challenges = oracleLines("challenges.txt");
  const QList<QByteArray> answers = oracleLines("flicker_answers.txt");
  ASSERT_EQ(challenges.size(), answers.size());
  // Guards against a shortened or missing list, with which the loop would pass after checking
  // little or nothing.
  ASSERT_GE(challenges.size(), 1000);
  KvHbciOpticalTANChallengeView view(QRectF(0, 0, 125, 70));
  view.resize(125, 70);
  // The bar positions come from the stepper's own geometry, so this test checks the order and
  // values of the bars; their places are checked by the pixel test above.
  const auto g = KvHbciFlickerStepper::geometryForBounds(QRectF(0, 0, 125, 70));
  QImage image(125, 70, QImage::Format_ARGB32_Premultiplied);
  int compared = 0;
  for (qsizetype i = 0; i < challenges.size(); ++i) {
    auto challenge = std::make_shared<KvHBCI_HHD_UC_Challenge>(challenges[i]);
    const QList<quint8> code = challenge->HHD_UC_data();
    if (code.isEmpty()) continue;
    view.setHHD_UC_Challenge(challenge);
    QString rebuilt;
    bool clockOk = true;
    // Each half-byte is painted twice, first with a white clock and then with a black one, so a
    // code of n half-bytes takes 2n steps. The frame is read before timerFired, which makes step 0
    // the starting frame.
    for (int step = 0; step < 2 * code.size(); ++step) {
      image.fill(Qt::transparent);
      QPainter painter(&image);
      view.drawFlickerInRect(painter, QRectF(0, 0, 125, 70));
      painter.end();
      bool white[5];
      for (int k = 0; k < 5; ++k)
        white[k] = image.pixelColor(g.bars[k].center().toPoint()).red() > 128;
      if (white[0] != (step % 2 == 0)) clockOk = false;
      // The data is read on the white clock alone, otherwise each digit would appear twice. The
      // bars weigh 1, 2, 4 and 8 from the left: the first and third white give 5, all four give F.
      if (step % 2 == 0)
        rebuilt += QString::number(int(white[1]) + 2 * white[2] + 4 * white[3] + 8 * white[4], 16)
                       .toUpper();
      view.timerFired();
    }
    EXPECT_TRUE(clockOk) << challenges[i].toStdString();
    EXPECT_EQ(view.stepper().frameNumber(), 0);  // the sequence starts again after 2n steps
    QString expected;
    for (const quint8 v : code) expected += QString::number(v, 16).toUpper();
    ASSERT_EQ(rebuilt, expected) << challenges[i].toStdString();
    // hbci4java's rendering, bytes high half first without the opening "0FF".
    const QList<QByteArray> fields = answers[i].split('\t');
    if (fields.size() != 8) continue;
    const int lc = fields[1].toInt();
    // Accepts an answer whose length plus a header of three or two characters covers the whole
    // challenge. The seven characters of 0040212 pass with 4 (4 + 3) or with 5 (5 + 2); otherwise
    // the challenge is left out of this comparison.
    if (lc + 3 != challenges[i].size() && lc + 2 != challenges[i].size()) continue;
    bool packed = false;
    // A lone minus doesn't count as digits. One field made up of digits is enough to leave the
    // challenge out.
    for (int d = 5; d < 8; ++d) {
      bool digits = fields[d] != "-";
      for (const char c : fields[d]) digits = digits && c >= '0' && c <= '9';
      packed = packed || digits;
    }
    if (packed) continue;
    QString theirs = QStringLiteral("0FF");
    const QString render = QString::fromLatin1(fields[2]);
    // Swaps the two characters of each pair, since the bars show the low half first: 1234 becomes
    // 2143. A single character left at the end is ignored.
    for (qsizetype j = 0; j + 1 < render.size(); j += 2)
      theirs += render.mid(j + 1, 1) + render.mid(j, 1);
    EXPECT_EQ(rebuilt, theirs) << challenges[i].toStdString();
    ++compared;
  }
  // Makes sure the conditions above haven't skipped nearly everything, which would leave the
  // comparison with hbci4java without meaning.
  EXPECT_GT(compared, 100);
}
