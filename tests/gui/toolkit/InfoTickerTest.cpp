// The information ticker: the queue and its timing, pass durations, font fitting, the scroll's
// place and speed (also across a resize), and the panel's pixels.
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "KvColor.h"
#include "KvInfoBackgroundLayer.h"
#include "KvInfoContextMessageLayer.h"
#include "KvInfoContextTextLayer.h"
#include "KvInfoView.h"
#include "KvInfoViewCtrl.h"
#include "ToolkitTestSupport.h"

namespace {

const QString kLong = QStringLiteral(
    "The statement of the savings account arrived and was booked into the database without "
    "questions");

QString presentedText(const KvInfoViewCtrl& ctrl) {
  const auto* message = ctrl.guiView()->currentMessageLayer();
  return message ? message->message() : QString();
}

double positionX(KvInfoContextTextLayer& text, double time) {
  const kvp::AnimationValue value = text.presentationValue(QStringLiteral("position"), time);
  const QPointF* point = std::get_if<QPointF>(&value);
  return point ? point->x() : text.position().x();
}

TEST(InfoTickerQueue, OrderTimesAndThePermanentText) {
  QWidget superview;
  superview.resize(300, 30);
  KvInfoViewCtrl ctrl(&superview);
  ctrl.setStandardObjectToShow(QStringLiteral("Kavaro - 1.0"));
  EXPECT_EQ(presentedText(ctrl), QStringLiteral("Kavaro - 1.0"));
  EXPECT_EQ(ctrl.guiView()->geometry(), QRect(0, 0, 300, 30));

  ctrl.showMessageAsTickerWithDuration(QString(), false, 2);  // ignored
  EXPECT_FALSE(ctrl.isTimerPending());
  ctrl.showMessageAsTickerWithDuration(QStringLiteral("one"), false, 2);
  EXPECT_TRUE(ctrl.isTimerPending());
  EXPECT_EQ(ctrl.timerInterval(), 0);  // the next turn of the run loop
  ctrl.showMessageAsTicker(QStringLiteral("two"), false);
  ctrl.showMessageAsTickerWithDuration(QStringLiteral("three"), false, 0);
  ASSERT_EQ(ctrl.messagesQueue().size(), 3u);
  EXPECT_EQ(ctrl.messagesQueue().front().message, QStringLiteral("three"));

  struct Step {
    QString shown;
    int interval;
  };
  const Step steps[] = {
      {QStringLiteral("one"), 2000}, {QStringLiteral("two"), 5000}, {QStringLiteral("three"), 0}};
  for (const Step& step : steps) {
    ctrl.presentNextMessageInInfoView();
    EXPECT_TRUE(ctrl.isShowingMessage());
    EXPECT_EQ(presentedText(ctrl), step.shown);
    EXPECT_EQ(ctrl.timerInterval(), step.interval) << step.shown.toStdString();
    if (step.shown == QLatin1String("one")) {
      // A new permanent text and a new message wait; the one on display stays.
      ctrl.setStandardObjectToShow(QStringLiteral("Kavaro - 2.0"));
      EXPECT_EQ(presentedText(ctrl), QStringLiteral("one"));
      EXPECT_EQ(ctrl.timerInterval(), 2000);
    }
  }
  ctrl.presentNextMessageInInfoView();
  EXPECT_FALSE(ctrl.isShowingMessage());
  EXPECT_FALSE(ctrl.isTimerPending());
  EXPECT_EQ(presentedText(ctrl), QStringLiteral("Kavaro - 2.0"));
}

TEST(InfoTickerQueue, CalculatedDurationsAndTheTimerFiring) {
  QWidget superview;
  superview.resize(300, 30);
  KvInfoViewCtrl ctrl(&superview);
  ctrl.showMessageAsTickerCalculatesDuration(kLong, true, true);
  ctrl.showMessageAsTickerCalculatesDuration(QStringLiteral("short"), false, false);
  ctrl.presentNextMessageInInfoView();
  const double needed = ctrl.guiView()->neededDurationFromCurrentLayer();
  EXPECT_GT(needed, 3.0);
  EXPECT_EQ(ctrl.timerInterval(), int(std::lround(needed * 1000)));
  ctrl.presentNextMessageInInfoView();
  EXPECT_EQ(ctrl.timerInterval(), 5000);
  // The zero-interval timer really presents the first message on the next turn.
  KvInfoViewCtrl fresh(&superview);
  fresh.showMessageAsTickerWithDuration(QStringLiteral("soon"), false, 1);
  for (int turn = 0; turn < 50 && !fresh.isShowingMessage(); ++turn) QApplication::processEvents();
  EXPECT_EQ(presentedText(fresh), QStringLiteral("soon"));
}

// A message layer 200 points wide inside a panel, so that the text layer's superlayer is 200.
struct MessageFixture {
  explicit MessageFixture(const QString& text, double width = 200, double height = 26) {
    background->setFrame(QRectF(0, 0, width + 4, height + 4));
    background->addSublayer(message);
    message->setFrame(QRectF(2, 2, width, height));
    message->setMessage(text);
  }
  std::shared_ptr<KvInfoBackgroundLayer> background = std::make_shared<KvInfoBackgroundLayer>();
  std::shared_ptr<KvInfoContextMessageLayer> message =
      KvInfoContextMessageLayer::layerWithString(QString());
};

TEST(InfoTickerText, DurationOfOnePass) {
  MessageFixture wide(kLong);
  wide.message->setShowAsTicker(true);  // one line, as wide as the text
  auto& text = *wide.message->textLayer();
  const double w = std::ceil(text.neededSize().width());
  ASSERT_GT(w, 200);
  EXPECT_DOUBLE_EQ(text.durationForMessage(kLong), w / 100);  // 300 points → 3 s
  MessageFixture narrow(QStringLiteral("Hi"));
  EXPECT_DOUBLE_EQ(narrow.message->textLayer()->durationForMessage(QStringLiteral("Hi")), 2.0);
  EXPECT_DOUBLE_EQ(narrow.message->textLayer()->durationForMessage(QString()), 5.0);
  // A duration of 0 counts as 5 per pass; switching the calculation off resets it to 5.
  text.setDisplayDuration(0);
  EXPECT_EQ(text.displayDuration(), 5);
  text.setDisplayDuration(2);
  text.setShouldCalculateDuration(false);
  EXPECT_EQ(text.displayDuration(), 5);
}

TEST(InfoTickerText, FontShrinksToFitDownToSix) {
  struct Case {
    double height;
    bool ticker;
    QString text;
    double minSize;
    double maxSize;
  };
  const Case cases[] = {
      {26, false, QStringLiteral("Short"), 13, 13},
      {12, false, kLong + kLong, 6, 6},  // wrapped, still too high at 6
      {4, true, QStringLiteral("One line"), 6, 6},
      {12, true, QStringLiteral("One line"), 7, 12},
  };
  for (const Case& c : cases) {
    MessageFixture f(c.text, 120, c.height);
    f.message->setShowAsTicker(c.ticker);
    const QSizeF needed = f.message->neededSize();
    const double size = f.message->textLayer()->fontSize();
    EXPECT_GE(size, c.minSize) << c.height;
    EXPECT_LE(size, c.maxSize) << c.height;
    if (c.minSize > 6 && c.maxSize < 13) {
      EXPECT_LE(needed.height(), c.height);
    }
  }
}

TEST(InfoTickerText, LineBreaksBecomeBlanksInTickerMode) {
  KvInfoContextTextLayer text(QStringLiteral("a\nb"));
  text.setIsTicker(true);
  text.setString(QStringLiteral("one\ntwo\r\nthree"));
  EXPECT_EQ(text.string(), QStringLiteral("one two  three"));
}

TEST(InfoTickerScroll, HalfAPassAndConstantSpeedAcrossAResize) {
  KvInfoView view(QRectF(0, 0, 300, 30));
  view.setClockTime(100.0);
  view.presentMessageAsTickerDuration(QStringLiteral("Quotes updated"), true, 4);
  auto* message = view.currentMessageLayer();
  ASSERT_TRUE(message);
  auto& text = *message->textLayer();
  renderAtRatio(view, 1);
  const double v = message->bounds().width();
  const double w = text.neededSize().width();
  EXPECT_EQ(v, 296);
  EXPECT_NEAR(positionX(text, 100.0), v, 1e-6);
  EXPECT_NEAR(positionX(text, 102.0), v - (v + w) / 2, 1e-6);
  EXPECT_NEAR(positionX(text, 104.0 - 1e-9), -w, 1e-3);
  // The text was drawn once; scrolling only moves it.
  const int drawn = text.drawCount();
  for (double t : {100.5, 101.0, 101.5}) {
    view.setClockTime(t);
    renderAtRatio(view, 1);
  }
  EXPECT_EQ(text.drawCount(), drawn);

  // Resize at 101 s (a quarter of the pass): the rest of the pass keeps its speed and its end.
  view.setClockTime(101.0);
  const double before = positionX(text, 101.0);
  view.resize(180, 30);
  renderAtRatio(view, 1);
  EXPECT_NEAR(positionX(text, 101.0), before, 1e-6);
  const double speed = (positionX(text, 101.5) - positionX(text, 102.5)) / 1.0;
  EXPECT_NEAR(speed, (v + w) / 4, 1e-6);
  EXPECT_DOUBLE_EQ(text.startingTime(), 100.0);
  // The next pass starts at the pass's end, from the new right edge.
  view.setClockTime(104.0);
  renderAtRatio(view, 1);
  EXPECT_NEAR(positionX(text, 104.0), 176, 1e-6);
  EXPECT_DOUBLE_EQ(text.startingTime(), 104.0);
  // Ticker mode off: no scroll, the text out of sight at the left.
  text.setIsTicker(false);
  EXPECT_EQ(text.animationForKey(QStringLiteral("position")), nullptr);
  EXPECT_LT(text.frame().right(), 1);
}

class InfoTickerPixels : public ::testing::TestWithParam<double> {};

TEST_P(InfoTickerPixels, GradientStopsAndBorderRing) {
  const double ratio = GetParam();
  KvInfoView view(QRectF(0, 0, 200, 40));
  view.applyContentsScale(ratio);  // as on a screen of that ratio: the cached panel at full detail
  const QImage image = renderAtRatio(view, ratio);
  const auto at = [&](double x, double y) {
    return image.pixelColor(int(x * ratio), int(y * ratio));
  };
  const auto theme = [](const char* key) {
    return KvColor::colorWithName(QString::fromLatin1(key)).systemColor();
  };
  // Panel: visual rows 0…38; the 2 bottom rows stay clear.
  EXPECT_EQ(at(100, 39.5).alpha(), 0);
  EXPECT_TRUE(near(at(100, 19), theme("kavaroInfoViewBackgroundColor2"), 14))
      << at(100, 19).name().toStdString();
  EXPECT_TRUE(near(at(100, 36.5), theme("kavaroInfoViewBackgroundColor3"), 20))
      << at(100, 36.5).name().toStdString();
  // The ring: its top row near border colour 1, its bottom row near border colour 2.
  EXPECT_TRUE(near(at(100, 0.5), theme("kavaroInfoViewBorderColor1"), 14))
      << at(100, 0.5).name().toStdString();
  EXPECT_TRUE(near(at(100, 37.5), theme("kavaroInfoViewBorderColor2"), 14))
      << at(100, 37.5).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ratios, InfoTickerPixels, ::testing::Values(1.0, 2.0));

}  // namespace
