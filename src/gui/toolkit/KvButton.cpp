/*
 * Draws and drives a push button with several looks, an optional picture and a detail line, and
 * ties it to a target's action, to delegates and to the window's Return and Escape keys. Clicks by
 * mouse, key or command meet in sendAction, which calls the segmented delegate first and then the
 * button delegate before and after the action. Painting runs from paintEvent to drawRect, which
 * picks a drawing method by style_ and controlType_; several of these share the outlines of
 * sidePath. The picture is a child view whose frame setImageViewFrame derives from the style, the
 * bounds and the detail text.
 */
#include "KvButton.h"

#include "KvButtonTitle.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

#include <algorithm>
#include <cmath>

#include "CommandChain.h"
#include "FontTable.h"
#include "KvButtonProtocol.h"
#include "KvColor.h"
#include "KvGradient.h"
#include "KvHelperGui.h"
#include "KvImageView.h"
#include "KvSegmentedControlProtocol.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "ThemePalette.h"

namespace {

// The one command name this button answers to; the senders below and respondsToCommand must use
// the same string, or Return and Escape find no receiver.
const QString kPerformClick = QStringLiteral("performClick:");

QRectF inset(const QRectF& r, double dx, double dy) { return r.adjusted(dx, dy, -dx, -dy); }

}  // namespace

KvButton::KvButton(const QRectF& frame, QWidget* parent)
    : kvp::View<QPushButton>(parent), titleColor_(KvColor::kavaroButtonFontColor()) {
  // Keyboard focus only, as a button takes it with full keyboard access; a click keeps the
  // first responder where it was.
  setFocusPolicy(Qt::TabFocus);
  // The return key reaches the default button through its window only (never twice).
  setAutoDefault(false);
  setFont(standardFont());
  kvp::ThemePalette::follow(this);  // the system look in the theme's colours
  // The background and border colours are looked up at each painting, but titleColor_ is a stored
  // copy, so a theme change has to be told to the button.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  // The single route from Qt's clicked signal to the action: mouse release, the space key and
  // click() all pass here. A pop-up button calls sendAction itself in mousePressEvent and does not
  // reach this signal by mouse.
  connect(this, &QAbstractButton::clicked, this, [this] { sendAction(); });
  // The frame is taken as given here; the least height of the system bezel is applied only in
  // setFrame.
  applyFrame(frame);
}

KvButton::~KvButton() {
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

QFont KvButton::standardFont() const { return kvp::FontTable::systemFont(13); }

// ---- Appearance ---------------------------------------------------------------------------

void KvButton::setControlType(int type) {
  if (type == controlType_) return;
  controlType_ = type;
  update();
}

// The picture's margins depend on the style, so its frame is worked out anew before the repaint.
void KvButton::setButtonStyle(int style) {
  if (style == style_) return;
  style_ = style;
  setImageViewFrame();
  update();
}

void KvButton::setDrawsBackground(bool on) {
  if (on == drawsBackground_) return;
  drawsBackground_ = on;
  update();
}

void KvButton::setDrawsPressedState(bool on) {
  if (on == drawPressedState_) return;
  drawPressedState_ = on;
  update();
}

void KvButton::setIsSelected(bool on) {
  if (on == isSelected_) return;
  isSelected_ = on;
  update();
}

// Marks the colour as chosen by the caller, which makes colorThemeDidChange leave it alone from
// then on.
void KvButton::setTitleColor(const KvColor& color) {
  titleColor_ = color;
  notStdTitleColor_ = true;
  update();
}

// The side is read by sidePath: 0 rounds nothing, 1 the left corners, 2 the right ones, 3 both. A
// negative radius changes the side and keeps the radius set before. This radius is separate from
// cornerRadius_, which shapes the bordered fill and the focus ring.
void KvButton::clipSideWithCornerRadius(int side, double radius) {
  if (radius >= 0) cornerRadiusClip_ = radius;
  roundedBorder_ = side;
  update();
}

void KvButton::setImageAboveTitle(bool on) {
  imageAboveTitle_ = on;
  update();
}

// The key decides whether the button has to listen to its window, so the event filter is put on or
// taken off at once.
void KvButton::setKeyEquivalent(const QString& key) {
  keyEquivalent_ = key;
  watchWindowForReturn();
  update();
}

// ---- Image and detail text ----------------------------------------------------------------

KvImageView* KvButton::imgView() const { return imgView_; }

QLabel* KvButton::detailTextField() const { return detailTextField_; }

// Makes the picture view on first need and gives it the state set before it existed: the largest
// SVG size and the faded look of a disabled button. Later changes reach it through setSvgMaxSize
// and changeEvent.
KvImageView* KvButton::ensureImageView(const QRectF& frame) {
  if (!imgView_) {
    imgView_ = new KvImageView(frame, this);
    // The picture is part of the button: clicks on it are the button's.
    imgView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgView_->setSvgMaxSize(svgMaxSize_);
    imgView_->setAlpha_image(isEnabled() ? 1.0 : 0.3);
    imgView_->show();
  }
  return imgView_;
}

void KvButton::setImage(const QImage& image) {
  ensureImageView(inset(QRectF(bounds()), 5, 5))->setImage(image);
  setImageViewFrame();
}

QImage KvButton::image() const { return imgView_ ? imgView_->image() : QImage(); }

void KvButton::setSvgData(std::shared_ptr<SVGData> svgData) {
  ensureImageView(QRectF(bounds()))->setSvgData(std::move(svgData));
  setImageViewFrame();
}

std::shared_ptr<SVGData> KvButton::svgData() const {
  return imgView_ ? imgView_->svgData() : nullptr;
}

void KvButton::setSvgNamed(const QString& name) { setSvgData(SVGData::svgNamed(name)); }

void KvButton::setSvgMaxSize(const QSizeF& size) {
  svgMaxSize_ = size;
  if (imgView_) imgView_->setSvgMaxSize(size);
}

// Works out the picture's frame from the style and the bounds; without a picture view there is
// nothing to do. It must run again whenever one of these changes, since the view does not follow
// by itself.
void KvButton::setImageViewFrame() {
  if (!imgView_) return;
  const QRectF b(bounds());
  QRectF r;
  switch (style_) {
    case 1:
    case 4:
      // Above a height of 45 the picture leaves the bottom free, where drawWizardStyle puts its
      // title. In a button of 80 by 60 the picture gets x 5, y 5, width 70 and height 26. A lower
      // button gives the picture the whole area less 5 at each side.
      r = b.height() > 45 ? inset(QRectF(b.x(), b.y() + 3, b.width(), b.height() - 30), 5, 2)
                          : inset(b, 5, 5);
      break;
    case 2:
      r = inset(b, 2, 2);
      break;
    case 5:
      r = inset(b, 1, 1);
      break;
    case 6:
      r = QRectF(b.x(), 7, b.width(), 32);
      break;
    default:
      r = inset(b, 5, 5);
      break;
  }
  // The detail line sits at the bottom, so the picture gives up that height; a very low button
  // leaves it 0 rather than a negative height.
  if (detailTextField_) r.setHeight(std::max(0.0, r.height() - detailTextField_->height()));
  imgView_->setFrame(r);
}

// Without a value the present detail line stays as it is. The first text makes the label and fixes
// its place and font size from the bounds at that moment; later calls only exchange the text.
void KvButton::setDetailText(const std::optional<QString>& text) {
  if (!text) return;
  if (!detailTextField_) {
    const QRectF b(bounds());
    // The label takes the bottom quarter, in whole points: a button 40 high gives a field 10 high
    // that starts at 30.
    const double fieldHeight = std::floor(0.25 * b.height());
    auto* field = new QLabel(this);
    field->setGeometry(
        QRectF(2, b.y() + std::floor(0.75 * b.height()), b.width() - 4, fieldHeight).toRect());
    field->setEnabled(false);
    field->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The size that makes the text as high as the field; a very low button would give 0, which
    // no font takes, so 1 is the least.
    const float textHeight =
        float(QFontMetricsF(kvp::FontTable::systemFont(12)).size(0, *text).height());
    // Scales from the height measured at size 12. If the text is 15 high there and the field is 10
    // high, the size becomes 12 / 15 * 10 = 8.
    const float size = textHeight > 0 ? 12.0f / textHeight * float(fieldHeight) : 1.0f;
    field->setFont(kvp::FontTable::systemFont(std::max(1.0f, size)));
    QPalette palette = field->palette();
    // The label is disabled, so its text would take the palette's disabled colour; setting all
    // three groups keeps the normal text colour in each state.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      palette.setColor(group, QPalette::WindowText, KvColor::kavaroNormalTextColor().systemColor());
    }
    field->setPalette(palette);
    field->setAutoFillBackground(false);
    field->setAlignment(Qt::AlignCenter);
    field->show();
    detailTextField_ = field;
    // The picture was framed before this label existed, so it is shortened here; later calls of
    // setImageViewFrame take the label into account themselves.
    if (imgView_) {
      QRectF r = imgView_->frame();
      r.setHeight(std::max(0.0, r.height() - fieldHeight));
      imgView_->setFrame(r);
    }
  }
  detailTextField_->setText(*text);
}

// ---- Selection ----------------------------------------------------------------------------

void KvButton::setSelection() {
  // drawRect reads this flag only for segments, which then look pressed until removeSelection. It
  // is separate from isSelected_, which the other looks use.
  staysSelected_ = true;
  update();
}

void KvButton::removeSelection() {
  staysSelected_ = false;
  update();
}

// ---- Actions ------------------------------------------------------------------------------

void KvButton::setActionForTarget(const QString& name, const QObject* target, Action action) {
  actionName_ = name;
  target_ = target;
  action_ = std::move(action);
}

// No value, rather than an empty list, tells that the target is null or another one, or that the
// name or the action is missing.
std::optional<QStringList> KvButton::actionsForTarget(const QObject* target) const {
  if (!target || target != target_.data() || actionName_.isEmpty() || !action_) return std::nullopt;
  return QStringList{actionName_};
}

bool KvButton::targetRespondsToAction() const { return !target_.isNull() && bool(action_); }

bool KvButton::performAction(const QVariant& argument) {
  if (!targetRespondsToAction()) return false;
  const Action action = action_;  // the action may replace itself
  action(argument);
  return true;
}

// Runs one click in a fixed order: segmented delegate, the button delegate's announcement, the
// action, the button delegate's report. Each of these may delete the button, for example by
// closing its window, so the guard is asked after each call before a member is touched again. The
// report is sent even when no action ran; the result tells whether one did.
bool KvButton::sendAction() {
  const QPointer<KvButton> self(this);
  if (segmentedDelegate_) segmentedDelegate_->buttonWasClicked(*this);
  if (!self) return false;
  // The action receives the parameter object when one is set, otherwise the button itself as a
  // QObject pointer, so a receiver has to unpack it as QObject*.
  const QVariant argument = parameterObject_.isValid()
                                ? parameterObject_
                                : QVariant::fromValue(static_cast<QObject*>(this));
  if (buttonDelegate_) buttonDelegate_->actionWillBePerformedByButton(*this);
  if (!self) return false;
  const bool performed = performAction(argument);
  if (!self) return performed;
  if (buttonDelegate_) buttonDelegate_->actionWasPerformedByButton(*this);
  return performed;
}

void KvButton::mousePressEvent(QMouseEvent* event) {
  // The base class is left out on purpose: it would track the press and emit clicked on release,
  // and the action would run a second time. The guard is needed because the action may delete the
  // button while its menu is open.
  if (isPopup_ && event->button() == Qt::LeftButton && isEnabled()) {
    // A menu or popover opens at once; the button does not track the mouse.
    event->accept();
    const QPointer<KvButton> self(this);
    sendAction();
    if (self) update();
    return;
  }
  kvp::View<QPushButton>::mousePressEvent(event);
  update();
}

// ---- The default button's return key --------------------------------------------------------

bool KvButton::respondsToCommand(const QString& command) const { return command == kPerformClick; }

// A disabled or hidden button refuses the command, so Return and Escape cannot press what the user
// cannot click.
bool KvButton::validateCommand(const QString& /*command*/) const {
  return isEnabled() && isVisible();
}

// Going through click() instead of calling the action directly keeps the delegates and the clicked
// signal in play, just as with the mouse.
void KvButton::performCommand(const QString& /*command*/, QObject* /*sender*/) { click(); }

void KvButton::watchWindowForReturn() {
  // Only a default button or one with Escape as its key listens. A button without a parent is its
  // own window and gets no filter; event() calls this again once it has a parent.
  QWidget* window = (isDefaultButton() || keyEquivalent_ == QLatin1String("\x1b")) && parentWidget()
                        ? this->window()
                        : nullptr;
  if (window == watchedWindow_) return;
  // The old window's filter goes before the new one is set, so that a button moved to another
  // window no longer answers the keys of the one it left.
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = window;
  if (window) window->installEventFilter(this);
}

// Presses the default button closest to the widget by searching its parents outwards, up to the
// window. It gives false for a null widget, when no usable button is found, or when the command is
// refused; after the first match the search ends either way.
bool KvButton::performDefaultButtonNear(QWidget* widget) {
  QWidget* window = widget ? widget->window() : nullptr;
  // The innermost view around the widget that holds one: a prompt's button before the window's.
  for (QWidget* around = widget; around; around = around->parentWidget()) {
    for (KvButton* button : around->findChildren<KvButton*>()) {
      // findChildren also descends into dialogs that are children of this window, so the window is
      // compared to keep their default buttons out.
      if (button->isDefaultButton() && button->window() == window && button->isVisible() &&
          button->isEnabled())
        return kvp::CommandChain::sendCommand(kPerformClick, button, button);
    }
    if (around == window) break;
  }
  return false;
}

bool KvButton::eventFilter(QObject* watched, QEvent* event) {
  // A return key that nothing inside the window took reaches the window: the default button
  // performs its click along the command walk, which validates it first.
  // Escape reaches the way-out button (key equivalent Escape) the same way.
  if (watched == watchedWindow_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag does not count as a modifier here. Escape is taken only without Shift,
    // Control and the like.
    const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
    const bool mine =
        (isDefaultButton() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) ||
        (keyEquivalent_ == QLatin1String("\x1b") && key->key() == Qt::Key_Escape && plain);
    // A key held down arrives as auto-repeats, which are ignored so that one press gives one
    // click. If the command is refused, the key is not consumed and goes on to the base class.
    if (mine && !key->isAutoRepeat() && kvp::CommandChain::sendCommand(kPerformClick, this, this)) {
      event->accept();
      return true;
    }
  }
  return kvp::View<QPushButton>::eventFilter(watched, event);
}

bool KvButton::event(QEvent* event) {
  const bool handled = kvp::View<QPushButton>::event(event);
  // A view moved into another window takes its buttons along without telling them; they see
  // their window again when they show in it.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
    watchWindowForReturn();
  return handled;
}

void KvButton::focusInEvent(QFocusEvent* event) {
  kvp::View<QPushButton>::focusInEvent(event);
  // The enclosing scroll view shows the whole button: its own bounds, wherever it lies.
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      // Only the nearest scroll area is moved, and only when the button lies in its content
      // widget; ensureWidgetVisible works for descendants of that widget alone. The margins are 0,
      // so it scrolls no further than needed.
      if (area->widget() && area->widget()->isAncestorOf(this))
        area->ensureWidgetVisible(this, 0, 0);
      break;
    }
  }
}

// ---- Enabling, theme, sizing ----------------------------------------------------------------

void KvButton::changeEvent(QEvent* event) {
  kvp::View<QPushButton>::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    if (imgView_) imgView_->setAlpha_image(isEnabled() ? 1.0 : 0.3);
    update();
  }
}

void KvButton::colorThemeDidChange() {
  if (!notStdTitleColor_) titleColor_ = KvColor::kavaroButtonFontColor();
  update();
}

QSizeF KvButton::sizeOfString(const QString& text) const {
  const QSizeF size = QFontMetricsF(font()).size(0, text);
  return QSizeF(std::ceil(size.width()), std::ceil(size.height()));
}

QSizeF KvButton::sizeOfImage() const {
  // The cell's natural size: the system look's bezel around the title, or for a self-drawn
  // button (square bezel, no margins) the title alone. The picture lives in the image view.
  if (controlType_ == 0) {
    const QSize hint = sizeHint();
    return QSizeF(hint.width(), hint.height());
  }
  return sizeOfString(text());
}

QSizeF KvButton::neededSize() const {
  if (controlType_ != 0) {
    const QSizeF title = sizeOfString(text());
    return QSizeF(title.width() + 16, title.height() + 6);
  }
  const QSizeF cell = sizeOfImage();
  return QSizeF(cell.width(), cell.height() - 8);
}

// Gives more room at the sides than neededSize does for a self-drawn button: a title 50 wide needs
// 78 here and 66 there. With neither title nor picture the width is 68.
double KvButton::neededWidth() const {
  if (controlType_ == 0) return neededSize().width();
  if (!text().isEmpty()) return sizeOfString(text()).width() + 28;
  if (image().isNull()) return 68;
  const double w = sizeOfImage().width();
  return w < 40 ? 40 : w + 28;
}

void KvButton::setFrame(const QRectF& frame) {
  QRectF f = frame;
  if (style_ == 0 && controlType_ == 0) {
    // The system bezel needs a least height per control size.
    struct Growth {
      double height, dx;
    };
    // Indexed by controlSize_, with values outside 0 to 2 taking the nearest entry. A frame that
    // is too low is raised to the least height and widened by dx at both sides: at size 0, x 10,
    // width 80 and height 20 become x 4, width 92 and height 24. A frame already high enough is
    // left alone, so setting the result again does not widen it further.
    static constexpr Growth growth[] = {{24, 6}, {20, 5}, {16, 1}};
    const Growth& g = growth[std::clamp(controlSize_, 0, 2)];
    if (f.height() < g.height) f = QRectF(f.x() - g.dx, f.y(), f.width() + 2 * g.dx, g.height);
  }
  const QRectF old = this->frame();
  applyFrame(f);
  if (detailTextField_) {
    QRect r = detailTextField_->geometry();
    r.setWidth(int(std::lround(f.width() - 4)));
    detailTextField_->setGeometry(r);
  }
  if (f != old) setImageViewFrame();
}

// ---- Drawing --------------------------------------------------------------------------------

QColor KvButton::backgroundColorOrTheme() const {
  // The theme's colour is fetched at each call and not stored, so after a theme change a repaint
  // is enough.
  return (backgroundColor_ ? *backgroundColor_ : KvColor::kavaroButtonBackgroundColor())
      .systemColor();
}

QColor KvButton::borderColorOrTheme() const {
  return (borderColor_ ? *borderColor_ : KvColor::kavaroButtonBorderColor()).systemColor();
}

void KvButton::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  drawRect(painter, QRectF(event->rect()));
  // The ring comes last so that the button's own ground does not cover it.
  if (hasFocus()) KvHelperGui::drawFocusRingWithMask(painter, focusRingMask());
}

void KvButton::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b(bounds());
  if (style_ == 0 && controlType_ == 0) {
    // The system look: a Fusion push button.
    QStyleOptionButton option;
    initStyleOption(&option);
    // Qt's own default flag is not used, as Return is handled by the window filter; the style has
    // to be told here to draw the default look.
    if (isDefaultButton()) option.features |= QStyleOptionButton::DefaultButton;
    QWidget::style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    return;
  }
  // The styles with a drawing method of their own finish here. Style 1 and control type 2 skip
  // them and, like the remaining styles, get the ground below and the plain title.
  if (style_ != 1 && controlType_ != 2) {
    switch (style_) {
      case 2:
        drawSegmentStyle(painter, b);
        return;
      case 3:
        drawCameraStyle(painter, b);
        return;
      case 4:
        drawWizardStyle(painter, b);
        return;
      case 6:
        drawContentBarStyle(painter, b);
        return;
      default:
        break;
    }
  }
  if (style_ == 0 && drawsBackground_) {
    // Segments are filled without a border and have no greyed ground: a disabled one shows its
    // state through the title's colour alone.
    if (isSegment_) {
      if (staysSelected_ || isHighlighted()) {
        drawPressedNormalStateInRect(painter, b, false);
      } else {
        drawNormalStateInRect(painter, b, false);
      }
    } else if (isEnabled()) {
      if (drawPressedState_ && isHighlighted()) {
        drawPressedNormalStateInRect(painter, b, true);
      } else {
        drawNormalStateInRect(painter, b, true);
      }
    } else {
      drawDisabledBackgroundInRect(painter, b, true);
    }
  } else if (drawPressedState_ && (isHighlighted() || isSelected_)) {
    drawPressedBackgroundInRect(painter, b);
  }
  drawTitle(painter);
}

// Fills the bounds, with a rounded border line if asked. With side 1 or 2 the clip rounds only
// that side by the clip radius. The state methods pass their colours here and do not use their
// rect, so the whole button is always filled.
void KvButton::fillStateShape(QPainter& painter, const QColor& fill, bool border) const {
  const QRectF b(bounds());
  painter.save();
  if (roundedBorder_ == 1 || roundedBorder_ == 2) painter.setClipPath(sidePath(b, false));
  QPainterPath shape;
  if (border) {
    shape.addRoundedRect(inset(b, 0.5, 0.5), cornerRadius_, cornerRadius_);
  } else {
    shape.addRect(b);
  }
  painter.fillPath(shape, fill);
  if (border) painter.strokePath(shape, QPen(borderColorOrTheme(), 1));
  painter.restore();
}

void KvButton::drawNormalStateInRect(QPainter& painter, const QRectF& /*rect*/, bool border) {
  QColor fill = backgroundColorOrTheme();
  // The default button's colour replaces only the theme's standard ground; a background of another
  // colour set by the caller stays, even on the default button.
  if (isDefaultButton() &&
      KvColor::colorWithSystemColor(fill) == KvColor::kavaroButtonBackgroundColor()) {
    fill = KvColor::kavaroButtonDefaultButtonBackgroundColor().systemColor();
  }
  fillStateShape(painter, fill, border);
}

void KvButton::drawPressedNormalStateInRect(QPainter& painter, const QRectF& /*rect*/,
                                            bool border) {
  const QColor fill = highlightColor_ ? highlightColor_->systemColor()
                                      : KvColor::colorWithSystemColor(backgroundColorOrTheme())
                                            .shadow2WithLevel(0.2)
                                            .systemColor();
  fillStateShape(painter, fill, border);
}

// Mixes the ground with grey and lets what lies behind shine through at 0.3, so a disabled button
// keeps a trace of its own colour. The border is mixed with light grey in the same way.
void KvButton::drawDisabledBackgroundInRect(QPainter& painter, const QRectF& /*rect*/,
                                            bool border) {
  const KvColor background = KvColor::colorWithSystemColor(backgroundColorOrTheme());
  const KvColor border0 = KvColor::colorWithSystemColor(borderColorOrTheme());
  QPainterPath shape;
  shape.addRoundedRect(inset(QRectF(bounds()), 0.5, 0.5), cornerRadius_, cornerRadius_);
  painter.save();
  painter.fillPath(
      shape,
      background.avgColorWithColor(KvColor::grayColor()).colorWithNewAlpha(0.3).systemColor());
  if (border) {
    painter.strokePath(
        shape,
        QPen(
            border0.avgColorWithColorOtherColorFactor(KvColor::lightGrayColor(), 0.7).systemColor(),
            1));
  }
  painter.restore();
}

void KvButton::drawPressedBackgroundInRect(QPainter& painter, const QRectF& /*rect*/) {
  const QRectF b(bounds());
  QRectF r = b;
  QPainterPath clip;
  // With a rounded side the highlight is clipped to that outline and, except in style 1, drawn 2
  // points inside the bounds. Without one it fills the whole rectangle, and the empty path must
  // not be set as a clip.
  if (roundedBorder_ != 0) {
    if (style_ != 1) r = inset(b, 2, 2);
    clip = sidePath(r, false);
  }
  if (!highlightColor_) highlightColor_ = KvColor::kavaroFuncionBarButtonHighlightColor();
  painter.save();
  if (!clip.isEmpty()) painter.setClipPath(clip);
  painter.fillRect(r, highlightColor_->systemColor());
  painter.restore();
}

void KvButton::drawCentredTitle(QPainter& painter, const QColor& color) const {
  const QString title = text();
  if (title.isEmpty()) return;
  const QRectF b(bounds());
  // A title wider than the button (2 points kept at each side) wraps at its words.
  const QSizeF size = kvWrappedTitleSize(font(), title, b.width() - 4);
  // Centres the wrapped block as a whole: a title of 60 by 16 in a button of 100 by 40 starts at
  // 20, 12. The lines inside it are centred by the draw flags.
  const QRectF frame(b.x() + b.width() / 2 - size.width() / 2,
                     b.y() + b.height() / 2 - size.height() / 2, size.width(), size.height());
  painter.save();
  painter.setFont(font());
  painter.setPen(color);
  painter.drawText(frame, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
  painter.restore();
}

void KvButton::drawSegmentStyle(QPainter& painter, const QRectF& /*rect*/) {
  const QRectF b(bounds());
  const KvColor background = KvColor::colorWithSystemColor(backgroundColorOrTheme());
  KvColor fill = KvColor::lightGrayColor();
  // A disabled segment is light grey whatever else holds; otherwise selected wins over pressed,
  // and pressed over the plain ground. A highlight colour, when set, replaces the shadowed ground,
  // in a lighter form while only pressed.
  if (isEnabled()) {
    if (isSelected_) {
      fill = highlightColor_ ? *highlightColor_ : background.shadowWithLevel(0.3);
    } else if (isHighlighted()) {
      fill = highlightColor_ ? highlightColor_->highlightWithLevel(0.3)
                             : background.shadowWithLevel(0.08);
    } else {
      fill = background;
    }
  }
  painter.save();
  // The plain outline is asked for when no side is rounded, since an empty clip path would let
  // nothing be painted.
  painter.setClipPath(sidePath(b, true));
  painter.fillRect(b, fill.systemColor());
  painter.restore();
  drawCentredTitle(painter,
                   (isEnabled() ? titleColor_ : KvColor::kavaroDisabledFontColor()).systemColor());
}

void KvButton::drawCameraStyle(QPainter& painter, const QRectF& /*rect*/) {
  const QRectF b(bounds());
  const bool clipped = roundedBorder_ >= 1 && roundedBorder_ <= 3;
  const QPainterPath path = clipped ? sidePath(b, false) : QPainterPath();
  QLinearGradient gradient(QPointF(0, b.y()), QPointF(0, b.y() + b.height()));
  // Pressed or selected, the ground darkens from top to bottom. Otherwise both stops have the same
  // grey, so the same gradient fill gives an even, half transparent ground.
  if (isHighlighted() || isSelected_) {
    const KvColor background = KvColor::colorWithSystemColor(backgroundColorOrTheme());
    gradient.setColorAt(0, background.systemColor());
    gradient.setColorAt(0.38, background.shadowWithLevel(0.10).systemColor());
    gradient.setColorAt(0.6, background.shadowWithLevel(0.13).systemColor());
    gradient.setColorAt(0.85, background.shadowWithLevel(0.16).systemColor());
    gradient.setColorAt(1.0, background.shadowWithLevel(0.19).systemColor());
  } else {
    const QColor grey = KvColor::grayColor().colorWithNewAlpha(0.5).systemColor();
    gradient.setColorAt(0, grey);
    gradient.setColorAt(1, grey);
  }
  painter.save();
  if (clipped) painter.setClipPath(path);
  painter.fillRect(b, gradient);
  painter.restore();
  // Drawn after the clip is taken back, as the clip would cut the outer half of the line off at
  // the rounded corners.
  if (clipped) painter.strokePath(path, QPen(Qt::black, 1));
  drawCentredTitle(painter,
                   (isEnabled() ? titleColor_ : titleColor_.colorWithNewAlpha(0.2)).systemColor());
}

void KvButton::drawWizardStyle(QPainter& painter, const QRectF& /*rect*/) {
  const QRectF b(bounds());
  if (isHighlighted() || isSelected_) {
    const QRectF f = imgView_ ? imgView_->frame() : b;
    // The glow reaches 4 points beyond the picture's shorter side and fades from half that radius
    // outwards: a picture of 32 by 32 gives an outer radius of 20 and full strength up to 10.
    const double outer = (std::min(f.width(), f.height()) + 8) / 2;
    const KvColor glow(0.9, 0.9, 0.9, 1);
    KvGradient(glow, glow.colorWithNewAlpha(0))
        .drawRadialInContextStartCenterStartRadiusEndCenterEndRadius(painter, f.center(), outer / 2,
                                                                     f.center(), outer);
  }
  const QString title = text();
  // Up to a height of 45 the picture has the whole button, as setImageViewFrame lays it out, and
  // the title is left out.
  if (title.isEmpty() || b.height() <= 45) return;
  const QFont font = kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Bold"), 12);
  const QFontMetricsF metrics(font);
  const double th = std::ceil(metrics.height());
  const double bandTop = b.y() + b.height() - 30 + (30 - th) / 2;
  const QString shown = metrics.elidedText(title, Qt::ElideMiddle, b.width());
  painter.save();
  painter.setFont(font);
  painter.setPen(KvColor::grayColor().colorWithNewAlpha(isEnabled() ? 1.0 : 0.2).systemColor());
  painter.drawText(QRectF(b.x(), bandTop - 1, b.width(), 30), Qt::AlignHCenter | Qt::AlignTop,
                   shown);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(b.x(), bandTop, b.width(), 30), Qt::AlignHCenter | Qt::AlignTop, shown);
  painter.restore();
}

void KvButton::drawContentBarStyle(QPainter& painter, const QRectF& /*rect*/) {
  const QRectF b(bounds());
  const QString title = text();
  if (title.isEmpty()) return;
  // A high button has its title 26 points above the bottom, over a half transparent white copy one
  // point lower. A low one shows a title only when it is a segment, then centred.
  if (b.height() > 45) {
    const QFont font =
        kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Bold"), 12);
    const QString shown = QFontMetricsF(font).elidedText(title, Qt::ElideMiddle, b.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(KvColor::whiteColor().colorWithNewAlpha(0.5).systemColor());
    painter.drawText(QRectF(b.x(), b.y() + b.height() - 26 + 1, b.width(), 18),
                     Qt::AlignHCenter | Qt::AlignTop, shown);
    painter.setPen((isEnabled() ? titleColor_ : titleColor_.colorWithNewAlpha(0.2)).systemColor());
    painter.drawText(QRectF(b.x(), b.y() + b.height() - 26, b.width(), 18),
                     Qt::AlignHCenter | Qt::AlignTop, shown);
    painter.restore();
  } else if (isSegment_) {
    drawCentredTitle(
        painter, (isEnabled() ? titleColor_ : titleColor_.colorWithNewAlpha(0.2)).systemColor());
  }
}

void KvButton::drawTitle(QPainter& painter) const {
  QString title = text();
  if (title.isEmpty()) return;
  const QRectF b(bounds());
  const QFontMetricsF metrics(font());
  QSizeF size = metrics.size(0, title);
  // The short title steps in when the full one does not fit with 2 points kept at each side; if it
  // is still too wide, its middle is elided. In a button 80 wide, 76 are free: a title of 90 gives
  // way to a short one of 40, which starts at 20.
  if (size.width() > b.width() - 4 && !titleShort_.isEmpty()) {
    title = titleShort_;
    size = metrics.size(0, title);
  }
  const double tw = std::ceil(size.width());
  const double th = std::ceil(size.height());
  // Rounded down to whole points, so that the text does not start between two pixels and look
  // blurred.
  const double top = std::floor(float((b.height() - th) / 2 + b.y()));
  const double left = std::floor(float(b.width() / 2 + b.x() - tw / 2));
  const bool tooWide = tw > b.width() - 4;
  const QRectF textRect =
      tooWide ? QRectF(b.x() + 2, top, b.width() - 4, th) : QRectF(left, top, tw, th);
  painter.save();
  painter.setFont(font());
  // A disabled title takes the theme's colour for disabled text: the title colour faded to a fifth
  // vanished on the greyed ground (a white title over a light one), while the theme's colour stays
  // readable and still reads as disabled.
  painter.setPen((isEnabled() ? titleColor_ : KvColor::kavaroDisabledFontColor()).systemColor());
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   tooWide ? metrics.elidedText(title, Qt::ElideMiddle, textRect.width()) : title);
  painter.restore();
}

// ---- Outlines -----------------------------------------------------------------------------

namespace {

// The outline of `r` with the chosen corners rounded by tangent arcs of `radius` (clockwise in
// y-down coordinates from the top left).
void addOutline(QPainterPath& path, const QRectF& r, double radius, bool left, bool right) {
  // The radius is held to half the shorter side so that opposite arcs cannot overlap: radius 10 on
  // a rectangle of 30 by 12 becomes 6. A negative radius counts as 0.
  const double rad = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
  const double lr = left ? rad : 0;
  const double rr = right ? rad : 0;
  path.moveTo(r.left() + lr, r.top());
  path.lineTo(r.right() - rr, r.top());
  // Qt counts angles counterclockwise from three o'clock, so a start of 90 with a sweep of -90
  // runs clockwise from the top to the right. Each arc begins where the line before it ends;
  // another order would draw extra lines across the corner.
  if (rr > 0) path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
  path.lineTo(r.right(), r.bottom() - rr);
  if (rr > 0) path.arcTo(QRectF(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
  path.lineTo(r.left() + lr, r.bottom());
  if (lr > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * lr, 2 * lr, 2 * lr), 270, -90);
  path.lineTo(r.left(), r.top() + lr);
  if (lr > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * lr, 2 * lr), 180, -90);
  path.closeSubpath();
}

}  // namespace

void KvButton::addRoundedBorderLeftToRect(const QRectF& rect, QPainterPath& path) const {
  addOutline(path, rect, cornerRadiusClip_, true, false);
}

void KvButton::addRoundedBorderRightToRect(const QRectF& rect, QPainterPath& path) const {
  addOutline(path, rect, cornerRadiusClip_, false, true);
}

void KvButton::addRoundedBorderBothToRect(const QRectF& rect, QPainterPath& path) const {
  addOutline(path, rect, cornerRadiusClip_, true, true);
}

void KvButton::addBorderToRect(const QRectF& rect, QPainterPath& path) const {
  addOutline(path, rect, 0, false, false);
}

// Turns roundedBorder_ into an outline. For 0 the caller chooses: drawSegmentStyle always clips
// and needs the plain rectangle, while the others take an empty path as a sign that there is
// nothing to clip.
QPainterPath KvButton::sidePath(const QRectF& rect, bool plainForZero) const {
  QPainterPath path;
  switch (roundedBorder_) {
    case 1:
      addRoundedBorderLeftToRect(rect, path);
      break;
    case 2:
      addRoundedBorderRightToRect(rect, path);
      break;
    case 3:
      addRoundedBorderBothToRect(rect, path);
      break;
    case 0:
      if (plainForZero) addBorderToRect(rect, path);
      break;
    default:
      break;
  }
  return path;
}

// The shape the focus ring follows: the whole bounds without a background, the bordered outline
// for a title alone, and otherwise the picture's frame widened by one point.
QPainterPath KvButton::focusRingMask() const {
  const QRectF b(bounds());
  QPainterPath mask;
  if (!drawsBackground_) {
    mask.addRoundedRect(b, 4, 4);
  } else if ((image().isNull() && !svgData()) || isHidden()) {
    if (!text().isEmpty()) {
      mask.addRoundedRect(inset(b, 0.5, 0.5), cornerRadius_, cornerRadius_);
    } else {
      mask.addRoundedRect(b.adjusted(-1, -1, 1, 1), 4, 4);
    }
  } else {
    // imgView_ exists here: image() and svgData() both give null without it, and then the branch
    // above is taken.
    mask.addRoundedRect(imgView_->frame().adjusted(-1, -1, 1, 1), 4, 4);
  }
  return mask;
}
