/*
 * Keeps the button's normal and on-state pictures, its actions and its turning picture, and passes
 * what should be visible down to KvButton. The picture setters end in updateButtonImage, which
 * picks the picture to show from the pushed state. A press takes one of three paths: the
 * long-press tracking here, the menu, or KvButton's own handling, whose control action leads back
 * to buttonActionFired. Rotation is computed from a clock rather than counted in steps, so late
 * timer ticks don't slow it. Targets are held in QPointers and checked before their actions run.
 */
#include "KvFunctionBarButton.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <numbers>

#include "BasicAnimation.h"
#include "KvFunctionBar.h"
#include "KvImageView.h"
#include "KvMenu.h"
#include "SVGData.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The clock every rotation runs on, started with the first button.
double runningClock() {
  // The static is initialised on the first call, so all buttons share one zero point.
  static QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

KvFunctionBarButton::KvFunctionBarButton(const QRectF& frame, KvFunctionBar* functionBar,
                                         QWidget* parent)
    : KvButton(frame, parent), functionBar_(functionBar) {
  setButtonStyle(1);
  setHighlightColor(KvColor::kavaroFuncionBarButtonHighlightColor());
  setImageAboveTitle(true);
  longPressTimer_.setSingleShot(true);
  connect(&longPressTimer_, &QTimer::timeout, this, [this] { fireLongPressAction(); });
  rotationTimer_.setInterval(16);
  connect(&rotationTimer_, &QTimer::timeout, this, [this] { applyRotation(); });
}

// Defined here because the header only forward-declares BasicAnimation, and the unique_ptr needs
// the complete type to delete it.
KvFunctionBarButton::~KvFunctionBarButton() = default;

KvFunctionBar* KvFunctionBarButton::functionBar() const { return functionBar_; }
void KvFunctionBarButton::setFunctionBar(KvFunctionBar* bar) { functionBar_ = bar; }

// ---- Pictures and state ---------------------------------------------------------------------

void KvFunctionBarButton::setImage(const QImage& image) {
  stdImage_ = image;
  stdSvg_.reset();
  updateButtonImage();
}

void KvFunctionBarButton::setSvgData(std::shared_ptr<SVGData> svgData) {
  stdSvg_ = std::move(svgData);
  stdImage_ = QImage();
  updateButtonImage();
}

void KvFunctionBarButton::setOnStateImage(const QImage& image) {
  onStateImage_ = image;
  onStateSvg_.reset();
  updateButtonImage();
}

void KvFunctionBarButton::setOnStateSVG(std::shared_ptr<SVGData> svgData) {
  onStateSvg_ = std::move(svgData);
  onStateImage_ = QImage();
  updateButtonImage();
}

// Copies the chosen source into KvButton, which holds the picture really shown. The on-state pair
// counts only while pushed and only if it has a picture; otherwise the normal one stays. The
// setters empty the other half of their pair, so SVG and bitmap don't compete.
void KvFunctionBarButton::updateButtonImage() {
  const bool onPair = isPushOnPushOff_ && isPushed_ && (onStateSvg_ || !onStateImage_.isNull());
  const std::shared_ptr<SVGData>& svg = onPair ? onStateSvg_ : stdSvg_;
  const QImage& bitmap = onPair ? onStateImage_ : stdImage_;
  if (svg) {
    if (KvButton::svgData() != svg) KvButton::setSvgData(svg);
    return;
  }
  if (!bitmap.isNull()) {
    QImage shown = bitmap;
    const QSizeF size = bitmap.deviceIndependentSize();
    // Sizes are compared in device-independent units but scaled in pixels: a 32 × 20 picture at
    // ratio 2 becomes 28 × 28 pixels, shown as 14 × 14. The aspect ratio is not kept.
    if (standardImageSize_ && (size.width() > 16 || size.height() > 16)) {
      const double ratio = bitmap.devicePixelRatio();
      shown = bitmap.scaled(QSize(int(std::lround(14 * ratio)), int(std::lround(14 * ratio))),
                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      shown.setDevicePixelRatio(ratio);
    }
    const QImage current = KvButton::image();
    // An unchanged bitmap has the same cache key and is not set again. A shrunk one is a new image
    // with a new key each time, so it is always set.
    if (current.isNull() || current.cacheKey() != shown.cacheKey() || KvButton::svgData())
      KvButton::setImage(shown);
    return;
  }
  if (KvButton::svgData()) KvButton::setSvgData(nullptr);
  if (!KvButton::image().isNull()) KvButton::setImage(QImage());
}

void KvFunctionBarButton::setIsPushOnPushOff(bool on) {
  if (on == isPushOnPushOff_) return;
  isPushOnPushOff_ = on;
  isPushed_ = false;
  updateButtonImage();
  update();
}

// Set the push-on/push-off mode first: switching that mode on afterwards clears the state stored
// here, and without the mode isOnState answers false.
void KvFunctionBarButton::setIsOnState(bool on) {
  isPushed_ = on;
  updateButtonImage();
  update();
}

void KvFunctionBarButton::setOnStateColor(const KvColor& color) {
  activeGradient_ = KvGradient(color, color.shadowWithLevel(0.2));
  update();
}

void KvFunctionBarButton::setStandardImageSize(bool on) {
  standardImageSize_ = on;
  updateButtonImage();
}

void KvFunctionBarButton::setTitleColor(const KvColor& color) {
  KvButton::setTitleColor(color);
  update();
}

// While the bar rearranges, only the visibility changes. hiddenByOwner_ keeps the owner's wish and
// no new layout is started from within the bar's own work.
void KvFunctionBarButton::setVisible(bool visible) {
  if (functionBar_ && functionBar_->isRearranging()) {
    KvButton::setVisible(visible);
    return;
  }
  // Visible and hidden are opposites, so equal values mean a change: hiding a button not yet
  // hidden compares false with false. Repeating the same call causes no layout.
  const bool changed = visible == hiddenByOwner_;
  hiddenByOwner_ = !visible;
  KvButton::setVisible(visible);
  if (changed && functionBar_) functionBar_->layoutSubviews();
}

// ---- Actions --------------------------------------------------------------------------------

void KvFunctionBarButton::setTargetAndAction(const QObject* target, const QString& actionName,
                                             Action action) {
  buttonTarget_ = target;
  buttonActionName_ = actionName;
  buttonActionCallable_ = std::move(action);
  // The control action points at this button, not at the caller's target, so that the pushed state
  // can flip before the caller's action runs. With either part missing, the stored pair is still
  // replaced and buttonActionFired then calls nothing.
  if (target && buttonActionCallable_) {
    KvButton::setActionForTarget(QStringLiteral("buttonActionFired:"), this,
                                 [this](const QVariant& sender) { buttonActionFired(sender); });
  }
}

void KvFunctionBarButton::buttonActionFired(const QVariant& sender) {
  if (isPushOnPushOff_) {
    isPushed_ = !isPushed_;
    updateButtonImage();
    update();
  }
  if (buttonTarget_ && buttonActionCallable_) {
    // Runs a copy, because the action may set another action or delete the button, which would
    // destroy the member while it is executing. The state has already flipped, so the action reads
    // the new isOnState.
    const Action action = buttonActionCallable_;
    action(sender);
  }
}

std::vector<const QObject*> KvFunctionBarButton::allTargets() const {
  if (!target()) return {};
  return {target()};
}

void KvFunctionBarButton::setLongPressTargetAndAction(const QObject* target, Action action) {
  longPressTarget_ = target;
  longPressAction_ = std::move(action);
}

bool KvFunctionBarButton::isLongPressMode() const {
  return longPressTarget_ && longPressAction_ && longPressDuration_ > 0;
}

// Clearing the menu does not bring back the control action removed when it was set; call
// setTargetAndAction again for that.
void KvFunctionBarButton::setMenuActionAndTarget(MenuAction action, const QObject* target) {
  if (action && target) {
    menuAction_ = std::move(action);
    menuActionTarget_ = target;
    KvButton::setActionForTarget(QString(), nullptr, nullptr);
  } else {
    menuAction_ = nullptr;
    menuActionTarget_ = nullptr;
  }
}

std::unique_ptr<KvMenu> KvFunctionBarButton::menuFromMenuAction() {
  if (!hasMenuAction()) return nullptr;
  const MenuAction action = menuAction_;
  std::unique_ptr<QObject> answer = action(*this);
  // Ownership moves only after the cast succeeds. An answer of another type stays in `answer` and
  // is deleted on return.
  if (auto* menu = dynamic_cast<KvMenu*>(answer.get())) {
    answer.release();
    return std::unique_ptr<KvMenu>(menu);
  }
  return nullptr;
}

void KvFunctionBarButton::menuAction() {
  std::unique_ptr<KvMenu> menu = menuFromMenuAction();
  if (!menu) return;
  // The pointer is released below, so this attribute is what gets the menu deleted once it closes.
  // shownMenu_ is a QPointer and turns null then.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  shownMenu_ = menu.get();
  menu.release()->popup(mapToGlobal(QPoint(0, 0)));
}

KvMenu* KvFunctionBarButton::shownMenu() const { return shownMenu_; }

void KvFunctionBarButton::fireLongPressAction() {
  longPressTimer_.stop();
  longPressedActionFired_ = true;
  // The action may delete the button, so the guard is checked before the button is touched again.
  // The fired flag is set before the action, so that the release ending this press doesn't run the
  // normal action as well.
  const QPointer<KvFunctionBarButton> self(this);
  if (longPressTarget_ && longPressAction_) {
    const Action action = longPressAction_;
    action(QVariant::fromValue(static_cast<QObject*>(this)));
  }
  if (self) setDown(false);
}

bool KvFunctionBarButton::isEventInButtonFrame(const QMouseEvent* event) const {
  return rect().contains(event->position().toPoint());
}

void KvFunctionBarButton::mousePressEvent(QMouseEvent* event) {
  // Long press is tested before the menu, so a button with both does not open its menu on a press.
  // KvButton never sees this press; longPressTracking_ therefore keeps the following moves and the
  // release away from it too. The default of 3.0 seconds starts the timer with 3000 ms.
  if (event->button() == Qt::LeftButton && isEnabled() && isLongPressMode()) {
    event->accept();
    longPressedActionFired_ = false;
    longPressCancelled_ = false;
    longPressTracking_ = true;
    longPressTimer_.start(int(std::lround(longPressDuration_ * 1000)));
    setDown(true);
    return;
  }
  if (event->button() == Qt::LeftButton && isEnabled() && hasMenuAction()) {
    event->accept();
    menuAction();
    return;
  }
  KvButton::mousePressEvent(event);
}

void KvFunctionBarButton::mouseMoveEvent(QMouseEvent* event) {
  if (!longPressTracking_) {
    KvButton::mouseMoveEvent(event);
    return;
  }
  event->accept();
  // Leaving the button ends the wait for the long press for good. Coming back shows it pressed
  // again without restarting the timer, and a release inside then runs the normal action.
  if (!isEventInButtonFrame(event)) {
    if (!longPressedActionFired_) {
      longPressTimer_.stop();
      longPressCancelled_ = true;
    }
    setDown(false);
  } else if (!longPressedActionFired_) {
    setDown(true);
  }
}

void KvFunctionBarButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!longPressTracking_) {
    KvButton::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  longPressTracking_ = false;
  setDown(false);
  // A release before the timer fires counts as a normal click if it is inside the button, and does
  // nothing outside.
  if (!longPressedActionFired_) {
    longPressTimer_.stop();
    if (isEventInButtonFrame(event))
      buttonActionFired(QVariant::fromValue(static_cast<QObject*>(this)));
  }
}

// ---- Rotation -------------------------------------------------------------------------------

double KvFunctionBarButton::clockTime() const { return clockTime_ ? *clockTime_ : runningClock(); }

void KvFunctionBarButton::setClockTime(std::optional<double> time) {
  clockTime_ = time;
  applyRotation();
}

// beginTime is taken from the same clock that applyRotation reads, so the turn starts at its first
// angle. Callers make sure that no turn is running and that an image view exists.
void KvFunctionBarButton::startRotation(double toAngle, double duration, bool endless) {
  rotatesImageView_ = true;
  rotationEndless_ = endless;
  rotation_ =
      std::make_unique<kvp::BasicAnimation>(QStringLiteral("transform.rotation.z"), duration);
  rotation_->fromValue = 0.0;
  rotation_->toValue = double(float(toAngle));
  rotation_->beginTime = clockTime();
  rotationTimer_.start();
  applyRotation();
}

void KvFunctionBarButton::startRotationOfImageView() {
  if (rotatesImageView_ || !imgView()) return;
  startRotation(kTwoPi, 1.5, true);
}

void KvFunctionBarButton::startRotationOfImageViewForDuration(double duration) {
  if (rotatesImageView_ || duration <= 0 || !imgView()) return;
  // The angle grows with the duration to keep one turn per second: 3 seconds give 6π, which is
  // three turns.
  startRotation(kTwoPi * duration, duration, false);
}

void KvFunctionBarButton::stopRotationOfImageView() {
  if (!imgView()) return;
  rotation_.reset();
  rotationTimer_.stop();
  rotatesImageView_ = false;
  imgView()->setAngle(0);
}

double KvFunctionBarButton::rotationAngleAtTime(double time) const {
  if (!rotation_) return 0;
  double t = time;
  if (rotationEndless_) {
    // Folds the time back into the first turn. With a start at 10, a duration of 1.5 and a time of
    // 14, the elapsed 4 leaves 1, so the animation is asked for 11. Times before the start count
    // as the start.
    t = rotation_->beginTime +
        std::fmod(std::max(0.0, time - rotation_->beginTime), rotation_->duration);
  } else if (time >= rotation_->beginTime + rotation_->duration) {
    return 0;
  }
  const kvp::AnimationValue value = rotation_->valueAtTime(t, 0.0);
  const double* angle = std::get_if<double>(&value);
  return angle ? *angle : 0;
}

void KvFunctionBarButton::applyRotation() {
  if (!rotation_) return;
  const double now = clockTime();
  // Stopping destroys rotation_, so the method must return before using it again.
  if (!rotationEndless_ && now >= rotation_->beginTime + rotation_->duration) {
    stopRotationOfImageView();  // the timed turn is over
    return;
  }
  // The view turns counter-clockwise for a positive angle, as the picture's layer would.
  if (imgView()) imgView()->setAngle(rotationAngleAtTime(now) * 180 / std::numbers::pi);
}

void KvFunctionBarButton::setFrame(const QRectF& newFrame) {
  const QSizeF old = frame().size();
  KvButton::setFrame(newFrame);
  // A move alone leaves the turn running; a new size starts it again from angle 0. The old size
  // has to be read before KvButton takes the new frame.
  if (rotatesImageView_ && old != newFrame.size()) {
    stopRotationOfImageView();
    startRotationOfImageView();
  }
}

void KvFunctionBarButton::setFrameSize(const QSizeF& size) {
  setFrame(QRectF(frame().topLeft(), size));
}

// ---- Drawing --------------------------------------------------------------------------------

void KvFunctionBarButton::drawHighlightedInContext(QPainter& painter) const {
  // Leaves a margin of 2 on three sides and 1 on the fourth: a 44 × 44 button gets a 40 × 41
  // highlight.
  const QRectF r = QRectF(bounds()).adjusted(2, 2, -2, -1);
  QPainterPath path;
  path.addRoundedRect(r, 3, 3);
  painter.fillPath(
      path,
      highlightColor().value_or(KvColor::kavaroFuncionBarButtonHighlightColor()).systemColor());
}

void KvFunctionBarButton::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b(bounds());
  if (isPushOnPushOff_ && isPushed_ && activeGradient_) {
    KvFunctionBar::fillWithGradient(painter, b, *activeGradient_);  // start colour at the top
  }
  if (isHighlighted()) drawHighlightedInContext(painter);
  if (stdSvg_ || !stdImage_.isNull() || text().isEmpty()) return;
  // The title shifts by one unit while highlighted, which makes it look pressed. At height 44 its
  // centre lies at 21.5 normally and at 22.5 when highlighted.
  QRectF titleRect = b.adjusted(0, 0, 0, 1);
  if (!isHighlighted()) titleRect.translate(0, -1);
  painter.setFont(font());
  painter.setPen(titleColor().systemColor());
  painter.drawText(titleRect, Qt::AlignCenter, text());
}
