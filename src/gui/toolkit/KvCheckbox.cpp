/*
 * Draws and runs a check box with an off, an on and an optional mixed state. Box, tick, tick
 * shadow and a fading copy of the old box are layers, while the title and focus ring are painted
 * over them. A click or the space key moves the state on, then calls the action. Changes pass
 * through two steps: configLayersAndSetColorsForCurrentStyle picks the colours for the style and
 * window activity, and applyColorsToSublayersAnimated puts them on the layers, so the first must
 * come before the second. A timer asks for frames while animations run.
 */
#include "KvCheckbox.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "BasicAnimation.h"
#include "FontTable.h"
#include "KvColor.h"
#include "KvHelperGui.h"
#include "Layer.h"
#include "NotificationCenter.h"
#include "ShapeLayer.h"
#include "Transaction.h"

namespace {

// The active colours of the blue control tint (the platform here has no other tint).
const KvColor kBlueActiveBackground(59 / 255.0, 153 / 255.0, 252 / 255.0, 1);
const KvColor kBlueActiveBorder(44 / 255.0, 144 / 255.0, 252 / 255.0, 1);

}  // namespace

KvCheckbox::KvCheckbox(const QRectF& frame, QWidget* parent)
    : kvp::View<kvp::LayerHostWidget>(parent),
      box_(std::make_shared<kvp::ShapeLayer>()),
      fade_(std::make_shared<kvp::ShapeLayer>()),
      tickShadow_(std::make_shared<kvp::ShapeLayer>()),
      tick_(std::make_shared<kvp::ShapeLayer>()),
      ticker_(new QTimer(this)) {
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  setFocusPolicy(Qt::TabFocus);
  setFont(kvp::FontTable::systemFont(standardFontSizeForTitle()));
  elapsed_.start();
  ticker_->setInterval(16);
  // The update comes before the test, so the frame after the last animation step is still drawn.
  connect(ticker_, &QTimer::timeout, this, [this] {
    update();
    if (rootLayer() && !rootLayer()->hasRunningAnimations(layerTime())) ticker_->stop();
  });
  auto root = std::make_shared<kvp::Layer>();
  {
    const kvp::Transaction noActions(true);
    fade_->setOpacity(0);
    for (const auto& layer : {box_, fade_, tickShadow_, tick_}) {
      layer->setGeometryFlipped(true);
      root->addSublayer(layer);
    }
  }
  setRootLayer(root);
  // The colours are chosen before they are applied, and the path is set before the layers are
  // placed.
  configLayersAndSetColorsForCurrentStyle();
  applyColorsToSublayersAnimated(false);
  updateTickPath();
  applyFrame(frame);
  // Qt holds back the resize event of a widget that is not yet shown, so the layers are placed
  // here directly.
  placeLayers();
}

KvCheckbox::~KvCheckbox() = default;

// ---- State ----------------------------------------------------------------------------------

void KvCheckbox::setCheckboxStateAnimated(qint64 state, bool animated) {
  // Running animations end even when the state stays the same.
  cancelAnimations();
  if (state == state_) return;
  state_ = state;
  updateTickPath();
  configLayersAndSetColorsForCurrentStyle();
  applyColorsToSublayersAnimated(animated);
  update();
}

void KvCheckbox::setIsON(bool on) {
  cancelAnimations();
  // The test for -1 makes a mixed box take a definite state whatever isON answers.
  if (on != isON() || state_ == -1) setCheckboxStateAnimated(on ? 1 : 0, false);
}

// With the mixed state allowed the cycle is 0, -1, 1, 0; without it 0, 1, 0. A box that is already
// mixed goes to 1 in either case.
qint64 KvCheckbox::nextState() const {
  if (state_ == 1) return 0;
  if (state_ == 0) return allowsMixedState_ ? -1 : 1;
  return 1;
}

void KvCheckbox::setTargetAction(const QObject* target, Action action) {
  target_ = target;
  action_ = std::move(action);
}

void KvCheckbox::onButtonClicked() {
  setNextCheckboxStateAnimated();
  if (target_ && action_) {
    // Runs a copy, because the handler may call setTargetAction and so replace action_ during its
    // own call.
    const Action action = action_;
    action(*this);
  }
}

// ---- Appearance -----------------------------------------------------------------------------

void KvCheckbox::setCheckboxStyle(int style) {
  if (style == style_) return;
  style_ = style;
  configLayersAndSetColorsForCurrentStyle();
  updateTickPath();
  update();
}

void KvCheckbox::setTitleColor(const std::optional<KvColor>& color) {
  titleColor_ = color;
  update();
}

void KvCheckbox::setTitle(const QString& title) {
  title_ = title;
  update();
}

void KvCheckbox::setLineBreakMode(int mode) {
  lineBreakMode_ = mode;
  update();
}

bool KvCheckbox::isInActiveWindow() const {
  // A check box outside any window has no key state to follow.
  return !parentWidget() || window()->isActiveWindow();
}

// Stores the box and tick colours in members for on and off, but sets line widths, caps and shadow
// opacity on the layers directly.
void KvCheckbox::configLayersAndSetColorsForCurrentStyle() {
  tick_->setLineCap(Qt::RoundCap);
  tick_->setLineJoin(Qt::RoundJoin);
  tick_->setFillColor(QColor());
  tickShadow_->setLineCap(Qt::RoundCap);
  tickShadow_->setLineJoin(Qt::RoundJoin);
  tickShadow_->setFillColor(QColor());
  tickShadow_->setStrokeColor(Qt::black);
  const kvp::Transaction noActions(true);
  tick_->setOpacity(1);
  // Here the box looks the same on and off, so the black tick alone shows the state. It is
  // thicker, and it has no shadow.
  if (style_ == 2) {
    tick_->setLineWidth(2.4);
    tickShadow_->setOpacity(0);
    boxCornerRadius_ = 0;
    background_ = activeBackground_ = KvColor::whiteColor();
    border_ = activeBorder_ = KvColor::kavaroTextFieldBorderColor();
    tickColor_ = KvColor::whiteColor();
    activeTick_ = KvColor::blackColor();
  } else {
    tick_->setLineWidth(1.5);
    tickShadow_->setLineWidth(1.5);
    tickShadow_->setOpacity(0.5);
    boxCornerRadius_ = 4;
    background_ = KvColor::whiteColor();
    border_ = KvColor::kavaroCheckBoxColor();
    tickColor_ = KvColor::whiteColor();
    // In an inactive window a set box loses its blue fill and shows a dark grey tick on white,
    // without the shadow.
    if (isInActiveWindow()) {
      activeBackground_ = kBlueActiveBackground;
      activeBorder_ = kBlueActiveBorder;
      activeTick_ = KvColor::whiteColor();
    } else {
      activeBackground_ = KvColor::whiteColor();
      activeBorder_ = KvColor::kavaroCheckBoxColor();
      activeTick_ = KvColor(0.25, 0.25, 0.25, 1);
      tickShadow_->setOpacity(0);
    }
  }
  boxBorderWidth_ = 1;
  box_->setLineWidth(boxBorderWidth_);
}

void KvCheckbox::applyColorsToSublayersAnimated(bool animated) {
  // The mixed state counts as active and shares the colours of the on state.
  const bool active = state_ != 0;
  const double time = layerTime();
  if (animated) {
    // The old box fades out over the new one: a cross-fade of fill and border.
    const kvp::Transaction noActions(true);
    // The copy must be taken before the box gets its new path and colours below, or there would be
    // no old look to fade from.
    fade_->setPath(box_->path());
    fade_->setFillColor(box_->fillColor());
    fade_->setStrokeColor(box_->strokeColor());
    fade_->setLineWidth(box_->lineWidth());
    fade_->setFrame(box_->frame());
    // The layer's own opacity is 0, so the old box stays invisible once the animation is over.
    fade_->setOpacity(0);
    auto fadeOut = std::make_unique<kvp::BasicAnimation>(QStringLiteral("opacity"), 0.25);
    fadeOut->fromValue = 1.0;
    fadeOut->toValue = 0.0;
    // The start is given in the widget's layer time, the clock that the ticker also uses to see
    // whether animations still run.
    fadeOut->beginTime = time;
    fade_->addAnimation(std::move(fadeOut), QStringLiteral("fade"));
  }
  // Read before the block below changes it. The tick fades in when it was hidden; from mixed to on
  // it just changes shape.
  const bool tickWasHidden = tick_->isHidden();
  {
    const kvp::Transaction noActions(true);
    QPainterPath boxPath;
    // The outline is centred on its path, so moving it in by half the line width keeps the border
    // inside the box.
    const double inset = boxBorderWidth_ / 2;
    boxPath.addRoundedRect(
        QRectF(inset, inset, checkboxSize() - 2 * inset, checkboxSize() - 2 * inset),
        boxCornerRadius_, boxCornerRadius_);
    box_->setPath(boxPath);
    box_->setFillColor((active ? activeBackground_ : background_).systemColor());
    box_->setStrokeColor((active ? activeBorder_ : border_).systemColor());
    tick_->setStrokeColor((active ? activeTick_ : tickColor_).systemColor());
    tick_->setHidden(!active);
    tickShadow_->setHidden(!active || tickShadow_->opacity() == 0);
  }
  if (animated && active && tickWasHidden) {
    auto appear = std::make_unique<kvp::BasicAnimation>(QStringLiteral("opacity"), 0.25);
    appear->fromValue = 0.0;
    appear->toValue = 1.0;
    appear->beginTime = time;
    tick_->addAnimation(std::move(appear), QStringLiteral("appear"));
  }
  if (animated) startTicker();
  box_->setNeedsDisplay();
  tick_->setNeedsDisplay();
  update();
}

// The layers are flipped, so y grows downward in these paths. In a box of 10 the normal tick runs
// from (2.5, 5.5) through (4.5, 7.5) to (7.5, 2.5). In style 2 it ends at (10.75, -0.75), past the
// box's corner. The mixed state is a level bar at half height.
void KvCheckbox::updateTickPath() {
  const double w = checkboxSize();
  const double h = checkboxSize();
  QPainterPath path;
  if (state_ == -1) {
    path.moveTo(0.25 * w, 0.5 * h);
    path.lineTo(0.75 * w, 0.5 * h);
  } else if (style_ == 2) {
    path.moveTo(0.25 * w, 0.45 * h);
    path.lineTo(0.51 * w, 0.75 * h);
    path.lineTo(1.075 * w, -0.075 * h);
  } else {
    path.moveTo(0.25 * w, 0.55 * h);
    path.lineTo(0.45 * w, 0.75 * h);
    path.lineTo(0.75 * w, 0.25 * h);
  }
  const kvp::Transaction noActions(true);
  tick_->setPath(path);
  tickShadow_->setPath(path);
}

// Darkens the fill while pressed and restores it afterwards. In style 0 the border also thickens,
// and an inactive box of that style keeps its fill.
void KvCheckbox::setHighlighted(bool on) {
  highlighted_ = on;
  const bool active = state_ != 0;
  KvColor color = active ? activeBackground_ : background_;
  const kvp::Transaction noActions(true);
  if (style_ == 0) box_->setLineWidth(on ? 1.6 : 1.0);
  if (style_ == 2) color = on ? background_.shadowWithLevel(0.2) : background_;
  // Comes last so that the active fill overrides the style 2 choice above.
  if (active) color = on ? activeBackground_.shadowWithLevel(0.2) : activeBackground_;
  box_->setFillColor(color.systemColor());
  box_->setNeedsDisplay();
  update();
}

void KvCheckbox::windowChangedKeyState() {
  configLayersAndSetColorsForCurrentStyle();
  applyColorsToSublayersAnimated(false);
}

void KvCheckbox::colorThemeDidChange() {
  // The border colours are theme colours: a new theme reaches the box at once.
  configLayersAndSetColorsForCurrentStyle();
  applyColorsToSublayersAnimated(false);
}

// The root's animations and those of its four sublayers are removed one by one.
void KvCheckbox::cancelAnimations() {
  if (rootLayer()) rootLayer()->removeAllAnimations();
  for (const auto& layer : {box_, fade_, tickShadow_, tick_}) layer->removeAllAnimations();
}

// ---- Clock ----------------------------------------------------------------------------------

double KvCheckbox::layerTime() const {
  // A time set by hand replaces the running clock; otherwise this is the number of seconds since
  // construction.
  return manualTime_ ? *manualTime_ : double(elapsed_.nsecsElapsed()) / 1.0e9;
}

void KvCheckbox::setClockTime(std::optional<double> time) {
  manualTime_ = time;
  update();
}

void KvCheckbox::startTicker() {
  if (!ticker_->isActive()) ticker_->start();
}

// ---- Geometry and drawing -------------------------------------------------------------------

QRectF KvCheckbox::checkboxRect() const {
  const QRectF b(bounds());
  // A box taller than the widget starts at the top instead of above it. A box of 14 in a height of
  // 25 gets 5.5, rounded up to 6.
  return QRectF(0, std::ceil((b.height() - std::min(b.height(), checkboxSize())) / 2 + b.y()),
                checkboxSize(), checkboxSize());
}

void KvCheckbox::placeLayers() {
  const QRectF r = checkboxRect();
  // The rectangle has y down and the layer frames have y up: the box of 14 at 6 in a height of 25
  // gets 25 - 6 - 14 = 5.
  const QRectF up(r.x(), bounds().height() - r.y() - r.height(), r.width(), r.height());
  const kvp::Transaction noActions(true);
  box_->setFrame(up);
  fade_->setFrame(up);
  tick_->setFrame(up);
  // With y up, the negative offset puts the shadow slightly below the tick.
  tickShadow_->setFrame(up.translated(0, -0.8));
}

void KvCheckbox::resizeEvent(QResizeEvent* event) {
  kvp::View<kvp::LayerHostWidget>::resizeEvent(event);
  placeLayers();
}

int KvCheckbox::textFlags() const {
  switch (lineBreakMode_) {
    case 0:
      return Qt::TextWordWrap;
    case 1:
      return Qt::TextWrapAnywhere;
    default:
      return Qt::TextSingleLine;
  }
}

// A negative width counts as 0. In the single-line modes the result is cut to the room there is,
// so a title of 120 in 80 reports 80; the wrapping modes report the measured width, which may be
// larger.
QSizeF KvCheckbox::textSizeForWidth(double width) const {
  if (title_.isEmpty()) return QSizeF(0, 0);
  const QRectF r =
      QFontMetricsF(titleFont())
          .boundingRect(QRectF(0, 0, std::max(0.0, width), FLT_MAX), textFlags(), title_);
  const double w = lineBreakMode_ >= 2 ? std::min(r.width(), std::max(0.0, width)) : r.width();
  return QSizeF(std::ceil(w), std::ceil(r.height()));
}

QSizeF KvCheckbox::neededSize() const {
  // Style 1 leaves the title out of the size even when one is set.
  if (style_ == 1 || title_.isEmpty()) return QSizeF(checkboxSize(), checkboxSize());
  const QSizeF title = QFontMetricsF(titleFont()).size(Qt::TextSingleLine, title_);
  return QSizeF(textInset() + std::ceil(title.width()),
                std::max(checkboxSize(), std::ceil(title.height())));
}

// The 6 is the gap between box and title. With a box of 14 and a width of 100 the text may take
// 80; if it needs 50 × 30, the result is 70 × 30.
QSizeF KvCheckbox::neededSizeForWidth(double width) const {
  const QSizeF text = textSizeForWidth(width - 6 - checkboxSize());
  if (text.width() <= 0) return QSizeF(checkboxSize(), checkboxSize());
  return QSizeF(std::ceil(checkboxSize() + text.width() + 6),
                std::ceil(std::max(text.height(), checkboxSize())));
}

void KvCheckbox::paintEvent(QPaintEvent* event) {
  // The layers are painted first, so the title and the focus ring lie on top of them.
  kvp::View<kvp::LayerHostWidget>::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  drawCheckboxAndText(painter);
  if (hasFocus()) {
    const double radius = style_ == 0 ? 4 : 0;
    QPainterPath mask;
    mask.addRoundedRect(checkboxRect().adjusted(-1, -1, 1, 1), radius, radius);
    KvHelperGui::drawFocusRingWithMask(painter, mask);
  }
}

void KvCheckbox::drawCheckboxAndText(QPainter& painter) {
  if (title_.isEmpty()) return;
  const QRectF b(bounds());
  const QColor color =
      isEnabled() ? (titleColor_ ? *titleColor_ : KvColor::kavaroButtonFontColor()).systemColor()
                  : KvColor::grayColor().systemColor();
  const QSizeF text = textSizeForWidth(b.width() - checkboxSize() - 6);
  const QRectF rect(textInset(),
                    std::ceil((b.height() - std::min(b.height(), text.height())) / 2 + b.y()),
                    text.width(), text.height());
  QString shown = title_;
  if (lineBreakMode_ >= 3) {
    static constexpr Qt::TextElideMode modes[] = {Qt::ElideLeft, Qt::ElideRight, Qt::ElideMiddle};
    // Mode 3 cuts the title at the left, 4 at the right, and 5 or more in the middle.
    shown = QFontMetricsF(titleFont())
                .elidedText(title_, modes[std::min(lineBreakMode_, 5) - 3], rect.width());
  }
  painter.save();
  painter.setFont(titleFont());
  painter.setPen(color);
  painter.drawText(rect, textFlags() | Qt::AlignLeft | Qt::AlignTop, shown);
  painter.restore();
}

// ---- Events ---------------------------------------------------------------------------------

void KvCheckbox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    kvp::View<kvp::LayerHostWidget>::mousePressEvent(event);
    return;
  }
  event->accept();
  pressInside_ = true;
  setHighlighted(true);
}

void KvCheckbox::mouseMoveEvent(QMouseEvent* event) {
  if (!pressInside_) return;
  const bool inside = rect().contains(event->position().toPoint());
  // Changes the look only when the pointer crosses the edge, so dragging out and back in follows
  // the pointer without needless redraws.
  if (inside != highlighted_) setHighlighted(inside);
}

void KvCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressInside_ || event->button() != Qt::LeftButton) return;
  pressInside_ = false;
  // The highlight goes before the click is handled, so the fading copy of the old box starts from
  // its normal fill.
  setHighlighted(false);
  // Letting go outside the widget cancels the click: the state stays and no action runs.
  if (rect().contains(event->position().toPoint())) onButtonClicked();
}

void KvCheckbox::keyPressEvent(QKeyEvent* event) {
  // Repeats from a held key go to the base class, so one long press changes the state once.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    onButtonClicked();
    return;
  }
  kvp::View<kvp::LayerHostWidget>::keyPressEvent(event);
}

void KvCheckbox::changeEvent(QEvent* event) {
  kvp::View<kvp::LayerHostWidget>::changeEvent(event);
  // The colours depend on whether the window is active, so they are chosen and applied again.
  if (event->type() == QEvent::ActivationChange) windowChangedKeyState();
  if (event->type() == QEvent::EnabledChange) update();
}

bool KvCheckbox::event(QEvent* event) {
  const bool handled = kvp::View<kvp::LayerHostWidget>::event(event);
  // The top-level's activation change reaches its children as window (de)activation.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
    windowChangedKeyState();
  return handled;
}
