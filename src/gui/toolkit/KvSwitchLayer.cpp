/*
 * Draws the switcher with two arrow image layers around a text layer and turns clicks into
 * calendar steps. A changed text goes from setText to flipLayer, which hands it to the text layer
 * and swings it in with a flip animation. Layout cuts the width into sevenths, and the arrow
 * frames it sets are also the click areas. Without a calendar, clicks do nothing and the flip runs
 * without a begin time from it.
 */
#include "KvSwitchLayer.h"

#include "Bundle.h"
#include "FontTable.h"
#include "KvCalendarImageLayer.h"
#include "KvCalendarLayer.h"
#include "KvFlipAnimation.h"
#include "KvTextLayer.h"
#include "SVGData.h"
#include "Transaction.h"

#include <QtCore/QUrl>

#include <cmath>
#include <numbers>

namespace {

std::shared_ptr<const KvSVGDocument> switcherArrow(const QString& name) {
  auto svg = std::make_shared<SVGData>(
      QUrl::fromLocalFile(kvp::Bundle::resourcesFolder() + QStringLiteral("/svg/") + name));
  svg->convertPathesFromXmlDoc();
  const QColor color = KvColor::kavaroButtonFontColor().systemColor();
  svg->setMainColor(color);
  svg->setBorderColor(color);
  return svg;
}

}  // namespace

KvSwitchLayer::KvSwitchLayer()
    : leftLayer_(std::make_shared<KvCalendarImageLayer>()),
      rightLayer_(std::make_shared<KvCalendarImageLayer>()),
      textLayer_(std::make_shared<KvTextLayer>()) {
  leftLayer_->setImage(switcherArrow(QStringLiteral("prev2.svg")));
  rightLayer_->setImage(switcherArrow(QStringLiteral("next2.svg")));
  textLayer_->setTextColor(KvColor::kavaroNormalTextColor());
  textLayer_->setDrawFlipped(true);
  // Drawn straight: the content cache is built y-up and would turn the text over here.
  textLayer_->setCachesContents(false);
  textLayer_->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), 14));
  textLayer_->setAlignment(2);
  textLayer_->setBackgroundColor(QColor());
  addSublayer(leftLayer_);
  addSublayer(rightLayer_);
  addSublayer(textLayer_);
}

KvSwitchLayer::~KvSwitchLayer() = default;

void KvSwitchLayer::setText(const QString& text) {
  // A null and an empty QString compare equal, so isNull tells them apart: a change from one to
  // the other still flips.
  if (text == text_ && text.isNull() == text_.isNull()) return;
  text_ = text;
  flipLayer();
}

void KvSwitchLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const QRectF b = bounds();
  // With a width of 200, each arrow is round(28.57) = 29 wide, the right one starts at
  // round(171.43) = 171 and the text gets 200 - 58 = 142.
  const double a = std::round(b.width() / 7);
  leftLayer_->setFrame(QRectF(0, 0, a, b.height()));
  rightLayer_->setFrame(QRectF(std::round(6 * b.width() / 7), 0, a, b.height()));
  textLayer_->setFrame(QRectF(a, 0, std::max(0.0, b.width() - 2 * a), b.height()));
}

void KvSwitchLayer::selectionUpAtPoint(const QPointF& point) {
  if (!calendarLayer_) return;
  // The frames are relative to this layer, so the point must be too.
  if (leftLayer_->frame().contains(point))
    calendarLayer_->previousPressed(this);
  else if (rightLayer_->frame().contains(point))
    calendarLayer_->nextPressed(this);
}

std::unique_ptr<KvFlipAnimation> KvSwitchLayer::flipAnimationWithDurationStartAngleStopAngle(
    int seconds, float startAngle, float stopAngle) {
  auto animation =
      std::make_unique<KvFlipAnimation>(KvFlipAnimation::Axis::X, startAngle, stopAngle);
  // flipLayer ends at 0 and so eases out: the text slows down as it settles.
  animation->timing =
      stopAngle < 0 ? kvp::Animation::Timing::EaseIn : kvp::Animation::Timing::EaseOut;
  animation->duration = seconds > 0 ? double(seconds) : 0.25;
  return animation;
}

void KvSwitchLayer::flipLayer() {
  const kvp::Transaction noActions(true);
  textLayer_->setText(text_);
  auto animation =
      flipAnimationWithDurationStartAngleStopAngle(0, float(-std::numbers::pi / 2), 0.0f);
  // The flip starts at the calendar's current time, and the calendar is told before the animation
  // is added.
  if (calendarLayer_) {
    animation->beginTime = calendarLayer_->currentTime();
    calendarLayer_->animationsStarted();
  }
  textLayer_->addAnimation(std::move(animation), QStringLiteral("Flip"));
}
