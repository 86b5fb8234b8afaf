/*
 * Works out where a quick-selection menu's window goes and tells the bubble inside it where its
 * arrow points. The anchor and the indicated rectangle give the target on the screen, layoutBounds
 * and visibleFrame give the limits, and frameForWindow turns these into a window frame, a
 * direction and a tip. updateGuiForElement converts that frame back to Qt's global geometry and
 * applies it. The other methods mostly hand buttons, menus and the controller to the bubble.
 */
#include "KvQuickSelectionMenuView.h"

#include <QtGui/QScreen>
#include <QtWidgets/QAbstractScrollArea>

#include <algorithm>
#include <cmath>

#include "KvQuickSelectionMenu.h"

KvQuickSelectionMenuView::KvQuickSelectionMenuView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  loadGuiElements();
}

KvQuickSelectionMenuView::~KvQuickSelectionMenuView() = default;

KvQuickSelectionMenu* KvQuickSelectionMenuView::quickSelectionMenu() const { return menu_; }

// The y axis is mirrored at global 0, so a rectangle's lower edge becomes its y: global y 100 with
// height 50 gives screen y -150 and a top edge at -100. The formula is its own inverse, which is
// why both directions look the same.
QRectF KvQuickSelectionMenuView::screenRectFromGlobal(const QRectF& global) {
  return QRectF(global.x(), -(global.y() + global.height()), global.width(), global.height());
}

QRectF KvQuickSelectionMenuView::globalRectFromScreen(const QRectF& screen) {
  return QRectF(screen.x(), -(screen.y() + screen.height()), screen.width(), screen.height());
}

void KvQuickSelectionMenuView::loadGuiElements() {
  if (menu_) return;
  menu_ = new KvQuickSelectionMenu(QRectF(bounds()));
  menu_->setHoldingView(this);
  addSubview(menu_);
}

void KvQuickSelectionMenuView::unloadGuiElements() {
  if (!menu_) return;
  // The bubble disappears at once, but its deletion waits for the event loop, so a handler of it
  // that is still running can finish.
  menu_->hide();
  menu_->deleteLater();
  menu_ = nullptr;
}

std::optional<double> KvQuickSelectionMenuView::neededWidth() {
  if (!menu_) return 0.0;
  return menu_->neededWidthWithMaxWidth(visibleFrame().width());
}

QRectF KvQuickSelectionMenuView::frameToPointAtInWindowCoordinates() const {
  if (!anchor_) return QRectF();
  QRectF rect = indicated_;
  // For an anchor that is a kit view, the indicated rectangle is in that view's own coordinates
  // and must become widget coordinates before mapToGlobal.
  if (const auto* view = kvp::ViewInterface::viewOf(anchor_.data()))
    rect = view->convertToWidget(rect);
  const QPointF topLeft = anchor_->mapToGlobal(rect.topLeft());
  return screenRectFromGlobal(QRectF(topLeft, rect.size()));
}

// Gives 1 when the target's top edge lies above the layout's, so that the window hangs below the
// target, otherwise 3, and the window stands on top of it. With a layout top at -100, a target
// from -130 to -80 gives 1.
int KvQuickSelectionMenuView::arrowDirectionForFrame(const QRectF& frame) const {
  const QRectF layout = layoutBounds();
  return frame.y() + frame.height() > layout.y() + layout.height() ? 1 : 3;
}

QPointF KvQuickSelectionMenuView::positionToPointAtFrameForArrowDirection(const QRectF& frame,
                                                                          int direction) const {
  // An empty indicated rectangle counts as no target: the tip is then the screen origin.
  if (!anchor_ || frame.isEmpty()) return QPointF(0, 0);
  return QPointF(frame.center().x(), direction == 1 ? frame.y() : frame.y() + frame.height());
}

QRectF KvQuickSelectionMenuView::layoutBounds() const {
  if (scrollView_) {
    QWidget* viewport = scrollView_->viewport();
    return screenRectFromGlobal(
        QRectF(viewport->mapToGlobal(QPointF(0, 0)), QSizeF(viewport->size())));
  }
  if (!anchor_) return QRectF();
  return screenRectFromGlobal(QRectF(anchor_->window()->frameGeometry()));
}

QRectF KvQuickSelectionMenuView::visibleFrame() const {
  if (visibleFrame_) return *visibleFrame_;
  const QScreen* screen = anchor_ ? anchor_->window()->screen() : nullptr;
  return screen ? screenRectFromGlobal(QRectF(screen->availableGeometry())) : QRectF();
}

// Besides returning the frame, this stores it with its direction and resizes the view and the
// bubble, so it is not a mere query.
QRectF KvQuickSelectionMenuView::frameForWindow() {
  const QRectF visible = visibleFrame();
  const QRectF layout = layoutBounds();
  const double width =
      std::ceil(menu_ ? menu_->neededWidthWithMaxWidth(visible.width()).value_or(0) : 0);
  const QRectF target = frameToPointAtInWindowCoordinates();
  const int direction = arrowDirectionForFrame(target);
  const QPointF tip = positionToPointAtFrameForArrowDirection(target, direction);
  const double layoutTop = layout.y() + layout.height();
  const double targetTop = target.y() + target.height();

  double shrink = 0;
  double anchorY = tip.y();
  std::optional<double> edge;
  std::optional<double> room;
  // For a target cut off by the layout's edge, the room is what still shows between that edge and
  // the tip.
  if (target.y() < layout.y()) {
    room = tip.y() - layout.y();
    edge = layout.y();
  } else if (targetTop > layoutTop) {
    room = layoutTop - tip.y();
    edge = layoutTop;
  }
  // Less than 10 of room is taken off the menu's height: a room of 4 shrinks it by 6. At no room
  // or less the shrink stops at 10, and the tip moves from the hidden target to the layout's edge.
  if (room && *room < 10) shrink = std::min(10.0, 10 - *room);
  if (shrink >= 10 && edge) anchorY = *edge;
  const double height = KvQuickSelectionMenu::kMenuHeight - shrink;
  const double y = direction == 3 ? anchorY : anchorY - height;
  double x = tip.x() - std::ceil(width / 2);
  // The right limit is applied last and wins if the width exceeds the visible frame. In a visible
  // frame from 0 to 1000, a tip at 950 and a width of 200 give x 850, then 800; the tip passed to
  // the bubble stays at 950.
  x = std::max(x, visible.x());
  x = std::min(x, visible.x() + visible.width() - width);

  lastWindowFrame_ = QRectF(x, y, width, height);
  currentDirection_ = direction;
  if (menu_) {
    menu_->setPositionToPointAt(QPointF(tip.x(), anchorY));
    menu_->setArrowDirection(direction);
  }
  // The screen position belongs to the window; the view itself sits at the window's origin and
  // takes only the size.
  KvView::setFrame(QRectF(0, 0, width, height));
  layoutSubviews();
  return lastWindowFrame_;
}

void KvQuickSelectionMenuView::updateGuiForElement(QWidget* window) {
  if (!window) return;
  const QRectF frame = frameForWindow();
  // Rounds outwards, so a fractional frame is not cut: y 10.4 with height 20 becomes 10 to 31.
  window->setGeometry(globalRectFromScreen(frame).toAlignedRect());
  if (menu_) menu_->layoutSubviews();
}

void KvQuickSelectionMenuView::placeWindowAgain() {
  // A view that is itself the window has no window around it to place.
  if (parentWidget() && window() != this) updateGuiForElement(window());
}

void KvQuickSelectionMenuView::layoutSubviews() {
  if (menu_) menu_->setFrame(QRectF(bounds()));
}

// Without a bubble the call is dropped, not kept for later. After unloadGuiElements and
// loadGuiElements the buttons, menus and controller have to be set again.
void KvQuickSelectionMenuView::addButtonWithTitleWithTargetAndSelector(const QString& title,
                                                                       const QObject* target,
                                                                       const QString& actionName,
                                                                       KvButton::Action action) {
  if (menu_)
    menu_->addButtonWithTitleWithTargetAndSelector(title, target, actionName, std::move(action));
}

void KvQuickSelectionMenuView::addMenuItem(const KvMenuItem* item) {
  if (menu_) menu_->addMenuItem(item);
}

void KvQuickSelectionMenuView::addMenu(const KvMenu* menu) {
  if (menu_) menu_->addMenu(menu);
}

void KvQuickSelectionMenuView::setMenuControl(KvQuickSelectionMenuCtrl* ctrl) {
  if (menu_) menu_->setQuickSelectionMenuControl(ctrl);
}

void KvQuickSelectionMenuView::removeAllButtonActions() {
  if (menu_) menu_->removeAllButtonActions();
}
